// The library's own file: what GetModuleFileName gave for the DLL's module handle and what the
// DLL's start-up ran. Here dladdr() on an address inside the calling binary answers the path; a
// constructor function stands in for the DLL's start-up.
#pragma once

#include <string>

namespace ql::port {

// Full path of the binary (shared library or program) that this code is linked into.
std::string ModuleFilePath();

// ModuleFilePath() up to and including its last "/".
std::string ModuleFolder();

}  // namespace ql::port
