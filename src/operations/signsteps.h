// Steps the signing and merge exports share: the call's temporary files, the seal rectangle
// from the host's position, and the linearization test that picks the section form.
#pragma once

#include <string>
#include <vector>

#include "port/markup.h"

namespace ql {

// The temporary files of one call; each is removed when the call ends unless it was handed on.
class TempFiles {
public:
    TempFiles() = default;
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;
    ~TempFiles();
    // A fresh GUID name (no file is made); false when none can be had.
    bool Make(std::string& path);
    void Keep(const std::string& path);

private:
    std::vector<std::string> paths_;
};

struct SealRect {
    int x1, y1, x2, y2;
};
// Position type 1: (x, y) is the seal's centre; 2: 7/8 of its width right of its left edge, at
// half its height; any other: its lower left corner.
SealRect PlaceSeal(int x, int y, int posType, int width, int height);

// The linearization test of the source: 1 gives a cross-reference stream (answered 1); 2 adds
// the option "linearized" = "2" (answered 0); otherwise 0.
int LinearizedXRefStreamFlag(const char* source, port::Markup& options);

}  // namespace ql
