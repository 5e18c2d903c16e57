// Fake of the out-of-process PDF tool, scripted through its control folder
// ($QL_FAKE_VNPDFEXCTOOL_DIR): every run appends to "calls" its argv[0], its argument count and
// each argument on a line of its own, then "--". "sleep" holds milliseconds to wait first,
// "signal" a signal number to die of, "rc" the exit code (default 0).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Read(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("QL_FAKE_VNPDFEXCTOOL_DIR");
    if (!dir || !*dir) return 0;
    std::string folder = std::string(dir) + "/";
    std::string record = std::string(argv[0]) + "\n" + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i) record += std::string(argv[i]) + "\n";
    record += "--\n";
    if (FILE* f = std::fopen((folder + "calls").c_str(), "ab")) {
        std::fwrite(record.data(), 1, record.size(), f);
        std::fclose(f);
    }
    std::string sleep = Read(folder + "sleep");
    if (!sleep.empty()) ::usleep(static_cast<useconds_t>(std::atoi(sleep.c_str())) * 1000);
    std::string sig = Read(folder + "signal");
    if (!sig.empty()) {
        std::signal(std::atoi(sig.c_str()), SIG_DFL);
        ::kill(::getpid(), std::atoi(sig.c_str()));
    }
    return std::atoi(Read(folder + "rc").c_str());
}
