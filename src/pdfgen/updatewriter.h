// The text of one incremental update as it is built: the objects in write order, the running
// offset in the final file, and the cross-reference entry of every object written. An object
// that a later step rewrites again keeps its place and takes the new text, so the update holds
// it once, in its last version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ql {

// One object of an update: its number, generation and the offset of the first byte of its
// "N G obj" header in the final (signed) file.
struct XRefEntry {
    int number = 0;
    int generation = 0;
    long long offset = 0;
    bool free = false;  // a number the update leaves unused, listed free in a classic table
};

class UpdateWriter {
public:
    // `startOffset`: where the update begins in the final file (the source's length).
    explicit UpdateWriter(long long startOffset) : start_(startOffset) {}

    long long StartOffset() const { return start_; }
    long long Offset() const { return start_ + size_; }

    // Raw bytes (they belong to the object begun last, if it is still open); every byte counts
    // toward the running offset.
    void Write(std::string_view bytes);
    // One whole object (leading line ends allowed): its entry points at the first byte after
    // them. When the update already holds `number`, that object takes this text in its place.
    void WriteObject(int number, std::string_view text, int generation = 0);
    // An object written in pieces by Write(): it begins at the running offset now.
    void BeginObject(int number, int generation = 0);

    bool Holds(int number) const;
    // The entries in write order, offsets as the update now stands.
    std::vector<XRefEntry> Entries() const;
    std::string Bytes() const;

private:
    struct Chunk {
        int number = -1;  // -1: raw bytes of no object
        int generation = 0;
        size_t lead = 0;  // line ends before the header
        bool open = false;
        std::string text;
    };
    long long start_;
    long long size_ = 0;
    std::vector<Chunk> chunks_;
};

}  // namespace ql
