// The browser edge: what the page's worker calls through Emscripten. The
// worker writes the chosen disk into the in-memory file system, makes a fresh
// folder the current one, and runs the programs' own entry points there, so
// that the page shows what the command-line programs do, byte for byte.
#include <emscripten/emscripten.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/cut_file.h"
#include "commands/d88conv.h"
#include "commands/d88cut.h"
#include "commands/d88diff.h"
#include "commands/d88fs.h"
#include "commands/d88ls.h"
#include "commands/d88merge.h"
#include "commands/d88put.h"
#include "formats/disk_formats.h"
#include "model/disk_listing.h"
#include "words/block_report_json.h"
#include "words/listing_writers.h"
#include "words/sector_words.h"

namespace {

// Runs the program with its standard output going to the file path; -1 when
// it cannot be redirected.
int RunToFile(int (*program)(int, char**), int argc, char** argv, const char* path) {
    std::fflush(stdout);
    int console = dup(STDOUT_FILENO);
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool redirected = console >= 0 && file >= 0 && dup2(file, STDOUT_FILENO) >= 0;
    if (file >= 0) close(file);
    if (!redirected) {
        if (console >= 0) close(console);
        return -1;
    }
    int status = program(argc, argv);
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(console);
    return status;
}

// Opens a file for a JSON answer into out; false when it cannot be made.
bool BeginAnswer(const char* path, OutBuffer& out, std::FILE** file) {
    *file = std::fopen(path, "w");
    if (*file == nullptr) return false;
    out.Reset(*file);
    return true;
}

bool EndAnswer(OutBuffer& out, std::FILE* file) {
    bool written = out.Flush();
    out.Reset(nullptr);
    return std::fclose(file) == 0 && written;
}

OutBuffer g_answer(nullptr);

// A listing's every call but the tracks of the images other than one.
class OneImageTracks : public ListingWriter {
  public:
    OneImageTracks(ListingWriter& inner, int image) : m_inner(inner), m_image(image) {}
    void BeginFile(const FileListing& file) override { m_inner.BeginFile(file); }
    void Image(const ImageListing& image) override { m_inner.Image(image); }
    void Track(const ImageListing& image, const TrackListing& track) override {
        if (image.index == m_image) m_inner.Track(image, track);
    }
    void EndImage(const ImageListing& image) override { m_inner.EndImage(image); }
    void EndFile(const FileListing& file) override { m_inner.EndFile(file); }

  private:
    ListingWriter& m_inner;
    int m_image;
};
D88Image g_inspected;
unsigned char g_sectorBytes[65536];
SectorInfo g_trackSectors[kMaxListedSectors + 1];

}  // namespace

