/*
 * Runs RC4 over a state the caller owns. One of the two init functions must fill the state before
 * RC4Crypt, which changes it with every byte.
 */
#include "crypto/rc4.h"

#include <utility>

#include "port/settings.h"

namespace ql {

std::string ResourceRc4Key() { return port::Setting("ResourceRc4Key"); }

void RC4InitWithKey(unsigned char* state, const void* key, size_t keyLen) {
    const unsigned char* k = static_cast<const unsigned char*>(key);
    for (int n = 0; n < 256; ++n) state[n] = static_cast<unsigned char>(n);
    if (keyLen > 0 && k) {
        unsigned j = 0;
        for (unsigned n = 0; n < 256; ++n) {
            // The key repeats through the modulo. With key bytes 1, 2, 3 the first round gives j =
            // 1, and the second gives 1 + 0 + 2 = 3.
            j = (j + state[n] + k[n % keyLen]) & 0xFF;
            std::swap(state[n], state[j]);
        }
    }
    state[256] = 0;
    state[257] = 0;
}

bool RC4Init(unsigned char* state) {
    std::string key = ResourceRc4Key();
    if (key.empty()) return false;
    RC4InitWithKey(state, key.data(), key.size());
    return true;
}

void RC4Crypt(unsigned char* state, unsigned char* buffer, size_t length) {
    // Resuming from the stored positions lets 10 bytes and then 20 give the same result as 30 at
    // once.
    unsigned i = state[256], j = state[257];
    for (size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        buffer[n] ^= state[(state[i] + state[j]) & 0xFF];
    }
    state[256] = static_cast<unsigned char>(i);
    state[257] = static_cast<unsigned char>(j);
}

}  // namespace ql
