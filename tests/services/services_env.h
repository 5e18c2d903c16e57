// The world of the multi-file list tests: settings, a temporary folder, the cipher fake beside the
// library, the USB-key driver fake under a project name with its key pair, and readers of a list
// made with pugixml and OpenSSL (not with the library's own XML or Base64 code).
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "certs/keyfixtures.h"
#include "oldapi/globalparam.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace servicestest {

inline std::string B64Encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

inline std::string B64Decode(const std::string& text) {
    if (text.empty()) return {};
    std::string out(3 * ((text.size() + 3) / 4), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

inline std::string Sha1(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(md), len);
}

inline std::string Hex(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02X", c);
        hex += two;
    }
    return hex;
}

inline std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// One entry of a list: its elements in order (name, text).
using Entry = std::vector<std::pair<std::string, std::string>>;

// The entries of a list text ("files" of Base64 "file" elements); `ok` false when the text is not
// such a list or an entry is not a "HashParams" document.
inline std::vector<Entry> Entries(const std::string& list, bool* ok = nullptr) {
    std::vector<Entry> entries;
    pugi::xml_document doc;
    bool good = doc.load_string(list.c_str()) && doc.child("files");
    for (pugi::xml_node file : doc.child("files").children("file")) {
        pugi::xml_document entry;
        const std::string text = B64Decode(file.text().get());
        if (!entry.load_string(text.c_str()) || !entry.child("HashParams")) {
            good = false;
            entries.push_back({});
            continue;
        }
        Entry e;
        for (pugi::xml_node n : entry.child("HashParams").children()) e.emplace_back(n.name(), n.text().get());
        entries.push_back(e);
    }
    if (ok) *ok = good;
    return entries;
}

// A list text made by the test from entries.
inline std::string MakeList(const std::vector<Entry>& entries) {
    std::string list = "<files>\r\n";
    for (const Entry& e : entries) {
        std::string doc = "<HashParams>\r\n";
        for (const auto& [name, text] : e) doc += "<" + name + ">" + text + "</" + name + ">\r\n";
        doc += "</HashParams>\r\n";
        list += "<file>" + B64Encode(doc) + "</file>\r\n";
    }
    return list + "</files>\r\n";
}

struct ProjectNameReset {
    ~ProjectNameReset() { VN_SetRYProjectName_Quillora(nullptr); }
};

// The environment; the driver's key is RSA or SM2 as asked.
struct ServicesEnv {
    qltest::TestFolder dir;
    qltest::ScopedEnv tmp{"TMPDIR", dir.Path()};
    qltest::ScopedEnv cipherDir{"QL_FAKE_ZUVERUVIVO_DIR", dir / "cipher"};
    certtest::DriverFixture driver{dir.Path(), "ListProject"};
    qltest::ScopedSettings settings{dir.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"SystemFolder", driver.SystemFolder()},
                                     {"LogFile", dir / "quillora.log"}}};
    ProjectNameReset reset;
    certtest::KeyPair keys;

    explicit ServicesEnv(bool sm2 = false) {
        // The cipher library is looked for beside this library only: the fakes' folder.
        std::snprintf(ql::OldApi().modulePath, sizeof ql::OldApi().modulePath, "%slibQuillora.so", qltest::OutDir().c_str());
        qltest::RunCommand("mkdir -p '" + (dir / "cipher") + "'");
        VN_SetRYProjectName_Quillora("ListProject");
        keys = sm2 ? certtest::MakeSm2KeyPair(dir.Path(), "signer", "List Signer")
                   : certtest::MakeRsaKeyPair(dir.Path(), "signer", "List Signer");
        driver.Set("key", keys.keyPath);
        driver.Set("cert", keys.certPath);
    }
    // A document of `size` bytes of `fill`.
    std::string Document(const std::string& name, size_t size, char fill) {
        std::string path = dir / name;
        std::string bytes(size, fill);
        for (size_t i = 0; i < size; i += 97) bytes[i] = static_cast<char>(i & 0x7F);
        qltest::WriteFile(path, bytes);
        return path;
    }
    std::string CertBase64() const { return B64Encode(qltest::ReadFile(keys.derPath)); }
    void CipherControl(const std::string& file, const std::string& text) { qltest::WriteFile(dir / "cipher/" + file, text); }
};

}  // namespace servicestest
