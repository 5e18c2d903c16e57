#include "operations/productlog.h"

#include "port/files.h"
#include "port/tempdir.h"

namespace ql {

void AppendProductLog(const std::string& text) {
    const std::string folder = port::TempFolder();
    if (folder.empty()) return;
    port::File log;
    if (!log.Open(folder + "Quillora.log", port::File::Mode::Append)) return;
    (void)log.WriteAll(text + "\r\n");
}

}  // namespace ql
