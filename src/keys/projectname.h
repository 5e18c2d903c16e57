// The project name the host gives with VN_SetRYProjectName_Quillora: it picks the folder of the
// USB-key driver, and every binding of the driver reads it again when it is made.
#pragma once

#include <string>

namespace ql {

// A copy of the stored name, or the empty text when none was set (or it was cleared). The host may
// rename the project while other threads sign: each reader takes its copy under the name's lock, so
// no reader ever holds a name that is being replaced.
std::string ProjectName();

}  // namespace ql
