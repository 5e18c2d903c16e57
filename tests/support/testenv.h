// Test environment helpers: a private folder per test, a settings file the test writes, and a
// temporary folder of the test's own, so that no test touches the user's real folders.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qltest {

// A new empty folder under the build tree, removed with its contents at destruction.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::string& Path() const { return path_; }  // ends in "/"
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Writes a settings file with the given values and points $QUILLORA_SETTINGS at it; restores the
// previous value at destruction. Set() rewrites the file.
class ScopedSettings {
public:
    explicit ScopedSettings(const std::string& folder, std::map<std::string, std::string> values = {});
    ~ScopedSettings();
    void Set(const std::string& name, const std::string& value);
    const std::string& Path() const { return path_; }

private:
    void Write();
    std::string path_;
    std::map<std::string, std::string> values_;
    bool hadOld_ = false;
    std::string old_;
};

// Sets an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_;
    bool hadOld_ = false;
    std::string old_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);
// Runs a shell command; answers its exit status and its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// Runs a shell command with its error output joined to its standard output; answers what it printed.
std::string Shell(const std::string& command);
// `path` in single quotes, for a shell command.
inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The folder of the built libraries (the siblings and fakes lie there).
inline std::string OutDir() { return std::string(QL_OUT_DIR) + "/"; }
inline std::string SourceDir() { return std::string(QL_SOURCE_DIR) + "/"; }
inline std::string CorpusDir() { return std::string(QL_CORPUS_DIR) + "/"; }

}  // namespace qltest
