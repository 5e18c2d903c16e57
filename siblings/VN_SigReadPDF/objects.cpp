/*
 * Looks up the objects that the entries dump, going through the Reader for page entries,
 * generations and the final trailer. Most lookups answer nothing when the object is missing or of
 * the wrong type; FindPage turns that into a status code.
 */
#include "objects.h"

#include "serializer.h"

namespace vnsig {

std::optional<QPDFObjectHandle> PageObject(Reader& reader, int number) {
    const PageEntry* entry = reader.Page(number);
    if (!entry) return std::nullopt;
    QPDFObjectHandle page = reader.Pdf().getObject(entry->object);
    if (!page.isDictionary()) return std::nullopt;
    return page;
}

int FindPage(Reader& reader, int number, QPDFObjectHandle& page) {
    // Tested first so that a bad page number is kept apart from a page object that cannot be used.
    if (!reader.Page(number)) return VN_SIGREAD_ERR_PAGE;
    auto found = PageObject(reader, number);
    if (!found) return reader.Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_ERR_OBJECT;
    page = *found;
    return VN_SIGREAD_OK;
}

std::optional<QPDFObjectHandle> CatalogObject(Reader& reader) {
    QPDFObjectHandle trailer = reader.Final().dict;
    QPDFObjectHandle root = trailer.getKey("/Root");
    // Falls back to qpdf's root when the final section's dictionary has no indirect /Root.
    if (!root.isIndirect()) root = reader.Pdf().getRoot();
    if (!root.isIndirect() || !root.isDictionary()) return std::nullopt;
    return root;
}

std::optional<QPDFObjectHandle> IndirectAnnots(QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isIndirect() || !annots.isArray()) return std::nullopt;
    return annots;
}

std::optional<QPDFObjectHandle> AcroFormHolder(Reader& reader) {
    auto catalog = CatalogObject(reader);
    if (!catalog) return std::nullopt;
    QPDFObjectHandle form = catalog->getKey("/AcroForm");
    if (!form.isDictionary()) return std::nullopt;
    // An inline form has no object of its own, so its text lies within the catalog's.
    return form.isIndirect() ? form : *catalog;
}

std::string WatermarkList(QPDFObjectHandle page) {
    std::string list;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return list;
    int n = annots.getArrayNItems();
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle annot = annots.getArrayItem(i);
        // A direct annotation has no object number to list. Two matches give, for example, "12 0
        // R|15 0 R|".
        if (!annot.isIndirect() || !annot.isDictionary()) continue;
        if (annot.getKey("/Subtype").isNameAndEquals("/Watermark"))
            list += ReferenceText(annot.getObjGen()) + "|";
    }
    return list;
}

std::optional<QPDFObjectHandle> ObjectByNumber(Reader& reader, int number) {
    int generation = reader.Generation(number);
    if (generation < 0) return std::nullopt;
    QPDFObjectHandle object = reader.Pdf().getObjectByID(number, generation);
    if (object.isNull()) return std::nullopt;
    return object;
}

}  // namespace vnsig
