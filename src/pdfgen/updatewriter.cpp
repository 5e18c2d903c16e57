#include "pdfgen/updatewriter.h"

namespace ql {

void UpdateWriter::WriteObject(int number, std::string_view text, int generation) {
    size_t lead = 0;
    while (lead < text.size() && (text[lead] == '\r' || text[lead] == '\n' || text[lead] == ' ' || text[lead] == '\t'))
        ++lead;
    entries_.push_back({number, generation, Offset() + static_cast<long long>(lead)});
    bytes_.append(text);
}

void UpdateWriter::BeginObject(int number, int generation) { entries_.push_back({number, generation, Offset()}); }

}  // namespace ql
