// A private folder, settings file and temporary folder for each test of the option documents.
#pragma once

#include <gtest/gtest.h>

#include "support/testenv.h"

class OptionsTest : public ::testing::Test {
protected:
    qltest::TestFolder folder_;
    qltest::ScopedSettings settings_{folder_.Path(), {{"AnsiCodePage", "936"}}};
    qltest::ScopedEnv tmpdir_{"TMPDIR", folder_.Path()};
};
