// The objects the entries dump, found through the reader handle: the page, the catalog, the
// page's indirect /Annots array, the AcroForm holder, watermarks and single objects by number.
#pragma once

#include <optional>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "reader.h"

namespace vnsig {

// The page object of page `number` (a dictionary), or nothing.
std::optional<QPDFObjectHandle> PageObject(Reader& reader, int number);

// The page object for an entry: VN_SIGREAD_OK with `page` set, else the code the entry answers
// (VN_SIGREAD_ERR_PAGE out of range, VN_SIGREAD_ERR_DAMAGED or VN_SIGREAD_ERR_OBJECT).
int FindPage(Reader& reader, int number, QPDFObjectHandle& page);

// The catalog object (indirect dictionary), or nothing.
std::optional<QPDFObjectHandle> CatalogObject(Reader& reader);

// The page's /Annots array object when /Annots is an indirect reference to an array.
std::optional<QPDFObjectHandle> IndirectAnnots(QPDFObjectHandle page);

// The object whose text is the AcroForm dump: the AcroForm object when the catalog refers to
// it, the catalog itself when the AcroForm is written inline, nothing when there is none.
std::optional<QPDFObjectHandle> AcroFormHolder(Reader& reader);

// The watermark list of a page: "n g R|" for each indirect /Subtype /Watermark annotation.
std::string WatermarkList(QPDFObjectHandle page);

// The current object numbered `number` (any generation), or nothing when it is not in use.
std::optional<QPDFObjectHandle> ObjectByNumber(Reader& reader, int number);

}  // namespace vnsig
