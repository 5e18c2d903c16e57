// The multi-file signing list: adding a document, combining the service's signatures with the
// certificate, looking a document's signature up, and the process's last list.
#include "services/multifilelist.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/log.h"
#include "foundation/signinfo.h"
#include "bindings/cipherlib.h"
#include "crypto/digests.h"
#include "bindings/ordvanedriver.h"
#include "oldapi/projectname.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/markup.h"

namespace ql {

// Leaves the position inside "files", so that the callers' loops over "file" walk its children.
// The codes 1 (not parsed) and 2 (no "files") are passed on by the callers.
int OpenMultiFileList(port::Markup& doc, const std::string& text) {
    if (!doc.SetDoc(text)) return 1;
    if (!doc.FindElement("files") || !doc.IntoElement()) return 2;
    return 0;
}

bool LoadMultiFileEntry(port::Markup& entry, const std::string& fileText) {
    // Each "file" element holds the Base64 of a small XML document of its own, rooted at
    // "HashParams".
    return entry.SetDoc(Base64DecodeString(fileText)) && entry.FindElement("HashParams");
}

std::optional<std::string> MultiFileEntryValue(port::Markup& entry, const char* name) {
    // Starting from the top each time lets values be asked for in any order. An element that is
    // present but empty gives an empty string, a missing one nullopt.
    entry.ResetPos();
    if (!entry.FindElement("HashParams") || !entry.FindChildElement(name)) return std::nullopt;
    return entry.ChildText();
}

namespace {

bool CanOpen(const std::string& path) {
    port::File f;
    return f.Open(path, port::File::Mode::Read);
}

std::mutex g_lastListMutex;
// Guarded by the mutex above; the optional keeps "nothing stored yet" apart from a stored empty
// text.
std::optional<std::string> g_lastList;  // Base64 of the last combined list

}  // namespace

int AddCurFileInfoToList(std::string& list, int mode, int length, const std::string& path) {
    LogHookProc log = GetLogHook();
    log("AddCurFileInfoToList...1:%d:%d:%u", mode, length, port::TickCount());
    port::Markup doc;
    // Text that does not parse starts a new list, while a document that parses but has another
    // root is refused below with 4.
    if (!doc.SetDoc(list)) doc.AddElement("files");
    doc.ResetPos();
    if (!doc.FindElement("files") || !doc.IntoElement()) {
        log("AddCurFileInfoToList...3:no files element");
        return 4;
    }
    // Mode 0 measures the file; the other modes hash and record the length given by the caller.
    if (mode == 0) {
        port::File f;
        if (!f.Open(path, port::File::Mode::Read)) {
            log("AddCurFileInfoToList...4:the file cannot be opened");
            return 5;
        }
        length = static_cast<int>(static_cast<uint32_t>(f.Size()));  // the low 32 bits, as measured
    }
    CCipherLibHelper cipher;
    // Tried before hashing so that an unopenable file answers 1 and a failed digest 2. In mode 0
    // such a file has normally been answered with 5 above.
    if (!CanOpen(path)) {
        log("AddCurFileInfoToList...6:the file cannot be opened");
        return 1;
    }
    unsigned char digest[20];
    int rc = CalcFileSha1WithCipherLib(cipher, path, length, digest);
    if (rc != 0) {
        log("AddCurFileInfoToList...7:no digest %d", rc);
        return 2;
    }
    // Mode 2 lists the SHA-1 of the digest, taken once here: an entry keeps the value it was
    // added with, so it goes on matching its document.
    std::string hashValue;
    if (mode == 2) {
        unsigned char twice[20];
        unsigned twiceLength = 0;
        if (CalcSHA1Digest(digest, sizeof digest, twice, &twiceLength) != 0) return 2;
        hashValue = Base64Encode(twice, twiceLength);
    } else {
        // The 20 bytes of a SHA-1 become 28 Base64 characters, and the duplicate search compares
        // this text.
        hashValue = Base64Encode(digest, sizeof digest);
    }

    // Entries that cannot be read are passed over. A document already listed is a success and
    // leaves the list as it was; otherwise the loop ends behind the last entry, where the new one
    // is added.
    while (doc.FindElement("file")) {
        port::Markup entry;
        if (!LoadMultiFileEntry(entry, doc.Text())) continue;
        std::optional<std::string> listed = MultiFileEntryValue(entry, "hashvalue");
        if (listed && *listed == hashValue) {
            log("AddCurFileInfoToList...9:already listed");
            return 0;
        }
    }
    port::Markup entry;
    entry.AddElement("HashParams");
    entry.AddChildElement("hashvalue", hashValue);
    entry.AddChildElement("filelen", std::to_string(length));
    doc.AddElement("file", Base64EncodeString(entry.Doc()));  // after the last "file"
    // The caller's list changes only here, so every earlier return leaves it untouched.
    list = doc.Doc();
    log("AddCurFileInfoToList...12:%u", port::TickCount());
    return 0;
}

// Replaces each entry's "signdata", the service's Base64 signature, with the hex of a sign-info
// document that holds the combined signature and the certificate. The field changes its encoding
// on the way, so a list must go through here only once.
int MultiFileCombinSignature(std::string& list, const std::string& certificate) {
    LogHookProc log = GetLogHook();
    port::Markup doc;
    int rc = OpenMultiFileList(doc, list);
    if (rc != 0) {
        log("MultiFileCombinSignature...1:list not read %d", rc);
        return rc;
    }
    const std::string certDer = Base64DecodeString(certificate);
    // One driver and one decoded certificate serve all entries of the list.
    COrdvaneDriverHelper driver(ProjectName().c_str());
    int combined = 0;
    while (doc.FindElement("file")) {
        port::Markup entry;
        if (!LoadMultiFileEntry(entry, doc.Text())) continue;
        std::optional<std::string> signData = MultiFileEntryValue(entry, "signdata");
        // An entry not yet signed stays as it is and is not counted; a list without signatures
        // still answers 0.
        if (!signData) continue;
        const std::string signature = Base64DecodeString(*signData);
        std::vector<unsigned char> out;
        rc = driver.CombineSignature(certDer, signature, out);
        if (rc != 0) {
            // An uncombined list must not pass for a combined one: the caller's text stays.
            log("MultiFileCombinSignature...5:entry %d not combined %d", combined + 1, rc);
            return 3;
        }
        const std::string info = BuildSignInfoDocument(Base64Encode(out.data(), out.size()),
                                                       certificate);
        // SetText acts on the current element, so the position has to be moved onto "signdata"
        // itself. The steps are not checked because the lookup above has just found both elements.
        entry.ResetPos();
        entry.FindElement("HashParams");
        entry.IntoElement();
        entry.FindElement("signdata");
        // Two upper-case digits per byte, so a leading "<" is stored as "3C".
        entry.SetText(HexUpper(info.data(), info.size()));
        // The outer position still rests on this "file", so the changed entry goes back into its
        // own place.
        doc.SetText(Base64EncodeString(entry.Doc()));
        ++combined;
    }
    list = doc.Doc();
    log("MultiFileCombinSignature...8:%d combined:%u", combined, port::TickCount());
    return 0;
}

// Finds the entry whose digest, in hex, begins the key, and hands out its "signdata" as stored.
// The list comes in as Base64, unlike the plain text the two functions above take.
int GetFileSignData(const std::string& listBase64, const std::string& key, std::string& signData) {
    LogHookProc log = GetLogHook();
    port::Markup doc;
    int rc = OpenMultiFileList(doc, Base64DecodeString(listBase64));
    if (rc != 0) {
        log("GetFileSignData...1:list not read %d", rc);
        return rc;
    }
    while (doc.FindElement("file")) {
        port::Markup entry;
        if (!LoadMultiFileEntry(entry, doc.Text())) continue;
        std::optional<std::string> hashValue = MultiFileEntryValue(entry, "hashvalue");
        if (!hashValue) continue;
        const std::string digest = Base64DecodeString(*hashValue);
        if (digest.empty()) continue;  // an empty hash value would match every key
        const std::string hex = HexUpper(digest.data(), digest.size());
        // A 20-byte digest makes 40 characters; the key may be longer and its rest is ignored, but
        // a shorter or lower-case key does not match.
        if (key.size() < hex.size() || key.compare(0, hex.size(), hex) != 0) continue;
        std::optional<std::string> found = MultiFileEntryValue(entry, "signdata");
        if (found) {
            signData = *found;
            return 0;
        }
        // The search goes on, since a later entry with the same digest may be signed.
        log("GetFileSignData...3:the entry has no signdata");
    }
    // Distinct from 1 and 2, which mean that the list itself could not be read.
    return 3;
}

void StoreLastMultiFileList(const std::string& listBase64) {
    std::lock_guard<std::mutex> lock(g_lastListMutex);
    g_lastList = listBase64;
}

bool LastMultiFileList(std::string& listBase64) {
    std::lock_guard<std::mutex> lock(g_lastListMutex);
    if (!g_lastList) return false;
    // Copied while the lock is held, so the caller's text is unaffected by a later store.
    listBase64 = *g_lastList;
    return true;
}

int GetMultiFileSignatureInfo(char* pBuffer, int* pnLength) {
    std::string text;  // one snapshot: the length and the bytes come from the same store
    if (!pnLength || !LastMultiFileList(text)) {
        GetLogHook()("VN_SignPDF_New_GetMultiFileSignatureInfo...1:%s", pnLength ? "no list stored" : "no length");
        return 1;
    }
    // A null buffer asks for the length alone. The bytes are copied without a terminating zero,
    // and the length does not count one.
    if (pBuffer) std::memcpy(pBuffer, text.data(), text.size());
    *pnLength = static_cast<int>(text.size());
    return 0;
}

}  // namespace ql
