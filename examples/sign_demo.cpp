// A demo host: signs a PDF with a PFX file and a visible seal through libQuillora.so.
//
//   quillora-sign-demo                      make demo material once, sign the sample PDF
//   quillora-sign-demo IN.pdf OUT.pdf CERT.pfx PASSWORD SEAL.gif [PAGE]
// The signed file is shown through pdfsig when it is installed, unless QL_DEMO_VERIFY=0.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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

int Sign(const std::string& in, const std::string& out, const std::string& pfx, const std::string& password,
         const std::string& seal, int page) {
    int error = 0;
    void* reader = VN_SigReadPDF_Open(in.c_str(), &error);
    if (!reader) {
        std::fprintf(stderr, "cannot open %s for reading (reader code %d)\n", in.c_str(), error);
        return 1;
    }
    SignPDFParamEx param;
    std::memset(&param, 0, sizeof param);
    param.nIsDemo = QL_KEY_PFX_FILE;
    param.nSignatureMode = QL_SIGMODE_WHOLE_FILE;
    std::strcpy(param.szSignatureVersion, "V2.0");

    std::string options = "<Params><pfxfilepath>" + XmlText(pfx) + "</pfxfilepath></Params>";
    char contents[1024] = {};
    char signer[1024] = {};
    char signTime[32];
    time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    std::strftime(signTime, sizeof signTime, "%Y%m%d%H%M%S", &local);

    int rc = VN_SignPDF_New_MutiSignature(&param, in.c_str(), out.c_str(), contents, seal.c_str(), 420, 140, page,
                                          page, 1, reader, 0, password.c_str(), "demo-Quillora Seal",
                                          "Quillora Demo@Seal Office@0001", "demo", signer, signTime, 1,
                                          options.c_str());
    VN_SigReadPDF_Close(reader);
    if (rc != 0) {
        std::fprintf(stderr, "signing failed: VN_SignPDF_New_MutiSignature answered %d\n", rc);
        return 2;
    }
    std::printf("signed file:  %s\n", out.c_str());
    std::printf("signer:       %s\n", signer);
    std::printf("content file: %s\n", contents);
    const char* verify = std::getenv("QL_DEMO_VERIFY");
    if (!(verify && std::strcmp(verify, "0") == 0) && std::system("command -v pdfsig >/dev/null 2>&1") == 0) {
        std::printf("\npdfsig says:\n");
        std::fflush(stdout);
        std::string cmd = "pdfsig '" + out + "'";
        if (std::system(cmd.c_str()) != 0) return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 || argc == 7) {
        int page = argc == 7 ? std::atoi(argv[6]) : 1;
        return Sign(argv[1], argv[2], argv[3], argv[4], argv[5], page > 0 ? page : 1);
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [IN.pdf OUT.pdf CERT.pfx PASSWORD SEAL.gif [PAGE]]\n", argv[0]);
        return 64;
    }
    std::string folder = ExeFolder() + "../demo/";
    ::mkdir(folder.c_str(), 0700);
    const std::string password = "demo";
    if (!Exists(folder + "demo.pfx") && !demo::MakeTestPfx(folder + "demo.pfx", password)) return 4;
    if (!Exists(folder + "seal.gif") && !demo::MakeSealGif(folder + "seal.gif")) return 4;
    if (!Exists(folder + "sample.pdf") && !demo::MakeSamplePdf(folder + "sample.pdf")) return 4;
    std::printf("demo material in %s (test certificate, password \"%s\")\n", folder.c_str(), password.c_str());
    return Sign(folder + "sample.pdf", folder + "sample-signed.pdf", folder + "demo.pfx", password,
                folder + "seal.gif", 1);
}
