// What the fuzz targets share: a private work folder of the process (removed with what it holds
// at exit) that also becomes $TMPDIR, so nothing a target makes lands anywhere else, and the
// writing of an input into a file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qlfuzz {

// The folder, ending in "/"; made on first use under $TMPDIR (or /tmp), which then points into it.
const std::string& WorkFolder();

// Writes the bytes to WorkFolder() + name; false when that fails.
bool WriteWorkFile(const std::string& name, const uint8_t* data, size_t size);

// The path of WorkFolder() + name.
std::string WorkPath(const std::string& name);

}  // namespace qlfuzz
