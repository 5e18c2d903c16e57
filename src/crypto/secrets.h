// Wiping secrets (PINs, passwords) held by the readers before their memory is released.
#pragma once

#include <cstring>
#include <string>

#include "port/crypto.h"

namespace ql {

inline void WipeSecret(std::string& s) { port::WipeString(s); }

inline void WipeSecret(char* buffer, size_t size) {
    if (buffer && size) explicit_bzero(buffer, size);
}

// A secret text (a PIN, a password) that wipes its memory when it goes or is replaced. Not
// copyable, so no copy is left behind unwiped; c_str() hands it to the calls that take text.
class Secret {
public:
    Secret() = default;
    explicit Secret(const char* text) : text_(text ? text : "") {}
    Secret(const char* text, size_t size) : text_(text, size) {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { WipeSecret(text_); }

    void Assign(const char* text, size_t size) {
        WipeSecret(text_);
        text_.assign(text, size);
    }
    const char* c_str() const { return text_.c_str(); }
    const std::string& Text() const { return text_; }
    bool empty() const { return text_.empty(); }
    size_t size() const { return text_.size(); }

private:
    std::string text_;
};

}  // namespace ql
