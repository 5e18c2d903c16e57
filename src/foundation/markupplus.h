// CMarkupPlus: the XML document class with two queries that address elements by an element
// path, names separated by "\" ("Params\appparams", "appparams\certid"). A path is data, not a
// file path. The signer reads provider parameters of the option document with it, the signature
// providers the fields of the app-parameter document.
// One of the option views (see foundation/options.h): the only one that addresses nested
// elements by path.
#pragma once

#include <string>
#include <vector>

#include "port/markup.h"

namespace ql {

class CMarkupPlus : public port::Markup {
public:
    // Appends to `items` the text of every element of the path's last name, in document order,
    // at the level reached by entering the first element of each earlier name, starting from the
    // first element of the current level. The list is never emptied. Answers 0 found, 1 a name
    // before the last is missing while the list already held items, 2 the list is empty
    // afterwards. The document's position is left as it was.
    int GetItemDatas(const std::string& path, std::vector<std::string>& items);

    // The text of item `index` of GetItemDatas into a new list, or an empty text.
    std::string GetItemData(const std::string& path, int index);
};

}  // namespace ql
