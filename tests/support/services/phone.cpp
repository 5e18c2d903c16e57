// The test phone: zbarimg over picture files, looked for by a thread of its own.
#include "support/services/phone.h"

#include <sys/stat.h>

#include <chrono>

#include "support/testenv.h"

namespace qltest {

std::string ZbarRead(const std::string& path) {
    // A quote in the path would end the quoted shell argument early, so such a path is answered
    // like a picture without a code.
    if (path.find('\'') != std::string::npos) return {};
    std::string out;
    if (RunCommand("zbarimg --raw -q '" + path + "' 2>/dev/null", &out) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::function<std::string()> LookInFolder(const std::string& folder) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return [dir] {
        for (const std::string& name : ListFolder(dir)) {
            struct stat st {};
            const std::string path = dir + name;
            // lstat does not follow links, so a symbolic link is skipped like a folder. An empty
            // file, perhaps one just created, waits for a later look.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
            std::string payload = ZbarRead(path);
            if (!payload.empty()) return payload;
        }
        return std::string();
    };
}

// thread_ is declared last, so the members Run() uses are built before the thread starts.
Phone::Phone(std::function<std::string()> look, std::function<void(const std::string&)> onScan, int periodMs)
    : look_(std::move(look)), onScan_(std::move(onScan)), periodMs_(periodMs), thread_([this] { Run(); }) {}

Phone::~Phone() {
    // Run() tests the flag between looks, so the join can wait for a running look, callback or
    // sleep.
    stop_ = true;
    thread_.join();
}

std::string Phone::Scanned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scanned_;
}

void Phone::Run() {
    while (!stop_) {
        std::string payload = look_();
        if (!payload.empty()) {
            {
                // The lock ends before onScan_ runs, so the callback may itself call Scanned()
                // without deadlock.
                std::lock_guard<std::mutex> lock(mutex_);
                scanned_ = payload;
            }
            onScan_(payload);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_));
    }
}

}  // namespace qltest
