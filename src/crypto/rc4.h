// RC4 for the enciphered PFX resources: the published key schedule and output generation over a
// 258-byte state (the permutation S, then the positions i and j).
//
// The key is a deployment setting ("ResourceRc4Key": 36 characters, an upper-case GUID without
// braces) that must equal the key of the tool that enciphers the resources; none is built in.
#pragma once

#include <cstddef>
#include <string>

namespace ql {

constexpr size_t kRc4StateSize = 258;

// The key schedule with the given key; i and j start at 0. An empty key leaves S the identity.
void RC4InitWithKey(unsigned char* state, const void* key, size_t keyLen);
// The key schedule with the deployment's key; false (state untouched) when no key is configured.
bool RC4Init(unsigned char* state);
// XORs the key stream into the buffer in place and stores i and j back (any length).
void RC4Crypt(unsigned char* state, unsigned char* buffer, size_t length);
// The deployment's key ("ResourceRc4Key"), empty when not configured.
std::string ResourceRc4Key();

}  // namespace ql
