// The text of one incremental update as it is built: the bytes in write order, the running
// offset in the final file, and the cross-reference entry of every object written.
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
};

class UpdateWriter {
public:
    // `startOffset`: where the update begins in the final file (the source's length).
    explicit UpdateWriter(long long startOffset) : start_(startOffset) {}

    long long StartOffset() const { return start_; }
    long long Offset() const { return start_ + static_cast<long long>(bytes_.size()); }

    // Raw bytes; every byte counts toward the running offset.
    void Write(std::string_view bytes) { bytes_.append(bytes); }
    // One whole object (leading line ends allowed): its entry points at the first byte after them.
    void WriteObject(int number, std::string_view text, int generation = 0);
    // An object written in pieces: record that it begins at the running offset now.
    void BeginObject(int number, int generation = 0);

    const std::vector<XRefEntry>& Entries() const { return entries_; }
    const std::string& Bytes() const { return bytes_; }
    std::string& MutableBytes() { return bytes_; }

private:
    long long start_;
    std::string bytes_;
    std::vector<XRefEntry> entries_;
};

}  // namespace ql
