// Key containers of a provider (a CSP): PKCS#11 modules through libp11.
//
// A PKCS#11 module is process-wide: C_Initialize and C_Finalize act on every user of it in the
// process, so a module unloaded under one caller tears down the sessions of all others. Each
// module is therefore loaded once per process and path and kept until the process ends (a
// registry under a mutex). libp11's context and slot calls are not thread-safe on one context:
// every call on a slot (key and certificate lookups, the login, the signature itself) runs under
// that slot's lock; libp11 hands each call a session of its own from the slot's pool.
//
// The login of a token is shared by every user of the module in the process. The first PIN the
// token accepts logs it in and stays logged in; later callers are checked against a salted digest
// of that PIN (held in memory only), so a wrong PIN is still refused once the token is open.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <map>
#include <mutex>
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

// One slot of a loaded module: libp11's slot, the lock every call on it takes, and the digest of
// the PIN that logged its token in (empty while this library has not logged it in).
struct Pkcs11Slot {
    PKCS11_SLOT* slot = nullptr;
    std::mutex mutex;
    std::vector<unsigned char> pinDigest;
};

// A loaded module with the slots it reported when it was loaded. The registry keeps it until the
// process ends; key sources and providers share it.
struct Pkcs11Module {
    PKCS11_CTX* ctx = nullptr;
    PKCS11_SLOT* slots = nullptr;
    unsigned int count = 0;
    std::vector<std::unique_ptr<Pkcs11Slot>> slotStates;
    unsigned char salt[32] = {};

    Pkcs11Module() = default;
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;
    ~Pkcs11Module() {
        if (slots) PKCS11_release_all_slots(ctx, slots, count);
        if (ctx) {
            PKCS11_CTX_unload(ctx);
            PKCS11_CTX_free(ctx);
        }
    }

    // The first slot with an initialised token of that label (any label when it is empty).
    Pkcs11Slot* FindToken(const std::string& label) {
        for (auto& s : slotStates) {
            PKCS11_TOKEN* token = s->slot->token;
            if (!token || !token->initialized) continue;
            if (label.empty() || (token->label && Trim(token->label) == label)) return s.get();
        }
        return nullptr;
    }

    std::vector<unsigned char> PinDigest(const std::string& pin) const {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, salt, sizeof salt) == 1 && EVP_DigestUpdate(ctx, pin.data(), pin.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, md, &n) == 1;
        EVP_MD_CTX_free(ctx);
        std::vector<unsigned char> digest;
        if (ok) digest.assign(md, md + n);
        OPENSSL_cleanse(md, sizeof md);
        return digest;
    }

    // Under the slot's lock: logs the token in with `pin`, or checks `pin` against the PIN it was
    // logged in with. False when the token (or that check) refuses it.
    bool Login(Pkcs11Slot& s, const std::string& pin) {
        std::vector<unsigned char> digest = PinDigest(pin);
        if (digest.empty()) return false;
        if (!s.pinDigest.empty()) {
            int loggedIn = 0;
            if (PKCS11_is_logged_in(s.slot, 0, &loggedIn) == 0 && loggedIn) {
                return CRYPTO_memcmp(digest.data(), s.pinDigest.data(), digest.size()) == 0;
            }
            s.pinDigest.clear();  // the token lost its login (taken out, reset): log in again
        }
        if (PKCS11_login(s.slot, 0, pin.c_str()) != 0) return false;
        s.pinDigest = std::move(digest);
        return true;
    }
};

std::mutex g_registryMutex;
// Kept until the process ends (never destroyed, so no module is unloaded at exit under a caller).
auto* g_registry = new std::map<std::string, std::shared_ptr<Pkcs11Module>>();

// The module at `path`, loaded once for the process; null when it cannot be loaded (a later call
// tries again).
std::shared_ptr<Pkcs11Module> LoadedModule(const std::string& path) {
    if (path.empty()) return nullptr;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry->find(path);
    if (it != g_registry->end()) return it->second;
    InitCrypto();
    auto m = std::make_shared<Pkcs11Module>();
    m->ctx = PKCS11_CTX_new();
    if (!m->ctx) return nullptr;
    if (PKCS11_CTX_load(m->ctx, path.c_str()) != 0) {
        PKCS11_CTX_free(m->ctx);
        m->ctx = nullptr;
        return nullptr;
    }
    if (PKCS11_enumerate_slots(m->ctx, &m->slots, &m->count) != 0 || RAND_bytes(m->salt, sizeof m->salt) != 1) {
        return nullptr;
    }
    for (unsigned int i = 0; i < m->count; ++i) {
        m->slotStates.push_back(std::make_unique<Pkcs11Slot>());
        m->slotStates.back()->slot = &m->slots[i];
    }
    g_registry->emplace(path, m);
    return m;
}

