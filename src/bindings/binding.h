// The one way a binding of a run-time-bound library finds its entries: a list of (name, slot)
// that the loader walks once the library is loaded. A missing entry leaves its slot null, and the
// binding's wrappers answer their own code for it.
#pragma once

#include <vector>

#include "port/dynlib.h"

namespace ql {

class EntryList {
public:
    // `slot` (a function pointer, or void* for entries looked up and never called) receives the
    // entry `name`; the list keeps the slot's address, so it lives in the binding object.
    template <typename Fn>
    EntryList& Add(const char* name, Fn& slot) {
        entries_.push_back({name, &slot, [](void* s, void* entry) { *static_cast<Fn*>(s) = reinterpret_cast<Fn>(entry); }});
        return *this;
    }

    // Every slot set to the library's entry of its name (null when missing or nothing is loaded).
    void Resolve(const port::DynLib& lib) const;
    // Every slot null.
    void Clear() const;

private:
    struct Entry {
        const char* name;
        void* slot;
        void (*set)(void* slot, void* entry);
    };
    std::vector<Entry> entries_;
};

}  // namespace ql
