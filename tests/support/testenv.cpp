/*
 * Gives tests a private folder, a settings file and environment variables that last as long as the
 * object holding them, along with small file and shell calls. The constructors remember the
 * earlier environment value and the destructors put it back, so nested objects must end in reverse
 * order of creation. The environment belongs to the whole process, so threads share these changes.
 * ScopedSettings leaves its file behind, to be removed with the folder it was put in.
 */
#include "support/testenv.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qltest {
namespace {

std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

TestFolder::TestFolder() {
    std::string base = std::string(QL_OUT_DIR) + "/../testdata/";
    std::filesystem::create_directories(base);
    std::string templ = base + "t-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a closing
    // NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    ::chmod(buf.data(), 0700);
    // Resolves the ".." in the base, so the path compares equal to other resolved paths.
    path_ = std::filesystem::canonical(buf.data()).string() + "/";
}

TestFolder::~TestFolder() {
    // With an error code remove_all reports failure instead of throwing filesystem errors out of a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// A slash is added only where one is lacking: "/a" and "/a/" both give "/a/Quillora.settings.xml",
// and an empty folder gives the bare name.
ScopedSettings::ScopedSettings(const std::string& folder, std::map<std::string, std::string> values)
    : path_(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "Quillora.settings.xml"),
      values_(std::move(values)) {
    // The value is copied because setenv may invalidate the pointer. hadOld_ tells a variable that
    // was set but empty from one that was not set.
    if (const char* old = std::getenv("QUILLORA_SETTINGS")) {
        hadOld_ = true;
        old_ = old;
    }
    // The file is written before the variable names it.
    Write();
    ::setenv("QUILLORA_SETTINGS", path_.c_str(), 1);
}

ScopedSettings::~ScopedSettings() {
    if (hadOld_) {
        ::setenv("QUILLORA_SETTINGS", old_.c_str(), 1);
    } else {
        ::unsetenv("QUILLORA_SETTINGS");
    }
}

void ScopedSettings::Set(const std::string& name, const std::string& value) {
    values_[name] = value;
    Write();
}

void ScopedSettings::Write() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuilloraSettings>\n";
    // Values are escaped but names are not, so a name must be a valid XML element name.
    for (const auto& [k, v] : values_) xml += "  <" + k + ">" + XmlEscape(v) + "</" + k + ">\n";
    xml += "</QuilloraSettings>\n";
    // A new file each time, so the size or the modification time always changes.
    std::string tmp = path_ + ".new";
    WriteFile(tmp, xml);
    // The rename replaces the old file in one step, so a reader does not meet a half-written one.
    std::rename(tmp.c_str(), path_.c_str());
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) {
        hadOld_ = true;
        old_ = old;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
    struct stat st {};
    // A link counts as existing even when its target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR* d = ::opendir(path.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    // readdir promises no order; sorting makes runs repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

int RunCommand(const std::string& command, std::string* output) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    if (output) *output = out;
    // pclose answers a wait status, not the exit code: "exit 3" gives 3 here, while a shell ended
    // by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Shell(const std::string& command) {
    std::string out;
    RunCommand(command + " 2>&1", &out);
    return out;
}

}  // namespace qltest