extern "C" {

// d88cut PATH, in the current folder, and what each of its blocks read, as
// JSON, into the file report; returns d88cut's exit code, or -1 when the
// report cannot be written.
EMSCRIPTEN_KEEPALIVE int WebCut(const char* path, const char* report) {
    char program[] = "d88cut";
    char* argv[] = {program, const_cast<char*>(path), nullptr};
    const auto run = std::unique_ptr<CutRun>(new CutRun);
    int status = RunD88Cut(2, argv, run.get());
    std::fflush(stdout);
    std::FILE* file = nullptr;
    if (!BeginAnswer(report, g_answer, &file)) return -1;
    WriteBlockReportsJson(g_answer, run->reports, run->reportCount);
    return EndAnswer(g_answer, file) ? status : -1;
}

// d88ls PATH, or d88ls --json PATH, its standard output written to the file
// listing: one read of a file costs the page far less than a call for each
// byte. Returns its exit code, or -1.
EMSCRIPTEN_KEEPALIVE int WebList(const char* path, const char* listing, int json) {
    char program[] = "d88ls";
    char option[] = "--json";
    char* argv[] = {program, option, const_cast<char*>(path), nullptr};
    if (json != 0) return RunToFile(RunD88ls, 3, argv, listing);
    char* text[] = {program, const_cast<char*>(path), nullptr};
    return RunToFile(RunD88ls, 2, text, listing);
}

// d88ls --json PATH into the file listing, but with the tracks of image only:
// the page shows one image at a time, and holds no other's sectors. Returns
// 0, or -1 when the answer cannot be written.
EMSCRIPTEN_KEEPALIVE int WebListImage(const char* path, const char* listing, int image) {
    std::FILE* file = nullptr;
    if (!BeginAnswer(listing, g_answer, &file)) return -1;
    const auto disk = std::unique_ptr<D88Image>(new D88Image);
    if (disk->Open(path)) {
        JsonListingWriter json(g_answer);
        OneImageTracks one(json, image);
        ListDisk(*disk, path, one);
    }
    return EndAnswer(g_answer, file) ? 0 : -1;
}

// d88put -C DIR -o OUT PATH: the edited blocks in dir put back into a copy of
// PATH at out. Returns its exit code.
EMSCRIPTEN_KEEPALIVE int WebPut(const char* path, const char* dir, const char* out, int clearStatus,
                                int dryRun) {
    char program[] = "d88put";
    char folder[] = "-C";
    char output[] = "-o";
    char clear[] = "--clear-status";
    char dry[] = "--dry-run";
    char* argv[9] = {program, folder, const_cast<char*>(dir), output, const_cast<char*>(out)};
    int argc = 5;
    if (clearStatus != 0) argv[argc++] = clear;
    if (dryRun != 0) argv[argc++] = dry;
    argv[argc++] = const_cast<char*>(path);
    argv[argc] = nullptr;
    // Emscripten starts with a mask of 0777, which would give the new disk
    // no permissions at all: a shell's usual one instead.
    umask(022);
    int status = RunD88Put(argc, argv);
    std::fflush(stdout);
    return status;
}

// The index-th sector that the listing shows of track in image: its header in
// words, as a JSON array of lines, into the file words, and the bytes of its
// data that the file holds into the file data. Returns the bytes, or -1 when
// the listing shows no such sector or an answer cannot be written.
EMSCRIPTEN_KEEPALIVE int WebSector(const char* path, int image, int track, int index,
                                   const char* words, const char* data) {
    if (!g_inspected.Open(path) || !g_inspected.SelectImage(image)) return -1;
    int count = g_inspected.ReadTrackSectors(track, g_trackSectors, kMaxListedSectors + 1);
    if (index < 0 || index >= count || index >= kMaxListedSectors) return -1;
    const SectorInfo& sector = g_trackSectors[index];
    int bytes = g_inspected.ReadSectorData(sector, g_sectorBytes, sizeof g_sectorBytes);
    if (bytes < 0) return -1;

    std::FILE* file = nullptr;
    if (!BeginAnswer(words, g_answer, &file)) return -1;
    char lines[kSectorWordLines][kSectorWordSize];
    DescribeSector(sector, lines);
    g_answer.Char('[');
    for (int i = 0; i < kSectorWordLines; ++i) {
        if (i > 0) g_answer.Char(',');
        WriteJsonString(g_answer, lines[i]);
    }
    g_answer.Text("]\n");
    if (!EndAnswer(g_answer, file)) return -1;

    std::FILE* out = std::fopen(data, "wb");
    if (out == nullptr) return -1;
    bool written = std::fwrite(g_sectorBytes, 1, static_cast<std::size_t>(bytes), out) ==
                   static_cast<std::size_t>(bytes);
    return std::fclose(out) == 0 && written ? bytes : -1;
}

// d88conv -f FORMAT -i IMAGE [--lossy] [--geometry GEOMETRY] -o OUT PATH:
// image of PATH in another format, or alone, at out; geometry "" for none.
// Returns its exit code.
EMSCRIPTEN_KEEPALIVE int WebConv(const char* path, const char* out, const char* format, int image,
                                 int lossy, const char* geometry) {
    char program[] = "d88conv";
    char formatOption[] = "-f";
    char imageOption[] = "-i";
    char lossyOption[] = "--lossy";
    char geometryOption[] = "--geometry";
    char output[] = "-o";
    char number[16];
    std::snprintf(number, sizeof number, "%d", image);
    char* argv[11] = {program, formatOption, const_cast<char*>(format), imageOption, number};
    int argc = 5;
    if (lossy != 0) argv[argc++] = lossyOption;
    if (*geometry != '\0') {
        argv[argc++] = geometryOption;
        argv[argc++] = const_cast<char*>(geometry);
    }
    argv[argc++] = output;
    argv[argc++] = const_cast<char*>(out);
    argv[argc++] = const_cast<char*>(path);
    argv[argc] = nullptr;
    umask(022);
    int status = RunD88Conv(argc, argv);
    std::fflush(stdout);
    return status;
}

// The name of the format other than D88 whose signature the file at path
// starts with, as the D88 programs tell it ("imd", "hfe"); "" for none, and
// for a file that cannot be read. A signature is in a file's first bytes:
// the disk is not held twice to find it.
EMSCRIPTEN_KEEPALIVE const char* WebSignature(const char* path) {
    const auto disk = std::unique_ptr<D88Image>(new D88Image);
    const DiskFormat* format = disk->Open(path) ? OtherFormatOf(*disk) : nullptr;
    return format != nullptr ? format->name : "";
}

// Every extension that names a format, as [["d88","d88"],["2d","raw"],...]
// (extension, format) into the file out: the page's chooser offers them, and
// tells a D88 file's name by them. Returns 0, or -1.
EMSCRIPTEN_KEEPALIVE int WebExtensions(const char* out) {
    std::FILE* file = nullptr;
    if (!BeginAnswer(out, g_answer, &file)) return -1;
    g_answer.Char('[');
    for (const FormatExtension& known : kFormatExtensions) {
        if (&known != kFormatExtensions) g_answer.Char(',');
        g_answer.Char('[');
        WriteJsonString(g_answer, known.extension);
        g_answer.Char(',');
        WriteJsonString(g_answer, known.format);
        g_answer.Char(']');
    }
    g_answer.Text("]\n");
    return EndAnswer(g_answer, file) ? 0 : -1;
}

// 1 when the file at path holds a disk image d88merge would take as a dump,
// else 0: the one rule, so that the page says so before it compares.
EMSCRIPTEN_KEEPALIVE int WebIsDisk(const char* path) {
    const auto disk = std::unique_ptr<D88Image>(new D88Image);
    return disk->Open(path) && HoldsPlausibleImage(*disk) ? 1 : 0;
}

// d88diff --json A B, its standard output written to the file out. Returns
// its exit code, or -1.
EMSCRIPTEN_KEEPALIVE int WebDiff(const char* a, const char* b, const char* out) {
    char program[] = "d88diff";
    char json[] = "--json";
    char* argv[] = {program, json, const_cast<char*>(a), const_cast<char*>(b), nullptr};
    return RunToFile(RunD88Diff, 4, argv, out);
}

// d88merge -o OUT BASE OTHER...: dumps names BASE and the OTHERs, a line each.
// Returns its exit code.
EMSCRIPTEN_KEEPALIVE int WebMerge(const char* out, const char* dumps) {
    std::vector<std::string> names;
    std::string rest = dumps;
    for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1))
        names.push_back(rest.substr(0, end));
    if (!rest.empty()) names.push_back(rest);
    char program[] = "d88merge";
    char output[] = "-o";
    std::vector<char*> argv = {program, output, const_cast<char*>(out)};
    for (std::string& name : names)
        argv.push_back(&name[0]);
    argv.push_back(nullptr);
    umask(022);
    int status = RunD88Merge(static_cast<int>(argv.size()) - 1, argv.data());
    std::fflush(stdout);
    return status;
}

