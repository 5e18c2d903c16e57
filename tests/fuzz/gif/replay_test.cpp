// Replays the seed corpus through the fuzz target with any compiler, as CI does: every seed must
// run to its end (the sanitizers of the build catch what goes wrong on the way).
#include <gtest/gtest.h>

#include <cstdint>

#include "fuzz/gif/fuzz_seeds.h"
#include "seal/seal_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST_F(SealTest, GifFuzzSeedCorpusReplays) {
    auto seeds = GifFuzzSeeds();
    ASSERT_GT(seeds.size(), 10u);
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        // Each seed whole, and every prefix of it, as a fuzzer's first mutations would cut it.
        for (size_t n = 0; n <= bytes.size(); ++n)
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), n), 0);
    }
}
