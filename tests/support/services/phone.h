// A test "phone": a thread that looks for a shown QR code, as a user with a phone would, reads it
// with zbarimg (an outside tool) and hands the payload to the test once. Where it looks is the
// test's choice: the picture files of a folder (a headless dialog), or a screenshot.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qltest {

// What zbarimg reads from a picture file ("" when it finds no code or cannot read the file).
std::string ZbarRead(const std::string& path);

// A look at every regular file of `folder` (a headless dialog's picture lies in the temporary
// folder): the first payload zbarimg finds, else "".
std::function<std::string()> LookInFolder(const std::string& folder);

class Phone {
public:
    // Looks every `periodMs` until a look answers a payload, then calls `onScan` with it once.
    Phone(std::function<std::string()> look, std::function<void(const std::string&)> onScan, int periodMs = 15);
    ~Phone();  // stops looking and joins
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    std::string Scanned() const;

private:
    void Run();

    std::function<std::string()> look_;
    std::function<void(const std::string&)> onScan_;
    int periodMs_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string scanned_;
    std::thread thread_;
};

}  // namespace qltest
