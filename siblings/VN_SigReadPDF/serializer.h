// The one serializer of the reader: every object dump and dictionary text is written by it, in
// the form the header's dump contract fixes (hex strings, "n g R" references, blanks between
// tokens), so that the text patchers of the library meet one predictable syntax.
#pragma once

#include <string>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace vnsig {

// The text of a direct value; indirect values inside it are written as "n g R" and never
// resolved. A stream is written as its dictionary. Throws std::runtime_error on nesting deeper
// than a sane limit or on a value that has no text form.
std::string ValueText(QPDFObjectHandle value);

// The text of an indirect object's own value (as ValueText, not a reference to it).
std::string OwnText(QPDFObjectHandle object);

// "N G obj\n" + ValueText(the object's value) + "\nendobj\n". `object` is the indirect object.
std::string ObjectDump(QPDFObjectHandle object);

// "n g R" for an object number and generation.
std::string ReferenceText(QPDFObjGen og);

}  // namespace vnsig
