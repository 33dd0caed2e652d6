/*
 * Turns the block reports of a cut into one JSON array on a single line, with an object for each
 * block and its sectors nested inside. Control runs from WriteBlockReportsJson into a helper for
 * each sector, and the text goes piece by piece into the caller's buffer, which is not flushed
 * here. Braces and commas are part of the pieces, so the order of the calls is the shape of the
 * JSON.
 */
#include "words/block_report_json.h"

namespace {

const char* OutcomeName(CutOutcome outcome) {
    switch (outcome) {
        case CutOutcome::kInFull:
            return "full";
        case CutOutcome::kInPart:
            return "part";
        case CutOutcome::kNotCut:
            break;
    }
    return "none";
}

// The quotes belong to the returned words, because the other answer is a bare null.
const char* ReasonJson(NotCutReason reason) {
    switch (reason) {
        case NotCutReason::kFirstMissing:
            return "\"first_missing\"";
        case NotCutReason::kFirstShort:
            return "\"first_short\"";
        case NotCutReason::kNone:
            break;
    }
    return "null";
}

// The name brings its own punctuation: "{" before the first key of an object, "," before a later
// one, then the quotes and the colon.
void Field(OutBuffer& out, const char* name, std::int64_t value) {
    out.Text(name);
    out.Int(value);
}

void SectorJson(OutBuffer& out, const BlockReport& report, int i) {
    const RunSector& sector = report.sectors[i];
    Field(out, "{\"track\":", sector.at.track);
    Field(out, ",\"c\":", sector.at.c);
    Field(out, ",\"h\":", sector.at.h);
    Field(out, ",\"r\":", sector.at.r);
    Field(out, ",\"n\":", sector.at.n);
    out.Text(sector.found ? ",\"found\":true" : ",\"found\":false");
    out.Text(",\"data_offset\":");
    // The key is written either way, so each sector object has the same keys; only a found
    // sector's header is asked for its offset.
    if (sector.found) {
        out.Int(sector.header.dataOffset);
    } else {
        out.Text("null");
    }
    Field(out, ",\"bytes\":", sector.bytes);
    int from = 0;
    int to = 0;
    // When the sector has no range in the file, both ends are null, since the zeros that from and
    // to start with would read as a position.
    if (SectorInFile(report, i, &from, &to)) {
        Field(out, ",\"file_from\":", from);
        Field(out, ",\"file_to\":", to);
    } else {
        out.Text(",\"file_from\":null,\"file_to\":null");
    }
    out.Char('}');
}

}  // namespace

void WriteBlockReportsJson(OutBuffer& out, const BlockReport* reports, int count) {
    out.Char('[');
    for (int b = 0; b < count; ++b) {
        const BlockReport& report = reports[b];
        if (b > 0) out.Char(',');
        out.Text("{\"name\":\"");
        out.Text(report.name);  // a name of d88cut's own: plain ASCII
        out.Text("\",\"outcome\":\"");
        out.Text(OutcomeName(report.outcome));
        out.Text("\",\"reason\":");
        out.Text(ReasonJson(report.reason));
        Field(out, ",\"length\":", report.length);
        Field(out, ",\"bytes\":", report.blockBytes);
        Field(out, ",\"suspect\":", WarnedSectors(report));
        char badge[kBadgeSize];
        FormatBadge(report, badge);
        out.Text(",\"badge\":\"");
        out.Text(badge);  // digits and d88cut's own words
        out.Char('"');
        out.Text(",\"sectors\":[");
        for (int i = 0; i < RecordedSectors(report); ++i) {
            if (i > 0) out.Char(',');
            SectorJson(out, report, i);
        }
        out.Text("]}");
    }
    out.Text("]\n");
}
