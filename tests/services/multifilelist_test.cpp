// The multi-file signing list: adding documents (modes, duplicates, the cipher library's buffer
// sizes and a missing entry), combining signatures through the USB-key driver fake, and finding a
// document's signature by its digest. Lists are read back with pugixml and OpenSSL.
#include "services/multifilelist.h"

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cctype>

#include "services_env.h"

using namespace servicestest;

namespace {

// Googletest builds a new fixture for each test, so control files, call logs and documents do not
// carry over between tests. Cases looping inside one test do share them and have to clean up after
// themselves.
class MultiFileList : public ::testing::Test {
protected:
    // Declared first because members are initialised in declaration order: the documents are
    // created through env, and the byte strings are then read back from the paths. Moving a line
    // up would use a member that is not built yet.
    ServicesEnv env;
    std::string docA = env.Document("a.pdf", 3000, 'a');
    std::string docB = env.Document("b.pdf", 2000, 'b');
    std::string bytesA = qltest::ReadFile(docA);
    std::string bytesB = qltest::ReadFile(docB);
};

// Every case runs on its own copy of the starting list. A zero code is checked by parsing the list
// and comparing its entries; any other code requires the text to be byte for byte what went in, so
// the entries column is not read for those cases.
TEST_F(MultiFileList, AddingDocumentsInEachModeAndItsFailures) {
    const std::string other = "<other>\r\n</other>\r\n";
    struct Case {
        const char* name;
        std::string list;
        // In mode 0 the length is ignored: the first case passes 7 and still expects filelen 3000.
        // Modes 1 and 2 hash that many leading bytes and record the number as filelen.
        int mode, length;
        std::string path;
        std::string hide;       // entries of the cipher fake that dlsym does not find
        std::string maxBuffer;  // the largest working buffer the cipher fake accepts
        int rc;
        std::vector<Entry> entries;  // what the list holds afterwards (on a failure: unchanged)
    };
    const Entry entryA0 = {{"hashvalue", B64Encode(Sha1(bytesA))}, {"filelen", "3000"}};
    const Entry entryA1 = {{"hashvalue", B64Encode(Sha1(bytesA.substr(0, 100)))}, {"filelen", "100"}};
    // Mode 2 hashes twice: the first 500 bytes give a 20-byte raw digest, and the SHA-1 of those
    // 20 bytes, not of their hexadecimal or Base64 text, is what the list holds.
    const Entry entryB2 = {{"hashvalue", B64Encode(Sha1(Sha1(bytesB.substr(0, 500))))}, {"filelen", "500"}};
    const Case cases[] = {
        {"an empty list, mode 0: the whole file, measured", "", 0, 7, docA, "", "", 0, {entryA0}},
        {"a text that is not XML starts afresh", "not xml", 0, 0, docA, "", "", 0, {entryA0}},
        {"mode 1: the given length", "", 1, 100, docA, "", "", 0, {entryA1}},
        {"mode 2: the SHA-1 of the digest", MakeList({entryA0}), 2, 500, docB, "", "", 0, {entryA0, entryB2}},
        {"the same document again is listed once", MakeList({entryA0}), 0, 0, docA, "", "", 0, {entryA0}},
        {"mode 2 again: earlier entries stay, no duplicate", MakeList({entryA0, entryB2}), 2, 500, docB, "", "", 0,
         {entryA0, entryB2}},
        {"only the 1 MiB buffer works", "", 1, 100, docA, "", "1048576", 0, {entryA1}},
        {"no buffer size works", MakeList({entryA0}), 1, 100, docB, "", "1000", 2, {entryA0}},
        {"the digest entry is missing", MakeList({entryA0}), 1, 100, docB, "CalcHash_SHA1_D", "", 2, {entryA0}},
        {"mode 0, no file to measure", MakeList({entryA0}), 0, 0, env.dir / "missing.pdf", "", "", 5, {entryA0}},
        {"mode 1, no file to open", MakeList({entryA0}), 1, 10, env.dir / "missing.pdf", "", "", 1, {entryA0}},
        {"a list whose root is not files", other, 0, 0, docA, "", "", 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScopedEnv hide("QL_FAKE_ZUVERUVIVO_HIDE", c.hide);
        // The control file outlives a case, so it is removed before the next one. Otherwise the
        // limit of 1000 set for "no buffer size works" would still hold for the cases after it,
        // and "mode 1, no file to open" could fail for the wrong reason.
        std::remove((env.dir / "cipher/CalcHash_SHA1_D.maxbuffer").c_str());
        if (!c.maxBuffer.empty()) env.CipherControl("CalcHash_SHA1_D.maxbuffer", c.maxBuffer);
        // The call edits its argument in place, so it gets a copy and c.list stays available for
        // the unchanged check.
        std::string list = c.list;
        EXPECT_EQ(ql::AddCurFileInfoToList(list, c.mode, c.length, c.path), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(list, c.list);
            continue;
        }
        bool ok = false;
        EXPECT_EQ(Entries(list, &ok), c.entries);
        EXPECT_TRUE(ok) << list;
    }
}

// A limit of 1048576 makes the first three sizes fail, which forces the whole descending sequence:
// 100, 50, 10 and 1 times 1048576. The log has one line per attempt, the buffer size followed by
// the data length, so it also shows that the length stays 100 throughout.
TEST_F(MultiFileList, TheCipherLibraryIsAskedWithTheFourBufferSizesInTurn) {
    env.CipherControl("CalcHash_SHA1_D.maxbuffer", "1048576");
    std::string list;
    ASSERT_EQ(ql::AddCurFileInfoToList(list, 1, 100, docA), 0);
    EXPECT_EQ(qltest::ReadFile(env.dir / "cipher/CalcHash_SHA1_D.calls"),
              "104857600 100\n52428800 100\n10485760 100\n1048576 100\n");
}

// The service's answer for a list: each entry gains the "signdata" the test gives it.
std::string WithSignData(const std::vector<Entry>& entries, const std::vector<std::string>& signData) {
    std::vector<Entry> signedEntries = entries;
    // Texts are paired with entries by position and the shorter vector ends the loop. To leave an
    // entry in the middle unsigned, pass an empty text for it, which adds no signdata and keeps
    // the later pairs aligned.
    for (size_t i = 0; i < entries.size() && i < signData.size(); ++i) {
        if (!signData[i].empty()) signedEntries[i].emplace_back("signdata", signData[i]);
    }
    return MakeList(signedEntries);
}

// The list mixes two signed entries, one without signdata and one whose content is no entry at
// all. Combining has to succeed despite the last two, replace signdata in the signed ones and keep
// the order of all four.
TEST_F(MultiFileList, CombiningWritesASignatureInformationDocumentPerSignedEntry) {
    const Entry a = {{"hashvalue", B64Encode(Sha1(bytesA))}, {"filelen", "3000"}};
    const Entry b = {{"hashvalue", B64Encode(Sha1(bytesB))}, {"filelen", "2000"}};
    // These are 256 repeated bytes rather than real signatures, so the test also relies on the
    // combining step not verifying them.
    const std::string sigA = B64Encode(std::string(256, '\x11')), sigB = B64Encode(std::string(256, '\x22'));
    std::string list = WithSignData({a, b, {{"hashvalue", "AAAA"}}}, {sigA, sigB, ""});
    // Inserting before the last closing tag puts this element at index 3, where the checks below
    // look for it.
    list.insert(list.rfind("</files>"), "<file>bm90IGFuIGVudHJ5</file>\r\n");  // "not an entry"
    const std::string cert = env.CertBase64();
    ASSERT_EQ(ql::MultiFileCombinSignature(list, cert), 0);

    std::vector<Entry> entries = Entries(list);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2], (Entry{{"hashvalue", "AAAA"}}));  // no signdata: skipped
    EXPECT_TRUE(entries[3].empty());                         // not an entry: skipped, kept
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Still three fields: the combined document takes the place of the raw signature instead
        // of being added beside it.
        ASSERT_EQ(entries[i].size(), 3u);
        EXPECT_EQ(entries[i][0], (i == 0 ? a : b)[0]);
        EXPECT_EQ(entries[i][1], (i == 0 ? a : b)[1]);
        ASSERT_EQ(entries[i][2].first, "signdata");
        const std::string hex = entries[i][2].second;
        EXPECT_EQ(hex, Hex(Unhex(hex)));  // upper-case hexadecimal, nothing else
        pugi::xml_document info;
        ASSERT_TRUE(info.load_string(Unhex(hex).c_str()));
        pugi::xml_node root = info.child("signinfo");
        EXPECT_EQ(std::string(root.first_child().name()), "signdata");
        EXPECT_EQ(std::string(root.child("certdata").text().get()), cert);
        // The driver's combined container: a SignedData holding the certificate.
        const std::string der = B64Decode(root.child("signdata").text().get());
        // d2i_PKCS7 advances the pointer it is given, so it works on a separate variable, and der
        // must stay alive while it is parsed.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(p7, nullptr);
        EXPECT_TRUE(PKCS7_type_is_signed(p7));
        ASSERT_EQ(sk_X509_num(p7->d.sign->cert), 1);
        PKCS7_free(p7);
    }
    EXPECT_NE(env.driver.Calls().find("VNCombinSignature 0"), std::string::npos);
}

