// The output files of one entry: either all the files it writes are written (each atomically,
// mode 0600) and the files it does not write are deleted, or, on any failure, every one of its
// paths is deleted, so that no caller patches a stale or partial dump.
#pragma once

#include <string>
#include <vector>

namespace vnsig {

class Outputs {
public:
    // A file the entry may write; null paths are ignored (the caller asked for no such file).
    void Expect(const char* path);
    // The text for an expected path.
    void Set(const char* path, std::string text);
    // Writes what was set and deletes the other expected paths; VN_SIGREAD_OK or
    // VN_SIGREAD_ERR_WRITE (then nothing is left behind).
    int Commit();
    // Deletes every expected path and answers `code`.
    int Fail(int code);

private:
    struct File {
        std::string path;
        bool set = false;
        std::string text;
    };
    std::vector<File> files_;
};

}  // namespace vnsig
