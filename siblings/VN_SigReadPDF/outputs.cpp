/*
 * Keeps the texts in memory between Expect and Commit, so the disk is touched only by Commit and
 * Fail. Expect must come first: Set drops a text whose path was not registered.
 */
#include "outputs.h"

#include "VN_SigReadPDF.h"
#include "port/files.h"

namespace vnsig {

void Outputs::Expect(const char* path) {
    if (path) files_.push_back({path, false, {}});
}

void Outputs::Set(const char* path, std::string text) {
    if (!path) return;
    for (File& f : files_) {
        if (f.path == path) {
            f.set = true;
            f.text = std::move(text);
        }
    }
}

int Outputs::Commit() {
    for (File& f : files_) {
        bool ok = f.set ? ql::port::WriteFileAtomically(f.path, f.text.data(), f.text.size())
                        : ql::port::DeleteFile(f.path);
        // Fail also removes the files this loop has already written.
        if (!ok) return Fail(VN_SIGREAD_ERR_WRITE);
    }
    return VN_SIGREAD_OK;
}

int Outputs::Fail(int code) {
    for (File& f : files_) ql::port::DeleteFile(f.path);
    return code;
}

}  // namespace vnsig
