// Replays a fuzz target's seed corpus with any compiler, as the ctest tests do:
//   <target>_replay <file or folder>...
// Every seed runs whole and cut at a few lengths (a fuzzer's first mutations cut inputs); the
// sanitizers of the build catch what goes wrong on the way. Fails when no seed was found.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> SeedFiles(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return {path};
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (struct dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.') continue;
            std::string child = path + "/" + name;
            if (::stat(child.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(child);
        }
        ::closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    size_t seeds = 0, runs = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::string& file : SeedFiles(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.eof() && in.fail()) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            ++seeds;
            // The whole seed, then eight cuts of it (the first and last bytes, then even steps).
            std::vector<size_t> cuts = {bytes.size(), 0, 1, bytes.size() > 0 ? bytes.size() - 1 : 0};
            for (size_t k = 1; k < 6; ++k) cuts.push_back(bytes.size() * k / 6);
            std::sort(cuts.begin() + 1, cuts.end());
            cuts.erase(std::unique(cuts.begin() + 1, cuts.end()), cuts.end());
            // An empty seed has no cut of one byte.
            cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [&](size_t n) { return n > bytes.size(); }), cuts.end());
            for (size_t n : cuts) {
                std::vector<uint8_t> input;
                input.reserve(n + 1);  // never a null pointer, as libFuzzer never passes one
                input.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
                if (LLVMFuzzerTestOneInput(input.data(), input.size()) != 0) {
                    std::fprintf(stderr, "%s (%zu bytes): the target answered non-zero\n", file.c_str(), n);
                    return 1;
                }
                ++runs;
            }
        }
    }
    std::printf("%zu seeds, %zu runs\n", seeds, runs);
    if (seeds == 0) {
        std::fprintf(stderr, "no seed found\n");
        return 1;
    }
    return 0;
}