// Code 1 stands for text that does not parse, 2 for a missing files element and 3 for an entry
// that could not be combined. In all of them the caller's list must come back untouched.
TEST_F(MultiFileList, CombiningFailuresLeaveTheListUnchanged) {
    const Entry a = {{"hashvalue", B64Encode(Sha1(bytesA))}, {"filelen", "3000"}};
    const std::string signedList = WithSignData({a}, {B64Encode("raw signature")});
    struct Case {
        const char* name;
        std::string list;
        std::string controlName, controlValue;  // of the driver fake
        int rc;
    };
    const Case cases[] = {
        {"the driver's entry is missing", signedList, "hide", "VNCombinSignature", 3},
        {"the driver fails", signedList, "combine", "2020", 3},
        {"the signature decodes to nothing", WithSignData({a}, {"===="}), "", "", 3},
        {"not XML", "<files><file>", "", "", 1},
        {"no files element", "<list>\r\n</list>\r\n", "", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.controlName.empty()) env.driver.Set(c.controlName, c.controlValue);
        std::string list = c.list;
        EXPECT_EQ(ql::MultiFileCombinSignature(list, env.CertBase64()), c.rc);
        EXPECT_EQ(list, c.list);
        // The control must go before the next case. The case after the forced 2020 answer also
        // expects 3, so a leftover control would let it pass without its undecodable signature
        // ever being the cause.
        if (!c.controlName.empty()) env.driver.Erase(c.controlName);
    }
}

