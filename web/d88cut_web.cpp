// The browser edge: what the page calls through Emscripten. The page writes
// the chosen disk into the in-memory file system, makes a fresh folder the
// current one, and runs the programs' own entry points there, so that the
// page shows what the command-line programs do, byte for byte.
#include <emscripten/emscripten.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "disk/d88_image.h"
#include "tool/d88cut.h"
#include "tool/d88ls.h"

namespace {

constexpr int kMaxBlocks = 8;

// Large enough for the blocks' sector addresses as JSON.
char g_blocksJson[8192];

// Text appended to g_blocksJson, cut short rather than overrun.
class JsonText {
  public:
    void Append(const char* text) {
        while (*text != '\0' && m_used + 1 < sizeof g_blocksJson)
            g_blocksJson[m_used++] = *text++;
        g_blocksJson[m_used] = '\0';
    }
    void Number(int value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", value);
        Append(digits);
    }

  private:
    std::size_t m_used = 0;
};

}  // namespace

extern "C" {

// d88cut PATH, in the current folder; returns its exit code.
EMSCRIPTEN_KEEPALIVE int WebCut(const char* path) {
    char program[] = "d88cut";
    char* argv[] = {program, const_cast<char*>(path), nullptr};
    int status = RunD88Cut(2, argv);
    std::fflush(stdout);
    return status;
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

// The sectors of each block d88cut cuts, as JSON:
// [{"name":"PROG","length":12288,"sectors":[[track,c,h,r,n],...]},...].
EMSCRIPTEN_KEEPALIVE const char* WebBlocks() {
    static D88Image stepper;
    stepper.SetSectorRange(kCutFirstSector, kCutLastSector);
    CutBlock blocks[kMaxBlocks];
    const int count = GetCutBlocks(blocks, kMaxBlocks);
    JsonText json;
    json.Append("[");
    for (int b = 0; b < count; ++b) {
        const CutBlock& block = blocks[b];
        json.Append(b > 0 ? ",{\"name\":\"" : "{\"name\":\"");
        json.Append(block.name);
        json.Append("\",\"length\":");
        json.Number(block.length);
        json.Append(",\"sectors\":[");
        SectorAddress at{block.track, block.c, block.h, block.r, block.n};
        const int chunk = kSizeCodeUnit << block.n;
        for (int done = 0; done < block.length; done += chunk, stepper.StepAddress(&at)) {
            json.Append(done > 0 ? ",[" : "[");
            const int fields[] = {at.track, at.c, at.h, at.r, at.n};
            for (int i = 0; i < 5; ++i) {
                if (i > 0) json.Append(",");
                json.Number(fields[i]);
            }
            json.Append("]");
        }
        json.Append("]}");
    }
    json.Append("]");
    return g_blocksJson;
}

}  // extern "C"
