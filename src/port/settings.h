// Deployment settings: everything the original took from the machine or had built in (keys and
// passwords of the built-in test material, service addresses, app ids and secrets, folders, code
// pages, the CA file) is read from one XML file instead.
//
// Contract: the file is $QUILLORA_SETTINGS when that is set, else "Quillora.settings.xml" beside
// the library. It holds one root element whose children are the settings, each read as its text:
//   <QuilloraSettings><AnsiCodePage>936</AnsiCodePage>...</QuilloraSettings>
// A missing file, a missing element or an empty element gives the caller's default; a file that
// does not parse gives every default (and one debug line). The file is read again whenever its
// path, size, modification time or inode changes, so a host (or a test) may rewrite it between
// calls (a file replaced by a rename is always seen). Any thread may read settings at any time:
// the cache is read and refreshed under one lock and each value is handed out as a copy. A file
// rewritten in place while another thread reads it may be caught half-written (it then reads as
// broken): a host that changes the file while calls run replaces it by a rename.
// config/Quillora.settings.xml in the source tree lists every setting with its default.
#pragma once

#include <string>
#include <string_view>

namespace ql::port {

// The text of setting `name`, or `def` when the setting is missing or empty.
std::string Setting(std::string_view name, std::string_view def = {});

// The setting as a decimal integer, or `def` when missing, empty or not a number.
long SettingInt(std::string_view name, long def);

// The path of the settings file in force (it need not exist).
std::string SettingsFilePath();

}  // namespace ql::port
