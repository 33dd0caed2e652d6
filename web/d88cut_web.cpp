// The browser edge: what the page calls through Emscripten. The page writes
// the chosen disk into the in-memory file system, makes a fresh folder the
// current one, and runs the programs' own entry points there, so that the
// page shows what the command-line programs do, byte for byte.
#include <emscripten/emscripten.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "tool/block_report_json.h"
#include "tool/cut_file.h"
#include "tool/d88cut.h"
#include "tool/d88ls.h"

extern "C" {

// d88cut PATH, in the current folder, and what each of its blocks read, as
// JSON, into the file report; returns d88cut's exit code, or -1 when the
// report cannot be written.
EMSCRIPTEN_KEEPALIVE int WebCut(const char* path, const char* report) {
    char program[] = "d88cut";
    char* argv[] = {program, const_cast<char*>(path), nullptr};
    int status = RunD88Cut(2, argv);
    std::fflush(stdout);
    std::FILE* file = std::fopen(report, "w");
    if (file == nullptr) return -1;
    static OutBuffer out(file);
    out.Reset(file);
    WriteBlockReportsJson(out, g_cutReports, g_cutReportCount);
    bool written = out.Flush();
    out.Reset(nullptr);
    return std::fclose(file) == 0 && written ? status : -1;
}

// d88ls --json PATH, its standard output written to the file listing:
// one read of a file costs the page far less than a call for each byte.
// Returns its exit code.
EMSCRIPTEN_KEEPALIVE int WebList(const char* path, const char* listing) {
    char program[] = "d88ls";
    char json[] = "--json";
    char* argv[] = {program, json, const_cast<char*>(path), nullptr};
    std::fflush(stdout);
    int console = dup(STDOUT_FILENO);
    int file = open(listing, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool redirected = console >= 0 && file >= 0 && dup2(file, STDOUT_FILENO) >= 0;
    if (file >= 0) close(file);
    if (!redirected) {
        if (console >= 0) close(console);
        return 1;
    }
    int status = RunD88ls(3, argv);
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(console);
    return status;
}

}  // extern "C"