// d88fs ls -R -a --json -i IMAGE PATH into the file listing: the files on the
// image, each with its sectors. Returns d88fs's exit code, or -1.
EMSCRIPTEN_KEEPALIVE int WebFiles(const char* path, int image, const char* listing) {
    char program[] = "d88fs";
    char command[] = "ls";
    char recursive[] = "-R";
    char all[] = "-a";
    char json[] = "--json";
    char imageOption[] = "-i";
    char number[16];
    std::snprintf(number, sizeof number, "%d", image);
    char* argv[] = {program, command,     recursive, all,
                    json,    imageOption, number,    const_cast<char*>(path),
                    nullptr};
    return RunToFile(RunD88fs, 8, argv, listing);
}

// d88fs cat -i IMAGE PATH NAME into the file out: one file's bytes, its
// warnings on standard error. Returns d88fs's exit code, or -1.
EMSCRIPTEN_KEEPALIVE int WebFileBytes(const char* path, int image, const char* name,
                                      const char* out) {
    char program[] = "d88fs";
    char command[] = "cat";
    char imageOption[] = "-i";
    char number[16];
    std::snprintf(number, sizeof number, "%d", image);
    char* argv[] = {
        program, command, imageOption, number, const_cast<char*>(path), const_cast<char*>(name),
        nullptr};
    return RunToFile(RunD88fs, 6, argv, out);
}

}  // extern "C"
