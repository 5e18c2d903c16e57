// A log hook for the signer's tests: every line the signer logs, kept for the test to search
// (the secrets and app parameters must never be among them).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace signingtest {

struct LogCapture {
    static std::string& Lines() {
        static std::string lines;
        return lines;
    }
    static void Hook(const char* format, ...) {
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        Lines() += line;
        Lines() += '\n';
    }
};

}  // namespace signingtest
