// UserCompress: the two-call protocol and zlib data that inflates back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "VN_SigReadPDF.h"

namespace {

// The 1 MiB buffer is a fixed ceiling, ample for the inputs used here, which reach 50,000 bytes.
// uncompress takes outLen as the room available and returns the real length in it, so the resize
// trims the unused tail before the text is compared.
std::string Inflate(const unsigned char* data, int length) {
    std::string out(1 << 20, '\0');
    uLongf outLen = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen, data, length), Z_OK);
    out.resize(outLen);
    return out;
}

TEST(UserCompress, TwoCallsGiveZlibDataThatInflatesBack) {
    std::string big;
    // The product stays below 400 million and so fits an int. As 251 is prime and does not divide
    // 7919, the bytes run through all values 0 to 250 before they repeat.
    for (int i = 0; i < 50000; ++i) big += static_cast<char>((i * 7919) % 251);
    for (const std::string& input : {std::string(), std::string("q 1 0 0 1 0 0 cm Q"), big}) {
        int capacity = 0;
        ASSERT_EQ(UserCompress(input.data(), static_cast<int>(input.size()), nullptr, &capacity),
                  VN_SIGREAD_OK);
        ASSERT_GE(capacity, static_cast<int>(compressBound(input.size())));
        std::vector<unsigned char> out(capacity);
        // length is read and written: it goes in as the room in out and comes back as the bytes
        // used.
        int length = capacity;
        ASSERT_EQ(UserCompress(input.data(), static_cast<int>(input.size()), out.data(), &length),
                  VN_SIGREAD_OK);
        ASSERT_GT(length, 2);
        ASSERT_LE(length, capacity);
        EXPECT_EQ(out[0] & 0x0F, 8) << "RFC 1950 header: deflate";
        // The first two bytes, read as one big-endian number, must divide by 31: 0x78 0x9C is
        // 30876, which is 31 * 996.
        EXPECT_EQ(((out[0] << 8) | out[1]) % 31, 0) << "RFC 1950 header check bits";
        EXPECT_EQ(Inflate(out.data(), length), input);
    }
}

TEST(UserCompress, DefaultLevelAndBadArguments) {
    // The output is what zlib gives at its default level, so fixed texts compress to fixed sizes.
    std::string text(1000, 'a');
    int capacity = 0;
    ASSERT_EQ(UserCompress(text.data(), 1000, nullptr, &capacity), VN_SIGREAD_OK);
    std::vector<unsigned char> out(capacity);
    int length = capacity;
    ASSERT_EQ(UserCompress(text.data(), 1000, out.data(), &length), VN_SIGREAD_OK);
    std::vector<unsigned char> expected(capacity);
    uLongf expectedLen = capacity;
    ASSERT_EQ(compress(expected.data(), &expectedLen, reinterpret_cast<const Bytef*>(text.data()), 1000), Z_OK);
    EXPECT_EQ(static_cast<uLongf>(length), expectedLen);

    EXPECT_EQ(UserCompress(text.data(), 1000, nullptr, nullptr), VN_SIGREAD_ERR_ARGUMENT);
    EXPECT_EQ(UserCompress(nullptr, 10, nullptr, &capacity), VN_SIGREAD_ERR_ARGUMENT);
    EXPECT_EQ(UserCompress(text.data(), -1, nullptr, &capacity), VN_SIGREAD_ERR_ARGUMENT);
    // Three bytes cannot hold even the zlib header and checksum, so the call must refuse and put
    // the needed capacity in their place.
    int tooSmall = 3;
    EXPECT_EQ(UserCompress(text.data(), 1000, out.data(), &tooSmall), VN_SIGREAD_ERR_BUFFER);
    EXPECT_GE(tooSmall, static_cast<int>(compressBound(1000)));
}

}  // namespace
