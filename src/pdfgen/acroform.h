// The AcroForm patchers: point a catalog at a new AcroForm object, add new field references to
// an existing AcroForm (or to its /Fields array object, read through the reader), and count the
// fields a dump lists.
#pragma once

#include <string>
#include <vector>

#include "quillora/Quillora.h"

namespace ql {

class PdfObjectSource;

// The catalog text with its /AcroForm entry pointing at `acroFormNumber` (inserted after the
// first "<<" when there is none, else replacing the old value); empty when the dump cannot be
// read. `catalogNumber` receives the catalog's number (left as it was on failure).
std::string SetCatalogAcroFormEx(const std::string& catalogPath, int acroFormNumber, int& catalogNumber);
std::string SetCatalogAcroFormText(const std::string& catalog, int acroFormNumber, int& catalogNumber);

// The text inside the /Fields array of an AcroForm text, as the field queries take it: from the
// first "[" at or after "Fields" (or the first "[" when there is no "Fields"), trimmed, up to
// the first "]". False when there is no "[", or the "]" comes first (an empty array) or never.
bool FieldsArrayInner(const std::string& acroForm, std::string& inner);

// The object numbers the /Fields array lists, in its order: for each "R" after the first
// character, the number at the start of the trimmed text before it (so "N 0 R" gives N). False
// when FieldsArrayInner finds no array.
bool FieldObjectNumbers(const std::string& acroForm, std::vector<int>& numbers);

// The number of references in the /Fields array of an AcroForm text (its "R"s after the first
// character); 0 when it holds none.
int CountFieldRefsText(const std::string& acroForm);

// Where an existing AcroForm's /Fields array lives.
enum class FieldsArrayKind {
    Inline,    // "/Fields [" in the dump
    Indirect,  // "/Fields n g R": the array is its own object
    None       // no /Fields array (an inline AcroForm without one, or none at all)
};
// For Indirect, `arrayObject` receives n.
FieldsArrayKind FindFieldsArray(const std::string& acroForm, int& arrayObject);

// Results of AddFieldRefsToAcroForm.
enum AcroFormPatchCode {
    kAcroFormPatched = 0,
    kAcroFormNotADictionary = 111,  // no "[" after "Fields", and "AcroForm" is not followed by "<<"
    kAcroFormIndirectFields = 112,  // "/Fields" names an array object the caller must rewrite
    kAcroFormNoFields = 555         // neither a "[" after "Fields" nor "AcroForm" in the dump, nor
                                    // an AcroForm dictionary without /Fields
};

// The new revision of the AcroForm dump (an AcroForm object, or a catalog holding an inline
// /AcroForm dictionary) with `refs` ("n 0 R " each) at the front of its /Fields array: CR LF, the
// trimmed dump patched, CR LF. `objectNumber` receives the dump's number.
int AddFieldRefsToAcroForm(const std::string& dump, const std::vector<int>& refs, std::string& text,
                           int& objectNumber);

// An indirect /Fields array object with `refs` at its front: the trimmed dump patched, CR LF.
// False when the dump holds no "[".
bool AddFieldRefsToArrayObject(const std::string& dump, const std::vector<int>& refs, std::string& text,
                               int& objectNumber);

// An indirect /Fields array object as the reader holds it, and its new revision.
struct FieldsArrayRevision {
    std::string array;   // the array's text as the reader gives it (no "obj" header)
    std::string text;    // "n g obj", the array with the new references at its front, "endobj", CR LF
    int generation = 0;  // of the object's current entry, kept by the new revision
};
// Reads object `arrayObject` through `reader` and puts `refs` at the front of it. False when the
// reader does not know the object or it is not an array.
bool ReviseFieldsArrayObject(PdfObjectSource& reader, int arrayObject, const std::vector<int>& refs,
                             FieldsArrayRevision& out);

// The number of fields an AcroForm dump file lists (read through a private copy); 0 when the
// file cannot be read or lists none.
int GetSealCounts(const char* szAcroFormFile);

}  // namespace ql
