// The linearization test: a cheap scan of a source PDF's raw bytes that decides which kind of
// cross-reference section the signature update ends with.
#pragma once

namespace ql {

// 1: "Linearized" stands in the head of the file (1024-byte blocks overlapping by 10 bytes, up
// to the first block holding "endobj") and the last 200 bytes hold no "trailer"; 2: the last 200
// bytes hold "trailer" (looked at once the head scan stopped at "Linearized" or "endobj"); 0
// otherwise, also when the file cannot be opened or read. Internal; the name is the one it logs.
int IsFileLinearized(const char* szPdfPath);

// "Linearized" in the head of the file: the head scan alone, without the tail test (the comment
// updates that add comments decide so).
bool HeadSaysLinearized(const char* path);

}  // namespace ql
