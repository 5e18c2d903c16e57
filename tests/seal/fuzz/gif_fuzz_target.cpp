// The fuzz target of the seal-picture decoding: the bytes go to CGif in memory, to the picture
// layer's loaders, and as a file through VN_SignPDF_New_GetGifFileNames into a private folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "seal/gif.h"
#include "seal/sealimage.h"
#include "port/files.h"
#include "port/image.h"

namespace {

// A folder of this process's own under $TMPDIR (or /tmp), emptied and removed at exit. The name
// is never destroyed, so the exit handler can still use it.
const std::string& WorkFolder() {
    static const std::string* folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/gif-fuzz-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) std::abort();
        auto* name = new std::string(std::string(buf.data()) + "/");
        std::atexit([] {
            for (const char* file : {"in.gif", "idx", "mask", "pal"}) ::unlink((WorkFolder() + file).c_str());
            ::rmdir(WorkFolder().c_str());
        });
        return name;
    }();
    return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ql::CGif gif;
    if (gif.LoadFromMemory(data, size)) {
        size_t n = 0;
        if (gif.GetBitmapData(nullptr, &n)) {
            std::vector<uint8_t> bitmap(n);
            gif.GetBitmapData(bitmap.data(), &n);
        }
    }

    ql::port::Picture picture;
    picture.LoadFromMemory(data, size);

    const std::string& dir = WorkFolder();
    ql::port::File f;
    if (f.Open(dir + "in.gif", ql::port::File::Mode::CreateTruncate) && f.WriteAll(data, size)) {
        f.Close();
        int w = 0, h = 0;
        ql::VN_SignPDF_New_GetGifFileNames((dir + "in.gif").c_str(), (dir + "idx").c_str(), (dir + "mask").c_str(),
                                           (dir + "pal").c_str(), &w, &h);
    }
    return 0;
}
