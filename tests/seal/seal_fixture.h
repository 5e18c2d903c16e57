// The fixture of the seal-picture tests: a private folder, its own settings file and TMPDIR.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/testenv.h"

class SealTest : public ::testing::Test {
protected:
    SealTest() : settings_(folder_.Path()), tmpdir_("TMPDIR", folder_.Path()) {}
    std::string Path(const std::string& name) const { return folder_ / name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        qltest::WriteFile(Path(name), bytes);
        return Path(name);
    }

    qltest::TestFolder folder_;
    qltest::ScopedSettings settings_;
    qltest::ScopedEnv tmpdir_;
};
