/*
 * Builds small pictures in memory and returns each as a file name with its bytes. Most are chained
 * by hand from GIF blocks, two come out of giflib's encoder and the last is a literal BMP. The
 * replay test runs every prefix of each seed, so its cost grows with the square of a picture's
 * size.
 */
#include "fuzz/gif/fuzz_seeds.h"

#include "seal/giflib_reference.h"
#include "seal/gifbuilder.h"

using gifbuild::GifBuilder;
using gifbuild::LiteralCodes;
using gifbuild::Pattern;
using gifbuild::Table;

// Names must stay unique and valid as file names: the seed writer truncates, so a repeated name
// would overwrite the earlier seed.
std::vector<std::pair<std::string, std::string>> GifFuzzSeeds() {
    std::vector<std::pair<std::string, std::string>> seeds;
    seeds.emplace_back("single-frame.gif",
                       GifBuilder().Screen(12, 7, Table(16)).Gce(3).Image(12, 7, Pattern(12, 7, 16), 4).Trailer().Bytes());
    seeds.emplace_back("giflib-runs.gif", gifref::Encode(40, 30, Pattern(40, 30, 5), Table(8)));
    seeds.emplace_back("giflib-interlaced.gif", gifref::Encode(9, 9, Pattern(9, 9, 4), Table(4), true));
    // The explicit length 3 keeps the two NULs, which would otherwise end the text after one byte.
    seeds.emplace_back("extensions.gif", GifBuilder()
                                             .Screen(4, 2, Table(4))
                                             .Extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)})
                                             .Extension(0xFE, {"comment"})
                                             .Extension(0x01, {std::string(12, '\0'), "t"})
                                             .Gce(1, false)
                                             .Image(4, 2, Pattern(4, 2, 4), 2)
                                             .Trailer()
                                             .Bytes());
    seeds.emplace_back("two-frames-local-table.gif", GifBuilder()
                                                         .Screen(6, 4, Table(8))
                                                         .Gce(1)
                                                         .Image(6, 4, Pattern(6, 4, 8), 3)
                                                         .Gce(2)
                                                         .Descriptor(1, 1, 3, 2, Table(4))
                                                         .Codes(2, LiteralCodes(Pattern(3, 2, 4), 2))
                                                         .Trailer()
                                                         .Bytes());
    // With a minimum code size of 2, 4 clears, 5 ends and 6 is the first free code. Here 6 follows
    // the literal 2 before its entry exists, so it means 2, 2 and the row becomes 2, 2, 2.
    seeds.emplace_back("kwkwk.gif", GifBuilder().Screen(3, 1, Table(4)).Descriptor(0, 0, 3, 1).Codes(2, {{4, 3}, {2, 3}, {6, 3}, {5, 3}}).Trailer().Bytes());
    seeds.emplace_back("tiny-sub-blocks.gif",
                       GifBuilder().Screen(8, 8, Table(16)).Image(8, 8, Pattern(8, 8, 16), 4, {}, false, 1).Trailer().Bytes());
    seeds.emplace_back("no-global-table.gif", GifBuilder().Screen(4, 1, {}).Image(4, 1, {0, 1, 2, 3}, 2, Table(4)).Trailer().Bytes());
    // No pixel arrives for a frame of 12.
    seeds.emplace_back("clear-then-end.gif", GifBuilder().Screen(4, 3, Table(4)).Descriptor(0, 0, 4, 3).Codes(2, {{4, 3}, {5, 3}}).Trailer().Bytes());
    // Three pixels for a frame of 25, and no trailer.
    seeds.emplace_back("early-end.gif", GifBuilder().Screen(5, 5, Table(4)).Descriptor(0, 0, 5, 5).Codes(2, LiteralCodes({1, 2, 3}, 2, false)).Bytes());
    seeds.emplace_back("gif87a.gif", GifBuilder().Screen(2, 1, Table(4), "GIF87a").Image(2, 1, {0, 1}, 2).Trailer().Bytes());
    // The frame is two columns wider than the screen.
    seeds.emplace_back("wide-frame.gif", GifBuilder().Screen(3, 2, Table(4)).Image(5, 2, Pattern(5, 2, 4), 2).Trailer().Bytes());
    // Clear is 2048 here, so codes start at 12 bits, the widest GIF allows.
    seeds.emplace_back("min-code-11.gif", GifBuilder().Screen(2, 1, Table(4)).Descriptor(0, 0, 2, 1).Codes(11, LiteralCodes({0, 1}, 11)).Trailer().Bytes());
    // A small uncompressed BMP for the picture layer's reader.
    std::string bmp("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0"
                    "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0",
                    54);
    // Each row is two 3-byte pixels padded to 8 bytes; 54 + 16 gives the 70 (0x46) in the header.
    bmp += std::string("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0a\x0b\x0c\0\0", 16);
    seeds.emplace_back("tiny.bmp", bmp);
    return seeds;
}
