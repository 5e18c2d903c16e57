// The project name the host gives with VN_SetRYProjectName_Quillora: it picks the folder of the
// USB-key driver, and every binding of the driver reads it again when it is made.
#pragma once

#include <string>

namespace ql {

// Null until the host sets a name; each call of the export replaces it with a copy of the host's
// text (a null argument clears it). Read without a lock: the host sets it before signing.
extern char* g_pszProjectName;

// Replaces the name with a copy of `pszProjectName` (null clears it); answers 0, and keeps the
// former name when no copy can be made.
int SetProjectName(const char* pszProjectName);

// The stored name, or the empty text when none was set.
std::string ProjectName();

}  // namespace ql
