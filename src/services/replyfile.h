// The reply file of one service request: a new empty file in the temporary folder that the POST
// helpers stream the reply body into, read back whole and deleted when the request is done, on
// every path (replies carry identity data, certificates and signatures; no caller is given
// their names).
#pragma once

#include <string>

namespace ql {

class ReplyFile {
public:
    // Makes the file (CreateTmpFileName); Made() tells whether that worked.
    ReplyFile();
    ~ReplyFile();
    ReplyFile(const ReplyFile&) = delete;
    ReplyFile& operator=(const ReplyFile&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // The whole reply; false when the file cannot be read (it is gone or not a regular file).
    bool Read(std::string& bytes) const;
    // Deletes the file now (the destructor then does nothing).
    void Delete();
    // The file stays and belongs to the caller from now on (a picture written over the reply).
    std::string Keep();

private:
    std::string path_;
};

// Decodes `base64` and writes the bytes to `path` (created or emptied). False when it cannot be
// written.
bool WriteBase64ToFile(const std::string& base64, const std::string& path);

}  // namespace ql
