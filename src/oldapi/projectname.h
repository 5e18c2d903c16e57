// The project name the host gives with VN_SetRYProjectName_Quillora: it picks the folder of the
// USB-key driver, and every binding of the driver reads it again when it is made.
#pragma once

#include <string>

namespace ql {

// Replaces the name with a copy of `pszProjectName` (null clears it) under the name's lock;
// answers 0, and keeps the former name when no copy can be made.
int SetProjectName(const char* pszProjectName);

// A copy of the name in force, or the empty text when none was set (or it was cleared). The host
// may rename the project while other threads sign: each reader takes its copy under the name's
// lock, so no reader ever holds a name that is being replaced. Inside a ProjectNameSnapshot the
// calling thread reads the name the snapshot took.
std::string ProjectName();

// Taken by an export for its whole call: the name in force when the call began is the one every
// driver binding of the call reads, also when the host renames the project meanwhile.
class ProjectNameSnapshot {
public:
    ProjectNameSnapshot();
    ~ProjectNameSnapshot();
    ProjectNameSnapshot(const ProjectNameSnapshot&) = delete;
    ProjectNameSnapshot& operator=(const ProjectNameSnapshot&) = delete;

private:
    std::string name_;
    const std::string* outer_;
};

}  // namespace ql
