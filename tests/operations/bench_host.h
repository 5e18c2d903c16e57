// What the benchmark hosts share (public headers only): the wall time of a timed part and a
// small GIF they put onto pages.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace benchhost {

// A 16 x 16 GIF89a of two colours (literal LZW codes), index 0 transparent.
inline std::string WriteGif(const std::string& near) {
    std::string gif = std::string("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13) + std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    gif += std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    gif += std::string("\x2C\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02", 11);
    // Minimum code size 2: clear (4), then one literal per pixel at 3 bits, a clear before the
    // table would grow past 3 bits, and the end code (5).
    std::vector<int> codes = {4};
    int sinceClear = 0;
    for (int i = 0; i < 256; ++i) {
        if (sinceClear == 2) {  // entries 6 and 7 made: a third literal would widen the codes
            codes.push_back(4);
            sinceClear = 0;
        }
        codes.push_back((i / 16 + i % 16) % 2);
        ++sinceClear;
    }
    codes.push_back(5);
    std::string data;
    unsigned acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= static_cast<unsigned>(c) << bits;
        bits += 3;
        while (bits >= 8) {
            data += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    for (size_t i = 0; i < data.size(); i += 255) {
        const std::string block = data.substr(i, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    gif += std::string("\x00\x3B", 2);
    const std::string path = near + ".gif";
    std::ofstream(path, std::ios::binary) << gif;
    return path;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace benchhost
