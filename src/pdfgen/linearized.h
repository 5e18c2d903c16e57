// The linearization test: a cheap scan of a source PDF's raw bytes that decides which kind of
// cross-reference section the signature update ends with.
#pragma once

namespace ql {

// 1: "Linearized" stands in the head of the file (1024-byte blocks overlapping by 10 bytes, up
// to the first block holding "endobj") and the last 200 bytes hold no "trailer"; 2: the last 200
// bytes hold "trailer" (looked at once the head scan stopped at "Linearized" or "endobj"); 0
// otherwise, also when the file cannot be opened or read. Internal; the name is the one it logs.
int IsFileLinearized(const char* szPdfPath);

// The head scan of the test above alone, without the look at the file's end (the full-screen
// signature's test): 1 "Linearized" stands in a block before any block holding "endobj", 0
// otherwise; -1 when the file cannot be opened.
int HeadSaysLinearized(const char* szPdfPath);

}  // namespace ql
