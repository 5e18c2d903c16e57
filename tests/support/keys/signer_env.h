// A signer's world for one test: its own folder, settings, temporary folder, prepared file,
// option document and parameter block, and the reading of the content file it writes.
#pragma once

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/keys/fixtures.h"
#include "signers/signoptions.h"
#include "signers/signrequest.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace keystest {

// The option document's root children in document order.
class ListOptions : public ql::SignOptionsReader {
public:
    ListOptions(std::initializer_list<std::pair<std::string, std::string>> children = {}) : children_(children) {}
    void ResetPos() override { pos_ = 0; }
    bool FindRootChild(std::string_view name, std::string& text) override {
        for (size_t i = pos_; i < children_.size(); ++i) {
            if (children_[i].first == name) {
                text = children_[i].second;
                pos_ = i + 1;
                return true;
            }
        }
        text.clear();
        return false;
    }

private:
    std::vector<std::pair<std::string, std::string>> children_;
    size_t pos_ = 0;
};

struct SignerEnv {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings;
    qltest::ScopedEnv tmp;
    SignPDFParamEx param;
    std::string prepared;
    std::string preparedBytes;
    std::string content;

    SignerEnv()
        : settings(dir.Path(), {{"SiblingFolder", qltest::OutDir()}, {"CertStoreFolder", dir / "MY"}}),
          tmp("TMPDIR", dir.Path()) {
        std::memset(&param, 0, sizeof param);
        prepared = dir / "prepared.pdf";
        preparedBytes = "%PDF-1.4\r\n";
        for (int i = 0; preparedBytes.size() < 3000; ++i) preparedBytes += "object " + std::to_string(i) + "\r\n";
        qltest::WriteFile(prepared, preparedBytes);
        content = dir / "content.txt";
    }

    // The signing request an export would build from `param` as it stands (no PIN, no data
    // length: these signers read the job's length); one per call, as the tests change `param`.
    std::unique_ptr<ql::SignRequest> Request() const { return std::make_unique<ql::SignRequest>(param, nullptr, 0); }

    std::string File(const std::string& name, const std::string& bytes) {
        qltest::WriteFile(dir / name, bytes);
        return dir / name;
    }

    // The DER container written into the content file; empty when the file is missing or not
    // exactly SignatureContents.
    std::string Container() const {
        if (!qltest::Exists(content)) return {};
        std::string text = qltest::ReadFile(content);
        if (text.size() != 12290 || text[0] != '<' || text.back() != '>') return {};
        std::string head = Unhex(text.substr(1, 8));
        if (head.size() < 4 || static_cast<unsigned char>(head[0]) != 0x30 ||
            static_cast<unsigned char>(head[1]) != 0x82)
            return {};
        size_t len = 4 + (static_cast<unsigned char>(head[2]) << 8 | static_cast<unsigned char>(head[3]));
        return Unhex(text.substr(1, 2 * len));
    }

    bool SignedWhole() const { return CmsVerifies(dir.Path(), Container(), preparedBytes); }
    bool SignedPrefix(size_t n) const { return CmsVerifies(dir.Path(), Container(), preparedBytes.substr(0, n)); }
};

}  // namespace keystest
