// The host's growable array (QlHostArray of the public header) seen as an array of T.
//
// What the library relies on: the host hands over its array by pointer; an export reads its
// element pointer and count, and appends by growing the storage as the array's own rule says
// (by nGrowBy elements when that is above 0, else by a step of nSize / 8 between 4 and 1024).
// On Windows the storage came from the MFC heap the host and the DLL shared. Here it comes from
// malloc/realloc, the one heap of the process, and the host releases it with free().
//
// A view refuses an array it cannot trust instead of writing through it: a negative count, a
// count above the capacity, storage missing for a capacity above zero; growth that would
// overflow fails with the array left as it was.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "quillora/Quillora.h"

namespace ql::port {

template <typename T>
class HostArray {
    static_assert(std::is_trivially_copyable_v<T>, "host arrays hold plain C elements");

public:
    explicit HostArray(QlHostArray* array) : a_(array) {}

    // False for a null or inconsistent array (nothing may be read or written then).
    bool Valid() const {
        return a_ && a_->nSize >= 0 && a_->nMaxSize >= a_->nSize && (a_->nMaxSize == 0 || a_->pData != nullptr);
    }
    int32_t Size() const { return Valid() ? a_->nSize : 0; }
    T* Data() const { return Valid() ? static_cast<T*>(a_->pData) : nullptr; }

    // Appends one element, growing the storage first when it is full. False (the array as it
    // was) when the array is not valid or the storage cannot grow.
    bool Append(const T& value) {
        if (!Valid()) return false;
        if (a_->nSize == a_->nMaxSize && !Grow()) return false;
        std::memcpy(static_cast<T*>(a_->pData) + a_->nSize, &value, sizeof(T));
        ++a_->nSize;
        return true;
    }

private:
    bool Grow() {
        int64_t step = a_->nGrowBy;
        if (step <= 0) {
            step = a_->nSize / 8;
            if (step < 4) step = 4;
            if (step > 1024) step = 1024;
        }
        int64_t capacity = static_cast<int64_t>(a_->nMaxSize) + step;
        if (capacity > std::numeric_limits<int32_t>::max()) capacity = std::numeric_limits<int32_t>::max();
        if (capacity <= a_->nMaxSize) return false;
        if (static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(T)) return false;
        void* grown = std::realloc(a_->pData, static_cast<size_t>(capacity) * sizeof(T));
        if (!grown) return false;
        a_->pData = grown;
        a_->nMaxSize = static_cast<int32_t>(capacity);
        return true;
    }

    QlHostArray* a_;
};

}  // namespace ql::port
