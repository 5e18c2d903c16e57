// The file's final cross-reference section, read where the last startxref points: the section a
// writer's update must name as /Prev, and whose dictionary the trailer dump is.
#pragma once

#include <memory>
#include <string>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace vnsig {

struct FinalSection {
    long long startXRef = -1;  // the final startxref value
    bool isStream = false;     // a cross-reference stream (else a classic table)
    QPDFObjGen streamObject;   // the stream's object, when isStream
    QPDFObjectHandle dict;     // the trailer dictionary, or the stream's dictionary
};

// Whether a dictionary has an entry for `key`, whatever its value (nothing is resolved).
bool HasEntry(QPDFObjectHandle dict, const std::string& key);

// The value of the last "startxref" in the last 2 KiB of the file; -1 when there is none.
long long FindFinalStartXRef(InputSource& input, long long fileSize);

// Reads the section at `offset` (a table and its trailer, or a cross-reference stream object's
// dictionary). References in the dictionary belong to `context`. False with `error` set when
// the bytes there are not such a section.
bool ReadSectionAt(const std::shared_ptr<InputSource>& input, long long offset, QPDF* context,
                   FinalSection& section, std::string& error);

}  // namespace vnsig
