// Key containers of a provider (a CSP): PKCS#11 modules through libp11.
#include <cstring>
#include <sstream>

#include <libp11.h>

#include "port/crypto.h"
#include "port/crypto_keysource.h"
#include "port/settings.h"

namespace ql::port {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// "Pkcs11Providers": "<provider name>=<module path>" entries separated by ";" or line ends.
std::string ModuleForProvider(const std::string& provider) {
    std::string table = Setting("Pkcs11Providers");
    std::string entry;
    std::istringstream in(table);
    while (std::getline(in, entry)) {
        std::istringstream parts(entry);
        std::string item;
        while (std::getline(parts, item, ';')) {
            size_t eq = item.find('=');
            if (eq == std::string::npos) continue;
            if (Trim(item.substr(0, eq)) == provider) return Trim(item.substr(eq + 1));
        }
    }
    return {};
}

std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

bool Unhex(const std::string& text, std::vector<unsigned char>& out) {
    out.clear();
    std::string t = Trim(text);
    if (t.empty() || t.size() % 2) return false;
    for (size_t i = 0; i < t.size(); i += 2) {
        char buf[3] = {t[i], t[i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(buf, &end, 16);
        if (*end) return false;
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

// One loaded module and its slots; unloaded when the last user lets go.
struct Pkcs11Module {
    PKCS11_CTX* ctx = nullptr;
    PKCS11_SLOT* slots = nullptr;
    unsigned int count = 0;

    ~Pkcs11Module() {
        if (slots) PKCS11_release_all_slots(ctx, slots, count);
        if (ctx) {
            PKCS11_CTX_unload(ctx);
            PKCS11_CTX_free(ctx);
        }
    }

    static std::shared_ptr<Pkcs11Module> Load(const std::string& path) {
        if (path.empty()) return nullptr;
        InitCrypto();
        auto m = std::make_shared<Pkcs11Module>();
        m->ctx = PKCS11_CTX_new();
        if (!m->ctx) return nullptr;
        if (PKCS11_CTX_load(m->ctx, path.c_str()) != 0) {
            PKCS11_CTX_free(m->ctx);
            m->ctx = nullptr;
            return nullptr;
        }
        if (PKCS11_enumerate_slots(m->ctx, &m->slots, &m->count) != 0) return nullptr;
        return m;
    }

    PKCS11_SLOT* FindToken(const std::string& label) {
        for (unsigned int i = 0; i < count; ++i) {
            PKCS11_SLOT* s = &slots[i];
            if (!s->token || !s->token->initialized) continue;
            if (label.empty() || (s->token->label && Trim(s->token->label) == label)) return s;
        }
        return nullptr;
    }
};

class Pkcs11KeySource : public KeySource {
public:
    Pkcs11KeySource(std::string provider, std::string token, std::vector<unsigned char> id,
                    std::shared_ptr<Pkcs11Module> module = nullptr)
        : module_(std::move(module)), provider_(std::move(provider)), token_(std::move(token)), id_(std::move(id)) {}
    ~Pkcs11KeySource() override { EVP_PKEY_free(key_); }

    bool Acquire() override {
        if (!module_) module_ = Pkcs11Module::Load(ModuleForProvider(provider_));
        if (!module_) return false;
        if (!slot_) slot_ = module_->FindToken(token_);
        return slot_ != nullptr;
    }

    bool SetPin(const std::string& pin) override {
        if (!Acquire()) return false;
        PKCS11_open_session(slot_, 0);
        if (PKCS11_login(slot_, 0, pin.c_str()) != 0) return false;
        if (!key_) FindKey();
        return true;
    }

    EVP_PKEY* Key() override {
        if (!key_ && slot_) {
            int loggedIn = 0;
            if (PKCS11_is_logged_in(slot_, 0, &loggedIn) == 0 && loggedIn) FindKey();
        }
        return key_;
    }

private:
    void FindKey() {
        PKCS11_KEY* keys = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_keys(slot_->token, &keys, &n) != 0) return;
        for (unsigned int i = 0; i < n; ++i) {
            if (keys[i].id_len == id_.size() && std::memcmp(keys[i].id, id_.data(), id_.size()) == 0) {
                key_ = PKCS11_get_private_key(&keys[i]);
                return;
            }
        }
    }

    std::shared_ptr<Pkcs11Module> module_;  // outlives the key it made
    std::string provider_;
    std::string token_;
    std::vector<unsigned char> id_;
    PKCS11_SLOT* slot_ = nullptr;
    EVP_PKEY* key_ = nullptr;
};

}  // namespace

std::shared_ptr<KeySource> MakePkcs11KeySource(const std::string& referenceText) {
    std::string provider, token, idText;
    std::istringstream in(referenceText);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (key == "provider") provider = value;
        else if (key == "token") token = value;
        else if (key == "id") idText = value;
    }
    std::vector<unsigned char> id;
    if (provider.empty() || !Unhex(idText, id)) return nullptr;
    return std::make_shared<Pkcs11KeySource>(provider, token, id);
}

struct KeyProvider::Impl {
    std::string provider;
    std::shared_ptr<Pkcs11Module> module;
};

std::shared_ptr<KeyProvider> KeyProvider::Open(const std::string& providerName) {
    auto module = Pkcs11Module::Load(ModuleForProvider(providerName));
    if (!module) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->provider = providerName;
    impl->module = module;
    return std::shared_ptr<KeyProvider>(new KeyProvider(impl));
}

KeyProvider::~KeyProvider() = default;

std::vector<std::string> KeyProvider::Containers() {
    std::vector<std::string> names;
    Pkcs11Module& m = *impl_->module;
    for (unsigned int i = 0; i < m.count; ++i) {
        PKCS11_SLOT* s = &m.slots[i];
        if (!s->token || !s->token->initialized) continue;
        PKCS11_open_session(s, 0);
        PKCS11_CERT* certs = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_certs(s->token, &certs, &n) != 0) continue;
        for (unsigned int k = 0; k < n; ++k)
            names.push_back(Trim(s->token->label ? s->token->label : "") + "/" + Hex(certs[k].id, certs[k].id_len));
    }
    return names;
}

CertContextPtr KeyProvider::ContainerCertificate(const std::string& container) {
    size_t slash = container.rfind('/');
    if (slash == std::string::npos) return nullptr;
    std::string label = container.substr(0, slash);
    std::vector<unsigned char> id;
    if (!Unhex(container.substr(slash + 1), id)) return nullptr;
    PKCS11_SLOT* slot = impl_->module->FindToken(label);
    if (!slot) return nullptr;
    PKCS11_open_session(slot, 0);
    PKCS11_CERT* certs = nullptr;
    unsigned int n = 0;
    if (PKCS11_enumerate_certs(slot->token, &certs, &n) != 0) return nullptr;
    for (unsigned int k = 0; k < n; ++k) {
        if (certs[k].id_len != id.size() || std::memcmp(certs[k].id, id.data(), id.size()) != 0) continue;
        if (!certs[k].x509) return nullptr;
        auto cert = std::make_shared<CertContext>(X509_dup(certs[k].x509));
        cert->AttachKeySource(std::make_shared<Pkcs11KeySource>(impl_->provider, label, id, impl_->module));
        return cert;
    }
    return nullptr;
}

}  // namespace ql::port
