// The exports that hand a job to the out-of-process PDF tool: each joins its command line
// (ExcToolCommandLine), finds the tool below the setting ExcToolBaseFolder, starts it with the line
// as its one argument, waits for it without a time limit and answers its exit code, or an
// ExcToolResultCode when the tool cannot be found or started or its line is refused.
#pragma once

#include <string>
#include <vector>

namespace ql {

enum ExcToolResultCode {
    kExcToolNotStarted = 440,  // refused line, the tool did not start, or no exit code
    kExcToolNoFolder = 441,    // the base folder is empty or not absolute
    kExcToolNotFound = 442     // the tool is in neither folder
};

// A float as "%f" writes it in the C locale: six decimals and ".".
std::string ExcToolFloat(double value);

// ExcToolCommandLine: the command word and the items joined by "#*#". False (refused) when an item
// would change the fields the tool reads back (the line split at each "#*#" from the left would
// not give the items again: an item holding "#*#", or ending in "#*"), or the line is longer than
// 4999 characters. Nothing is cut or escaped.
bool JoinExcToolCommandLine(const std::vector<std::string>& items, std::string& line);

// The tool's path: "<base>/syswow64/vel-marin/VNPDFExcTool.exe" when that file exists, else the
// one under "system32/vel-marin"; 0, or 441 / 442.
int FindExcTool(std::string& path);

int AddSignatureFromNormalTypeEx(const char* t1, const char* t2, const char* t3, int n4, int n5, float f6, float f7,
                                 int n8, const char* t9, int n10);
int CaCheckSign(const char* t1, const char* t2, const char* t3, int n4);
int VNGetPagesSealCountsEx(const char* t1, const char* t2, const char* t3, const char* t4, int n5);
int VNGetPagesSealCounts(const char* t1, const char* t2, const char* t3, int n4);
int VNGetAllTxt(const char* t1, const char* t2, const char* t3);

}  // namespace ql