// The stored hash value is compared, as upper-case hexadecimal, with the start of the key. A SHA-1
// digest is 20 bytes, hence 40 digits: a key of 42 digits still matches, one of 38 does not.
TEST_F(MultiFileList, ASignatureIsFoundByTheStartOfItsKeyOnly) {
    const std::string digest = Sha1(bytesA);
    const Entry noSign = {{"hashvalue", B64Encode(digest)}, {"filelen", "3000"}};
    const Entry withSign = {{"hashvalue", B64Encode(digest)}, {"filelen", "3000"}, {"signdata", "SIG-A"}};
    // An empty hash value is a prefix of every key, so a plain prefix comparison would hand out
    // this entry's signature for any document. The lookup has to pass over it, even when the key
    // is empty too.
    const Entry emptyHash = {{"hashvalue", ""}, {"filelen", "1"}, {"signdata", "SOMEONE-ELSES"}};
    const Entry other = {{"hashvalue", B64Encode(Sha1(bytesB))}, {"filelen", "2000"}, {"signdata", "SIG-B"}};
    const std::string key = Hex(digest);
    std::string lowerKey = key;
    for (char& ch : lowerKey) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Guards the lower-case case: a digest without the digits A to F would look the same in both
    // spellings, and the case would then test nothing.
    ASSERT_NE(lowerKey, key);
    struct Case {
        const char* name;
        std::string listBase64;
        std::string key;
        int rc;
        std::string found;
    };
    const Case cases[] = {
        {"the exact digest", B64Encode(MakeList({other, withSign})), key, 0, "SIG-A"},
        {"a longer key whose first 40 digits match", B64Encode(MakeList({withSign})), key + "00", 0, "SIG-A"},
        {"a shorter key", B64Encode(MakeList({withSign})), key.substr(0, 38), 3, ""},
        {"lower-case digits", B64Encode(MakeList({withSign})), lowerKey, 3, ""},
        {"a match without signdata, then one with it", B64Encode(MakeList({noSign, withSign})), key, 0, "SIG-A"},
        {"a match without signdata only", B64Encode(MakeList({noSign, other})), key, 3, ""},
        {"an empty hash value matches no key", B64Encode(MakeList({emptyHash})), key, 3, ""},
        {"an empty hash value and an empty key", B64Encode(MakeList({emptyHash})), "", 3, ""},
        {"not XML", B64Encode("<files>"), key, 1, ""},
        {"no files element", B64Encode("<list/>"), key, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recognisable starting value shows that a failed lookup leaves the output alone rather
        // than clearing it.
        std::string found = "untouched";
        EXPECT_EQ(ql::GetFileSignData(c.listBase64, c.key, found), c.rc);
        EXPECT_EQ(found, c.rc == 0 ? c.found : "untouched");
    }
}

// Both entries record filelen 1000, so the hash value alone tells them apart. The documents are
// 3000 and 2000 bytes long, so the prefix fits in both.
TEST_F(MultiFileList, TwoModeTwoDocumentsEachFindTheirOwnSignature) {
    std::string list;
    ASSERT_EQ(ql::AddCurFileInfoToList(list, 2, 1000, docA), 0);
    ASSERT_EQ(ql::AddCurFileInfoToList(list, 2, 1000, docB), 0);
    ASSERT_EQ(ql::AddCurFileInfoToList(list, 2, 1000, docA), 0);  // listed already
    std::vector<Entry> entries = Entries(list);
    ASSERT_EQ(entries.size(), 2u);
    // The texts follow the order of adding, a.pdf then b.pdf; the repeated third call must not
    // have changed it.
    const std::string signedList = WithSignData(entries, {"SIG-A", "SIG-B"});
    const std::pair<std::string, std::string> documents[] = {{bytesA, "SIG-A"}, {bytesB, "SIG-B"}};
    for (const auto& [bytes, signature] : documents) {
        std::string found;
        // The key has to be built as mode 2 builds the stored value, from the SHA-1 of the
        // prefix's raw digest. A single SHA-1 of the prefix would match neither entry.
        EXPECT_EQ(ql::GetFileSignData(B64Encode(signedList), Hex(Sha1(Sha1(bytes.substr(0, 1000)))), found), 0);
        EXPECT_EQ(found, signature);
    }
}

}  // namespace
