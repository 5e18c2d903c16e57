// A demo host: signs a PDF with a PFX file and a visible seal through libQuillora.so.
//
//   quillora-sign-demo                      make demo material once, sign the sample PDF
//   quillora-sign-demo IN.pdf OUT.pdf CERT.pfx PASSWORD SEAL.gif [PAGE]
// PASSWORD "-" reads the PFX password from standard input (one line; typed without echo at a
// terminal), so that it does not stand in the process list.
// The signed file is checked with OpenSSL and pdfsig, whose verdict is printed, unless
// QL_DEMO_VERIFY=0. Exit status: 0 signed and valid; 1 the source cannot be read; 2 the export
// failed (the failing step is named); 3 the signature is not valid; 5 pdfsig cannot be run.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "quillora/Quillora.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string ExeFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("./x");
    return path.substr(0, path.rfind('/') + 1);
}

std::string XmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Checks the newest signature of a PDF with OpenSSL: the PKCS#7 in the window after the last
// /ByteRange must verify over the bytes the /ByteRange names (the certificate is not checked
// against a trust store: the demo's is self-signed).
bool VerifyLastSignature(const std::string& pdf, std::string& what) {
    std::ifstream f(pdf, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    static const std::regex kRange(R"(/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\])");
    std::smatch m, last;
    for (auto it = bytes.cbegin(); std::regex_search(it, bytes.cend(), m, kRange); it = m[0].second) last = m;
    if (last.empty()) {
        what = "no /ByteRange found";
        return false;
    }
    const size_t a = std::stoul(last[1]), b = std::stoul(last[2]), c = std::stoul(last[3]), d = std::stoul(last[4]);
    if (a != 0 || c <= b + 1 || c + d > bytes.size()) {
        what = "the /ByteRange does not fit the file";
        return false;
    }
    std::string der;
    for (size_t i = b + 1; i + 1 < c && bytes[i] != '>'; i += 2) der += static_cast<char>(std::stoi(bytes.substr(i, 2), nullptr, 16));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    std::string data = bytes.substr(0, b) + bytes.substr(c, d);
    BIO* content = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    bool ok = p7 && content && PKCS7_verify(p7, nullptr, nullptr, content, nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
    what = ok ? "the signature verifies over the whole signed range" : "the signature does not verify";
    BIO_free(content);
    PKCS7_free(p7);
    return ok;
}

// pdfsig's verdict on the signed file: its report is shown, and the verdict is "valid" when the
// entries of the newest signature (those that cover the whole document) all say the signature
// is valid. Answers 0 when valid, 3 when not, 5 when pdfsig cannot be run.
int PdfsigVerdict(const std::string& pdf) {
    std::string cmd = "pdfsig '" + pdf + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return 5;
    std::string report;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) report.append(buf, n);
    int status = ::pclose(p);
    if (report.find("Signature #") == std::string::npos && status != 0) {
        std::printf("pdfsig:       cannot be run (install poppler-utils): %s\n", report.c_str());
        return 5;
    }
    std::printf("\npdfsig says:\n%s\n", report.c_str());
    // One block per signature entry: "Signature #n:" and its indented lines.
    int newest = 0, valid = 0;
    std::string validation;
    size_t at = 0;
    while ((at = report.find("Signature #", at)) != std::string::npos) {
        size_t next = report.find("Signature #", at + 1);
        std::string entry = report.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? report.size() : next;
        if (entry.find("Total document signed") == std::string::npos) continue;
        ++newest;
        size_t v = entry.find("Signature Validation: ");
        std::string line = v == std::string::npos ? "no validation reported" : entry.substr(v, entry.find('\n', v) - v);
        if (line.find("Signature is Valid.") != std::string::npos) ++valid;
        else validation = line;
    }
    if (newest == 0) {
        std::printf("pdfsig verdict: NOT valid (no signature covers the whole document)\n");
        return 3;
    }
    if (valid != newest) {
        std::printf("pdfsig verdict: NOT valid (%s)\n", validation.c_str());
        return 3;
    }
    std::printf("pdfsig verdict: Signature is Valid, Total document signed\n");
    return 0;
}

// One call of the export: the reader's handle on the source, the signing, the answer.
int SignOnce(const std::string& in, const std::string& out, const std::string& pfx, const std::string& password,
             const std::string& seal, int page, std::string& signerName, std::string& contentFile) {
    int error = 0;
    void* reader = VN_SigReadPDF_Open(in.c_str(), &error);
    if (!reader) {
        std::fprintf(stderr, "cannot open %s for reading (reader code %d)\n", in.c_str(), error);
        return -1;
    }
    SignPDFParamEx param;
    std::memset(&param, 0, sizeof param);
    param.nIsDemo = QL_KEY_PFX_FILE;
    param.nSignatureMode = QL_SIGMODE_WHOLE_FILE;
    std::strcpy(param.szSignatureVersion, "V2.0");

    std::string options = "<Params><pfxfilepath>" + XmlText(pfx) + "</pfxfilepath></Params>";
    char contents[1024] = {};
    char signer[1024] = {};
    // The library writes the signing time with the fixed zone "+08'00'": pass the time in UTC+08:00.
    char signTime[32];
    time_t now = std::time(nullptr) + 8 * 60 * 60;
    struct tm zoned {};
    gmtime_r(&now, &zoned);
    std::strftime(signTime, sizeof signTime, "%Y%m%d%H%M%S", &zoned);

    int rc = VN_SignPDF_New_MutiSignature(&param, in.c_str(), out.c_str(), contents, seal.c_str(), 420, 140, page,
                                          page, 1, reader, 0, password.c_str(), "demo-Quillora Seal",
                                          "Quillora Demo@Seal Office@0001", "demo", signer, signTime, 1,
                                          options.c_str());
    VN_SigReadPDF_Close(reader);
    signerName = signer;
    contentFile = contents;
    // The content file (the signature window's text) is the host's to keep or remove; the demo
    // has no use for it.
    if (!contentFile.empty()) std::remove(contentFile.c_str());
    if (rc != QL_NEWSIGN_OK) {
        const char* step = QL_NewSignResultText(rc);
        std::fprintf(stderr, "signing failed: VN_SignPDF_New_MutiSignature answered %d: %s\n", rc,
                     step ? step : "a code of the certificate reader or the signer");
    }
    return rc;
}

int Sign(const std::string& in, const std::string& out, const std::string& pfx, const std::string& password,
         const std::string& seal, int page) {
    // QL_DEMO_REPEAT=N signs the same file N times in this process, as a host that signs many
    // files does, and prints the time per call (the benchmark's many-files run).
    const char* repeatText = std::getenv("QL_DEMO_REPEAT");
    const int repeat = repeatText ? std::max(1, std::atoi(repeatText)) : 1;
    std::string signer, contents;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) {
        int rc = SignOnce(in, out, pfx, password, seal, page, signer, contents);
        if (rc != QL_NEWSIGN_OK) return rc < 0 ? 1 : 2;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("signed file:  %s\n", out.c_str());
    std::printf("signer:       %s\n", signer.c_str());
    std::printf("content file: %s (removed)\n", contents.c_str());
    if (repeat > 1) std::printf("signed %d times: %.2f ms per call\n", repeat, seconds * 1000 / repeat);
    // QL_DEMO_VERIFY=0 leaves out the checks (the benchmark times the signing alone).
    const char* verify = std::getenv("QL_DEMO_VERIFY");
    if (verify && std::strcmp(verify, "0") == 0) return 0;
    std::string what;
    bool verified = VerifyLastSignature(out, what);
    std::printf("OpenSSL:      %s\n", what.c_str());
    int verdict = PdfsigVerdict(out);
    if (!verified) return 3;
    return verdict;
}

// The PFX password as one line of standard input, without its line end; at a terminal it is
// asked for and typed without echo.
bool ReadPasswordLine(std::string& password) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    struct termios saved {};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        struct termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        std::fprintf(stderr, "PFX password: ");
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    password.clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') password += static_cast<char>(c);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    return c != EOF || !password.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 || argc == 7) {
        int page = argc == 7 ? std::atoi(argv[6]) : 1;
        std::string password = argv[4];
        if (password == "-" && !ReadPasswordLine(password)) {
            std::fprintf(stderr, "no password on standard input\n");
            return 64;
        }
        return Sign(argv[1], argv[2], argv[3], password, argv[5], page > 0 ? page : 1);
    }
    if (argc != 1) {
        std::fprintf(stderr,
                     "usage: %s [IN.pdf OUT.pdf CERT.pfx PASSWORD SEAL.gif [PAGE]]\n"
                     "  PASSWORD \"-\": read the PFX password from standard input (one line), so that it\n"
                     "  does not stand in the process list\n",
                     argv[0]);
        return 64;
    }
    std::string folder = ExeFolder() + "../demo";
    ::mkdir(folder.c_str(), 0700);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    folder += "/";
    const std::string password = "demo";
    if (!Exists(folder + "demo.pfx") && !demo::MakeTestPfx(folder + "demo.pfx", password)) return 4;
    if (!Exists(folder + "seal.gif") && !demo::MakeSealGif(folder + "seal.gif")) return 4;
    if (!Exists(folder + "sample.pdf") && !demo::MakeSamplePdf(folder + "sample.pdf")) return 4;
    std::printf("demo material in %s (test certificate, password \"%s\")\n", folder.c_str(), password.c_str());
    return Sign(folder + "sample.pdf", folder + "sample-signed.pdf", folder + "demo.pfx", password,
                folder + "seal.gif", 1);
}
