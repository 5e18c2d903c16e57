// What the older verification and seal counts read in a file's bytes without parsing it as a PDF:
// the /ByteRange arrays, the signature field names and the /VNSpecialInfo entries, searched with
// Boost.Regex over every byte (NUL bytes included); then, for one array, its four numbers, the
// two signed ranges and the container in the window between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ql::oldannot {

// The file's bytes, read whole.
struct ScanBytes {
    const unsigned char* data;
    size_t size;
};

// Each /ByteRange array in file order, as the text from its "[" to its "]". Matches never
// overlap: a search goes on where the last match ended. The expression's repeated group is atomic,
// so a long run of digits and blanks is judged in linear time; an array the engine cannot decide
// (it gives up on runs of megabytes) is no match.
void ForEachByteRangeArray(ScanBytes bytes, const std::function<void(std::string_view)>& onArray);

// The number of matches of "Digital_Signature_\d*".
long long CountSignatureFieldNames(ScanBytes bytes);

// The number after "(" of the last match of "VNSpecialInfo\(\d*" (0 without digits or without a
// match; numbers beyond the int range are cut to it).
int LastProtectPosition(ScanBytes bytes);

// The numbers of an array text, cut at blanks three times: field 0 (not used: the first range
// starts at 0), A the length of the first range, B the start and C the length of the second.
// Fields read as atoi does, in 64 bits (saturating).
struct ByteRangeFields {
    long long a = 0, b = 0, c = 0;
};
ByteRangeFields ReadByteRangeFields(std::string_view arrayText);

// True when both ranges and the window lie inside a file of `size` bytes: 0 <= A, B >= A + 2,
// C >= 0, B + C <= size.
bool RangesInside(const ByteRangeFields& f, size_t size);

// The container in the window (bytes A + 1 to B - 2 of the file, hexadecimal): its DER length is
// read from the window (short form, 81, 82 or 83) and must fit; "30 80" (BER with indefinite
// lengths) takes the whole window, and the parser finds its end. A character outside 0-9, A-F,
// a-f decodes as F. False, with nothing decoded, for any other length form, a window too short
// for its length, or a container above 16 MiB. The ranges must lie inside the file.
bool ReadWindowContainer(ScanBytes bytes, const ByteRangeFields& f, std::vector<uint8_t>& container);

}  // namespace ql::oldannot
