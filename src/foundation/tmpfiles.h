// Temporary work files: GUID-named paths in the temporary folder, unique files made at once, and
// the clean-up of the older interface's fixed work files.
#pragma once

#include <string>

namespace ql {

// Temporary folder + "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" + suffix; a name only, no file is
// made. 1 made; 0 when no GUID (or no folder) can be had, with `name` emptied.
int GetGuidTmpFileName(std::string& name, const std::string& suffix);

// The same name into a 260-byte buffer (also sent to the debugger output). 1 made; 0 when no
// name can be made or it would not fit, with the buffer left as it was.
int GetGuidTmpFileNameBuf(const std::string& suffix, char* buffer);

// The GUID text alone. 1 made, 0 with `text` emptied.
int GetGuidString(std::string& text);

// Creates an empty file with a unique name in the temporary folder and writes its path into the
// 260-byte buffer. 1 when no buffer is given; 0 when the file was made; 2 when no file could be
// made (the buffer is then emptied).
int CreateTmpFileName(char* buffer);

// Deletes the older interface's fixed work files (seal files, the prepared and signature files,
// the plain catalog, page and trailer dumps, the first annotation dump, the AcroForm dump).
void DeleteTmpFiles();

}  // namespace ql
