/*
 * Keeps an update as a list of text chunks and a running total of their sizes. Offsets are not
 * stored but worked out from the chunks on request, because replacing an object's text moves
 * everything after it.
 */
#include "pdfgen/updatewriter.h"

namespace ql {
namespace {

size_t LeadingBlanks(std::string_view text) {
    size_t lead = 0;
    while (lead < text.size() && (text[lead] == '\r' || text[lead] == '\n' || text[lead] == ' ' || text[lead] == '\t'))
        ++lead;
    return lead;
}

}  // namespace

void UpdateWriter::Write(std::string_view bytes) {
    // An open object takes the bytes. Otherwise they go to a raw chunk, and successive raw writes
    // share one.
    if (chunks_.empty() || !chunks_.back().open) {
        if (chunks_.empty() || chunks_.back().number != -1) chunks_.push_back(Chunk{});
    }
    chunks_.back().text.append(bytes);
    size_ += static_cast<long long>(bytes.size());
}

void UpdateWriter::WriteObject(int number, std::string_view text, int generation) {
    for (Chunk& c : chunks_) {
        if (c.number != number) continue;
        // Only the difference counts, since the old text was already in the total.
        size_ += static_cast<long long>(text.size()) - static_cast<long long>(c.text.size());
        c.text.assign(text);
        c.lead = LeadingBlanks(text);
        c.generation = generation;
        c.open = false;
        return;
    }
    // Closes the object begun before, so that later Write() calls do not add to it.
    if (!chunks_.empty()) chunks_.back().open = false;
    chunks_.push_back(Chunk{number, generation, LeadingBlanks(text), false, std::string(text)});
    size_ += static_cast<long long>(text.size());
}

void UpdateWriter::BeginObject(int number, int generation) {
    if (!chunks_.empty()) chunks_.back().open = false;
    chunks_.push_back(Chunk{number, generation, 0, true, {}});
}

bool UpdateWriter::Holds(int number) const {
    for (const Chunk& c : chunks_)
        if (c.number == number) return true;
    return false;
}

std::vector<XRefEntry> UpdateWriter::Entries() const {
    std::vector<XRefEntry> entries;
    long long at = start_;
    for (const Chunk& c : chunks_) {
        // With the update at 1000 and a first object "\r\n5 0 obj...", lead is 2 and the entry
        // says 1002.
        if (c.number >= 0) entries.push_back({c.number, c.generation, at + static_cast<long long>(c.lead)});
        at += static_cast<long long>(c.text.size());
    }
    return entries;
}

std::string UpdateWriter::Bytes() const {
    std::string out;
    out.reserve(static_cast<size_t>(size_));
    for (const Chunk& c : chunks_) out += c.text;
    return out;
}

}  // namespace ql
