// The host's growable array of text positions as a host hands it to the find-text exports: the
// records malloc'd, as the host's array holds them, and freed with the object.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quillora/Quillora.h"

namespace hosttest {

struct Positions {
    QlHostArray array{};
    explicit Positions(const std::vector<TextSignPosition>& items) {
        array.nSize = array.nMaxSize = static_cast<int32_t>(items.size());
        if (!items.empty()) {
            array.pData = std::malloc(items.size() * sizeof(TextSignPosition));
            std::memcpy(array.pData, items.data(), items.size() * sizeof(TextSignPosition));
        }
    }
    Positions(const Positions&) = delete;
    Positions& operator=(const Positions&) = delete;
    ~Positions() { std::free(array.pData); }
    const TextSignPosition& operator[](int i) const { return static_cast<const TextSignPosition*>(array.pData)[i]; }
};

}  // namespace hosttest
