// The two ways d88ls words a listing: lines of text for people, JSON Lines
// for programs (one object per file, on one line).
#ifndef D88_TOOL_LISTING_WRITERS_H
#define D88_TOOL_LISTING_WRITERS_H

#include "model/disk_listing.h"
#include "words/out_buffer.h"

// text as a JSON string, quotes included; bytes that are no UTF-8 become
// U+FFFD, control characters \u00XX.
void WriteJsonString(OutBuffer& out, const char* text);

class TextListingWriter : public ListingWriter {
  public:
    // With headings, each file is introduced by a line "PATH:", as ls does.
    TextListingWriter(OutBuffer& out, bool headings) : m_out(out), m_headings(headings) {}
    void BeginFile(const FileListing& file) override;
    void Image(const ImageListing& image) override;
    void Track(const ImageListing& image, const TrackListing& track) override;
    void EndImage(const ImageListing& image) override;
    void EndFile(const FileListing& file) override;

  private:
    void NoteLine(const char* prefix, int index, const Note& note);
    OutBuffer& m_out;
    bool m_headings;
    int m_files = 0;
};

class JsonListingWriter : public ListingWriter {
  public:
    explicit JsonListingWriter(OutBuffer& out) : m_out(out) {}
    void BeginFile(const FileListing& file) override;
    void Image(const ImageListing& image) override;
    void Track(const ImageListing& image, const TrackListing& track) override;
    void EndImage(const ImageListing& image) override;
    void EndFile(const FileListing& file) override;

  private:
    void String(const char* text);
    void Notes(int count, const Note* notes);
    void Sector(const SectorInfo& sector);
    OutBuffer& m_out;
    bool m_firstImage = true;
    bool m_firstTrack = true;
};

#endif
