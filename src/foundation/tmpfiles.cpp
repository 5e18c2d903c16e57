/*
 * Makes names and files for temporary work and removes a fixed set of work files. The GUID
 * functions share one formatter and produce text only, while CreateTmpFileName also creates the
 * file. The functions that fill a buffer take no size, so the caller must supply the full 260
 * bytes. Mind the answers: the GUID functions give 1 for success, CreateTmpFileName gives 0.
 */
#include "foundation/tmpfiles.h"

#include <cstdio>
#include <cstring>

#include "foundation/log.h"
#include "port/files.h"
#include "port/tempdir.h"

namespace ql {
namespace {

constexpr size_t kPathField = 260;

bool FormatGuid(std::string& text) {
    port::Guid g{};
    if (!port::NewGuid(g)) return false;
    // The text is 32 hex digits and 4 hyphens, so 37 bytes with the NUL.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
                  g.data4[6], g.data4[7]);
    text = buf;
    return true;
}

}  // namespace

int GetGuidTmpFileName(std::string& name, const std::string& suffix) {
    name.clear();
    std::string guid;
    if (!FormatGuid(guid)) return 0;
    std::string folder = port::TempFolder();
    if (folder.empty()) return 0;
    // The folder text is joined as it comes, with no separator added here.
    name = folder + guid + suffix;
    return 1;
}

int GetGuidTmpFileNameBuf(const std::string& suffix, char* buffer) {
    if (!buffer) return 0;
    std::string name;
    // The NUL takes one byte of the field, so the longest name that passes has 259 characters.
    if (!GetGuidTmpFileName(name, suffix) || name.size() >= kPathField) return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    OutputDebugPrintf("%s", buffer);
    return 1;
}

int GetGuidString(std::string& text) {
    text.clear();
    return FormatGuid(text) ? 1 : 0;
}

int CreateTmpFileName(char* buffer) {
    if (!buffer) return 1;
    std::string path = port::CreateUniqueTempFile();
    if (path.empty() || path.size() >= kPathField) {
        // The caller never learns a path that does not fit, so the file just created is deleted
        // here or it would stay behind.
        if (!path.empty()) port::DeleteFile(path);
        buffer[0] = '\0';
        return 2;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

void DeleteTmpFiles() {
    static const char* const kNames[] = {
        "TMP_GIFCONTENTFILENAME", "TMP_GIFPALEFILENAME", "TMP_MASKFILENAME",
        "TMP_APPENFILENAME",      "TMP_SIGNMESSAGE",     "TMP_CATALOGOBJ",
        "TMP_REWRITEOBJ",         "TMP_TAILER",          "VN_PDF_SDK_TMP_ANNOTS_PATH1",
        "VN_PDF_SDK_TMP_SIGFLAGS_PATH"};
    std::string folder = port::TempFolder();
    if (folder.empty()) return;
    // Results are not looked at, so one file that is absent or cannot be deleted does not stop the
    // others.
    for (const char* name : kNames) port::DeleteFile(folder + name);
}

}  // namespace ql
