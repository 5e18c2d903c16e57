// The world of the service-client tests: a temporary folder of their own (so that no reply file
// can hide), settings that trust the test CA and name the log files, a fixed clock shared with the
// fakes, a time zone for the scope, and the outside tools that read what a client wrote (zbarimg
// for QR pictures).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "port/clock.h"
#include "support/services/fake_common.h"
#include "support/services/phone.h"
#include "support/services/test_pki.h"
#include "support/testenv.h"

namespace clientstest {

inline std::string MakeFolder(const std::string& path) {
    qltest::RunCommand("mkdir -p '" + path + "'");
    return path;
}

// The wall clock fixed for the scope (the library's and the fakes').
class FixedClock {
public:
    explicit FixedClock(time_t t) : t_(t) { ql::port::SetFixedTimeForTests(t); }
    ~FixedClock() { ql::port::SetFixedTimeForTests(0); }
    qltest::FakeClock Clock() const {
        time_t t = t_;
        return [t] { return t; };
    }
    time_t Time() const { return t_; }

private:
    time_t t_;
};

// The process's time zone for the scope.
class ScopedZone {
public:
    explicit ScopedZone(const std::string& zone) : env_(std::make_unique<qltest::ScopedEnv>("TZ", zone)) { tzset(); }
    ~ScopedZone() {
        env_.reset();
        tzset();
    }

private:
    std::unique_ptr<qltest::ScopedEnv> env_;
};

struct ClientsEnv {
    qltest::TestFolder dir;
    std::string tmp = MakeFolder(dir / "tmp/");
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp};
    qltest::ScopedEnv noProxy{"no_proxy", "*"};
    qltest::ScopedSettings settings{dir.Path(),
                                    {{"HttpCaFile", qltest::SharedPki().caCert},
                                     {"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", dir / "quillora.log"},
                                     {"DebugOutput", dir / "debug.log"},
                                     {"QrDialogPresenter", "headless"}}};

    explicit ClientsEnv(const std::map<std::string, std::string>& values = {}) {
        for (const auto& [name, value] : values) settings.Set(name, value);
    }
    // What lies in the temporary folder.
    std::vector<std::string> TempFiles() const { return qltest::ListFolder(tmp); }
    // The trace log and the debugger output.
    std::string Logs() const {
        std::string text;
        if (qltest::Exists(dir / "quillora.log")) text += qltest::ReadFile(dir / "quillora.log");
        if (qltest::Exists(dir / "debug.log")) text += qltest::ReadFile(dir / "debug.log");
        return text;
    }
};

// What zbarimg reads from a picture file ("" when it finds no code).
using qltest::ZbarRead;

}  // namespace clientstest
