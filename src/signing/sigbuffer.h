// The signature buffer of one signing call: 4096 bytes that receive the DER container a road
// builds or is given, and its length. Nothing longer is ever copied in: a container over the
// capacity is refused whole, and a library that fills the buffer itself is given that capacity
// and its answered length is checked before the bytes are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ql {

constexpr size_t kSignatureBufferSize = 4096;

class SignatureBuffer {
public:
    SignatureBuffer() { std::memset(bytes_, 0, sizeof bytes_); }

    // Copies the container in. False, buffer unchanged, when it is empty or over the capacity.
    bool Assign(const void* bytes, size_t length) {
        if (!bytes || length == 0 || length > kSignatureBufferSize) return false;
        std::memcpy(bytes_, bytes, length);
        length_ = length;
        filled_ = true;
        return true;
    }
    bool Assign(const std::string& bytes) { return Assign(bytes.data(), bytes.size()); }

    // For a library that writes the container itself: the storage and a length word holding the
    // capacity; then Accept with the length it answered (false when outside 1..capacity).
    unsigned char* Storage() { return bytes_; }
    int* LengthWord() {
        word_ = static_cast<int>(kSignatureBufferSize);
        return &word_;
    }
    bool Accept() {
        if (word_ <= 0 || static_cast<size_t>(word_) > kSignatureBufferSize) return false;
        length_ = static_cast<size_t>(word_);
        filled_ = true;
        return true;
    }

    bool Filled() const { return filled_; }
    const uint8_t* Data() const { return bytes_; }
    size_t Length() const { return length_; }

private:
    uint8_t bytes_[kSignatureBufferSize];
    size_t length_ = 0;
    int word_ = static_cast<int>(kSignatureBufferSize);
    bool filled_ = false;
};

}  // namespace ql
