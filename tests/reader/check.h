// Checks of the dump contract made with qpdf as the reference reader, shared by the tests.
#pragma once

#include <string>

#include <qpdf/QPDF.hh>

namespace readertest {

// Checks one object dump file: "N G obj\n" text "\nendobj\n", no parenthesis or NUL, and the
// text parses back (in `pdf`'s context) to the value qpdf reads for object N G. Answers N.
int ExpectObjectDump(QPDF& pdf, const std::string& path, const std::string& what);

// The reference text of a value as qpdf writes it (streams by their dictionary).
std::string ReferenceText(QPDFObjectHandle object);

// Parses a text in `pdf`'s context and answers qpdf's text of it.
std::string ParsedText(QPDF& pdf, const std::string& text);

// Checks that every dictionary and array object of an openable file, asked for by number with
// VN_SigReadPDF_GetObjectText, parses back to what qpdf reads, under its generation, and that
// objects of any other kind are refused. Answers the number of array objects seen.
int ExpectObjectTextsMatch(const std::string& path);

// Checks everything the reader says about every page of an open file against qpdf; `path` is
// the file, `folder` a folder for the output files.
void ExpectWholeFileMatches(const std::string& path, const std::string& folder);

}  // namespace readertest
