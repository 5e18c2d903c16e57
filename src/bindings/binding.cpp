/*
 * Fills or nulls the registered function-pointer slots, each through the typed setter stored with
 * it.
 */
#include "bindings/binding.h"

namespace ql {

void EntryList::Resolve(const port::DynLib& lib) const {
    for (const Entry& e : entries_) e.set(e.slot, lib.IsLoaded() ? lib.Symbol(e.name) : nullptr);
}

void EntryList::Clear() const {
    for (const Entry& e : entries_) e.set(e.slot, nullptr);
}

}  // namespace ql
