// Reply files of the service requests and the pictures their replies carry.
#include "services/replyfile.h"

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/tmpfiles.h"
#include "port/files.h"

namespace ql {

// Ties a temporary file to an object's lifetime through its path: an empty path means no file is
// owned, as after a failed creation, Delete or Keep.
ReplyFile::ReplyFile() {
    char buffer[260] = {};
    if (CreateTmpFileName(buffer) == 0) path_ = buffer;
}

ReplyFile::~ReplyFile() { Delete(); }

bool ReplyFile::Read(std::string& bytes) const {
    bytes.clear();
    return Made() && port::ReadWholeFile(path_, bytes);
}

void ReplyFile::Delete() {
    if (!path_.empty()) port::DeleteFile(path_);
    path_.clear();
}

std::string ReplyFile::Keep() {
    // Copied before clearing, so the destructor finds no path and leaves the file alone.
    std::string path = path_;
    path_.clear();
    return path;
}

bool WriteBase64ToFile(const std::string& base64, const std::string& path) {
    const std::string bytes = Base64DecodeString(base64);
    // The size is passed along, so zero bytes in a picture are written too.
    return WriteBufferToFile(path.c_str(), bytes.data(), static_cast<long long>(bytes.size())) == 0;
}

}  // namespace ql