class Pkcs11KeySource : public KeySource {
public:
    Pkcs11KeySource(std::string provider, std::string token, std::vector<unsigned char> id,
                    std::shared_ptr<Pkcs11Module> module = nullptr)
        : module_(std::move(module)), provider_(std::move(provider)), token_(std::move(token)), id_(std::move(id)) {}
    ~Pkcs11KeySource() override { EVP_PKEY_free(key_); }

    bool Acquire() override {
        if (!module_) module_ = LoadedModule(ModuleForProvider(provider_));
        if (!module_) return false;
        if (!slot_) slot_ = module_->FindToken(token_);
        return slot_ != nullptr;
    }

    bool SetPin(const std::string& pin) override {
        if (!Acquire()) return false;
        std::lock_guard<std::mutex> lock(slot_->mutex);
        if (!module_->Login(*slot_, pin)) return false;
        loggedIn_ = true;
        if (!key_) FindKey();
        return true;
    }

    EVP_PKEY* Key() override {
        if (!key_ && slot_ && loggedIn_) {
            std::lock_guard<std::mutex> lock(slot_->mutex);
            FindKey();
        }
        return key_;
    }

    bool UseKey(const std::function<bool(EVP_PKEY*)>& use) override {
        EVP_PKEY* key = Key();
        if (!key) return false;
        std::lock_guard<std::mutex> lock(slot_->mutex);
        return use(key);
    }

private:
    // Under the slot's lock: the private key object whose CKA_ID is the reference's id.
    void FindKey() {
        PKCS11_KEY* keys = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_keys(slot_->slot->token, &keys, &n) != 0) return;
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
    Pkcs11Slot* slot_ = nullptr;
    bool loggedIn_ = false;  // this source's PIN was taken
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
    std::shared_ptr<Pkcs11Module> module = LoadedModule(ModuleForProvider(providerName));
    if (!module) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->provider = providerName;
    impl->module = module;
    return std::shared_ptr<KeyProvider>(new KeyProvider(impl));
}

KeyProvider::~KeyProvider() = default;

std::vector<std::string> KeyProvider::Containers() {
    std::vector<std::string> names;
    for (auto& s : impl_->module->slotStates) {
        PKCS11_TOKEN* token = s->slot->token;
        if (!token || !token->initialized) continue;
        std::lock_guard<std::mutex> lock(s->mutex);
        PKCS11_CERT* certs = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_certs(token, &certs, &n) != 0) continue;
        for (unsigned int k = 0; k < n; ++k)
            names.push_back(Trim(token->label ? token->label : "") + "/" + Hex(certs[k].id, certs[k].id_len));
    }
    return names;
}

CertContextPtr KeyProvider::ContainerCertificate(const std::string& container) {
    size_t slash = container.rfind('/');
    if (slash == std::string::npos) return nullptr;
    std::string label = container.substr(0, slash);
    std::vector<unsigned char> id;
    if (!Unhex(container.substr(slash + 1), id)) return nullptr;
    Pkcs11Slot* slot = impl_->module->FindToken(label);
    if (!slot) return nullptr;
    X509* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        PKCS11_CERT* certs = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_certs(slot->slot->token, &certs, &n) != 0) return nullptr;
        for (unsigned int k = 0; k < n; ++k) {
            if (certs[k].id_len != id.size() || std::memcmp(certs[k].id, id.data(), id.size()) != 0) continue;
            if (certs[k].x509) found = X509_dup(certs[k].x509);
            break;
        }
    }
    if (!found) return nullptr;
    auto cert = std::make_shared<CertContext>(found);
    cert->AttachKeySource(std::make_shared<Pkcs11KeySource>(impl_->provider, label, id, impl_->module));
    return cert;
}

void ForgetPkcs11ModulesForTests() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_registry->clear();
}

}  // namespace ql::port
