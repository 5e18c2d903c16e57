// The service signing exports from a host built with g++ (they take std::string objects): the
// app-signature library's fake answers the QR request, a test phone reads the shown picture with
// zbarimg and confirms through the fake's control file. Each window of
// VN_SignPDF_New_SignPDFMessage_ByService, decoded from its hexadecimal, passes openssl cms
// -verify over the document whose hash its object names.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "quillora/Quillora.h"
#include "support/services/fake_common.h"
#include "support/services/phone.h"
#include "support/testenv.h"

namespace {

// Gives each test its own folder, temporary folder, settings and control folder for the library's
// fake. The order of the members matters: the settings and environment entries read the paths of
// "folder", "tmp" and "grx", which have to be constructed before them.
struct GrxWorld {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", folder / "quillora.log"},
                                     {"DebugOutput", folder / "debug.log"},
                                     {"QrDialogPresenter", "headless"},
                                     {"QrDialogTickMs", "20"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    // The closing slash is needed, since the control file names are appended to this string
    // directly.
    std::string grx = folder / "grx/";
    qltest::ScopedEnv grxDir{"QL_FAKE_GRXAPPSIGNATURE_DIR", grx};
    std::string scratch = folder / "window.scratch";

    GrxWorld() { qltest::RunCommand("mkdir -p '" + grx + "'"); }

    // The phone confirms the id it reads with the certificate and the reply (the dialog's texts).
    std::unique_ptr<qltest::Phone> Confirming(const std::string& cert, const std::string& reply) const {
        // A local copy lets the [=] lambda hold the string itself; naming the member there would
        // capture "this" instead.
        const std::string dir = grx;
        return std::make_unique<qltest::Phone>(qltest::LookInFolder(tmp.Path()), [=](const std::string& id) {
            qltest::WriteFile(dir + "VN_SearchQRCodeReq.out", cert);
            qltest::WriteFile(dir + "VN_SearchQRCodeReq.second", reply);
            // The file that names the id is written last, so that the certificate and the reply
            // are already in place when the confirmation appears.
            qltest::WriteFile(dir + "VN_SearchQRCodeReq." + id + ".rc", "0");
        });
    }
    // The phone lives until the call has returned, so it can confirm at any moment of the dialog.
    // "out" is passed on without being cleared, which lets a test see what happens to text it
    // already holds.
    int ByService(const std::string& reply, std::string& out) const {
        auto phone = Confirming(qltest::TestSignerCertBase64(), reply);
        return VN_SignPDF_New_SignPDFMessage_ByService("<appparams><appcompany>100</appcompany></appparams>",
                                                       scratch.c_str(), "SRC-DATA", 0, "4711", &out);
    }
    std::string Logs() const {
        std::string text;
        for (const char* name : {"quillora.log", "debug.log"}) {
            if (qltest::Exists(folder / name)) text += qltest::ReadFile(folder / name);
        }
        return text;
    }
};

// The order of the elements counts: a reply with "filelen" ahead of "org" is answered with 106, as
// a row further down checks.
std::string Object(const std::string& org, const std::string& sig, const std::string& len) {
    return "<signatureobject><org>" + org + "</org><signed>" + sig + "</signed><filelen>" + len +
           "</filelen></signatureobject>";
}

struct Params {
    std::string hash, pos, window;
};

// Splits the output at each "|", a character that Base64 never contains, and decodes every piece
// into its XML. For "QQ==|Qg==|" the start moves from 0 to 5 to 10, which equals the length, so
// nothing follows the last bar. An empty output gives an empty list.
std::vector<Params> Entries(const std::string& out) {
    std::vector<Params> entries;
    size_t start = 0;
    for (size_t bar; (bar = out.find('|', start)) != std::string::npos; start = bar + 1) {
        pugi::xml_document doc;
        const std::string text = qltest::FromBase64(out.substr(start, bar - start));
        // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_TRUE(doc.load_string(text.c_str())) << text;
        pugi::xml_node root = doc.child("SignatureParams");
        entries.push_back({root.child_value("hashvalue"), root.child_value("protectpos"), root.child_value("signatureinfo")});
    }
    EXPECT_EQ(start, out.size()) << "the output ends with \"|\"";
    return entries;
}

// The DER container of a window: the hexadecimal after "<", as long as its outer length says.
std::string ContainerOf(const std::string& window) {
    std::string der = qltest::HexToBytes(window.substr(1, 8));  // 30 82 LL LL
    // Only the two-byte length form is read; fewer than four header bytes or another form gives an
    // empty string. The casts keep bytes from 0x80 upwards from turning negative where char is
    // signed.
    if (der.size() != 4 || static_cast<unsigned char>(der[1]) != 0x82) return {};
    // The outer length leaves out its own four header bytes. With 30 82 05 DC the content has 1500
    // bytes, so the container has 1504 and fills 3008 hexadecimal characters.
    const size_t total = 4 + (static_cast<unsigned char>(der[2]) << 8 | static_cast<unsigned char>(der[3]));
    return qltest::HexToBytes(window.substr(1, 2 * total));
}

TEST(ServiceSigning, TwoObjectsGiveTwoVerifiedWindows) {
    GrxWorld w;
    // The two documents differ in length as well as content, so swapped entries would fail on both
    // the hash and the position.
    const std::vector<std::string> docs = {"first document bytes", "second document, longer bytes"};
    std::string reply = "<signatureobjects>";
    for (const std::string& doc : docs) {
        const std::string hash = qltest::Sha1HexUpper(doc);
        reply += Object(hash, qltest::SignWithTestKey(hash), std::to_string(doc.size()));
    }
    reply += "</signatureobjects>";
    // The text put in beforehand shows that the call appends to the host's string and does not
    // replace it.
    std::string out = "host:";
    ASSERT_EQ(w.ByService(reply, out), 0);
    ASSERT_EQ(out.rfind("host:", 0), 0u);
    const std::vector<Params> entries = Entries(out.substr(5));
    ASSERT_EQ(entries.size(), 2u);
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].hash, qltest::Sha1HexUpper(docs[i]));
        EXPECT_EQ(entries[i].pos, std::to_string(docs[i].size()));
        const std::string& window = entries[i].window;
        // The window is two brackets around 12288 hexadecimal digits, room for a container of 6144
        // bytes.
        ASSERT_EQ(window.size(), 12290u);
        EXPECT_EQ(window.front(), '<');
        EXPECT_EQ(window.back(), '>');
        const std::string der = ContainerOf(window);
        ASSERT_FALSE(der.empty());
        // Behind the container the window is filled with "0", so the first other character has to
        // be the closing bracket. A container of 1504 bytes is searched from position 3009 and the
        // match must be at 12289.
        EXPECT_EQ(window.find_first_not_of('0', 1 + 2 * der.size()), window.size() - 1);
        qltest::WriteFile(w.folder / "p7.der", der);
        qltest::WriteFile(w.folder / "doc", docs[i]);
        // -noverify only skips the check of the signer's certificate; the digest and the signature
        // are still verified. -binary keeps the document's bytes free of line-end conversion.
        EXPECT_EQ(qltest::RunCommand("openssl cms -verify -binary -noverify -inform DER -in '" + (w.folder / "p7.der") +
                                     "' -content '" + (w.folder / "doc") + "' -out /dev/null 2>/dev/null"),
                  0);
    }
    // The request carried both additions; the dialog searched with flag 1; nothing left behind.
    const std::string create = qltest::ReadFile(w.grx + "VN_CreateQRCodeReq.calls");
    // The fake records a line break as a backslash and an "n", hence the doubled backslash. The
    // additions must sit directly before the closing tag, and the bar ends the argument.
    EXPECT_NE(create.find("<srcdata>SRC-DATA</srcdata>\\n<filelen>4711</filelen></appparams>|"), std::string::npos)
        << create;
    const std::string search = qltest::ReadFile(w.grx + "VN_SearchQRCodeReq.calls");
    // The last three characters are the final argument of the latest search call and its line end.
    EXPECT_EQ(search.substr(search.size() - 3), "|1\n");
    EXPECT_TRUE(qltest::ListFolder(w.tmp.Path()).empty());
    EXPECT_FALSE(qltest::Exists(w.scratch));
    EXPECT_EQ(w.Logs().find("appparams"), std::string::npos);
    EXPECT_EQ(w.Logs().find("signatureobject"), std::string::npos);
}

// Containers of chosen sizes: the raw signature is padded so that the container has the size.
TEST(ServiceSigning, WindowSizesAndFailures) {
    GrxWorld w;
    const std::string hash = qltest::Sha1HexUpper("doc");
    // The signature is filler that would not verify, so these cases judge only sizes and return
    // codes.
    auto sized = [&](size_t sigLength) {
        return Object(hash, qltest::Base64Of(std::string(sigLength, '\x5A')), "3");
    };
    std::string out;
    ASSERT_EQ(w.ByService("<signatureobjects>" + sized(256) + "</signatureobjects>", out), 0);
    // The container made with a 256-byte signature is the measure from which the other sizes are
    // worked out.
    const size_t base = ContainerOf(Entries(out).at(0).window).size();
    ASSERT_GT(base, 256u);
    // Each further signature byte makes the container exactly one byte longer, because from 256
    // bytes on the DER lengths around it already take the two-byte form and do not widen. If the
    // base were 1500, a target of 4096 would need a signature of 256 + 4096 - 1500 = 2852 bytes.
    for (size_t target : {size_t{4096}, size_t{6144}}) {
        SCOPED_TRACE(target);
        std::string text;
        ASSERT_EQ(w.ByService("<signatureobjects>" + sized(256 + target - base) + "</signatureobjects>", text), 0);
        const std::string window = Entries(text).at(0).window;
        EXPECT_EQ(ContainerOf(window).size(), target);
        EXPECT_EQ(window.size(), 12290u);
        EXPECT_EQ(window.find_first_not_of('0', 1 + 2 * target), window.size() - 1);  // 4096 "0"s, or none
    }
    // 6145 bytes do not fit: 114, and the object done before stays in the output.
    std::string kept = "";
    EXPECT_EQ(w.ByService("<signatureobjects>" + sized(256) + sized(256 + 6145 - base) + "</signatureobjects>", kept),
              114);
    EXPECT_EQ(Entries(kept).size(), 1u);

    struct Row {
        const char* what;
        std::string reply;
        int rc;
    };
    // An empty list is a success without output, while another root element is an error. Every row
    // expects the string to stay empty.
    for (const Row& r : {Row{"not xml", "<signatureobjects>", 102}, Row{"no objects", "<other/>", 103},
                         Row{"empty", "<signatureobjects/>", 0},
                         Row{"no org", "<signatureobjects><signatureobject><signed>QQ==</signed></signatureobject></signatureobjects>", 104},
                         Row{"order", "<signatureobjects><signatureobject><filelen>1</filelen><org>A</org><signed>QQ==</signed>"
                                      "</signatureobject></signatureobjects>", 106}}) {
        SCOPED_TRACE(r.what);
        std::string text;
        EXPECT_EQ(w.ByService(r.reply, text), r.rc);
        EXPECT_EQ(text, "");
    }
    {  // a certificate that does not decode
        // Called directly because ByService would supply the valid test certificate. The block
        // ends the phone before the next case.
        auto phone = w.Confirming(qltest::Base64Of("not a certificate"), "<signatureobjects>" + sized(256) + "</signatureobjects>");
        std::string text;
        EXPECT_EQ(VN_SignPDF_New_SignPDFMessage_ByService("<appparams/>", w.scratch.c_str(), "S", 0, "1", &text), 113);
    }
    {  // the library's request fails: no dialog
        // The library's own code 9 does not reach the host, which gets 3. No phone is needed, as
        // the call returns before there is a picture to read.
        qltest::WriteFile(w.grx + "VN_CreateQRCodeReq.rc", "9");
        std::string text;
        EXPECT_EQ(VN_SignPDF_New_SignPDFMessage_ByService("<appparams/>", w.scratch.c_str(), "S", 0, "1", &text), 3);
        qltest::RunCommand("rm -f '" + w.grx + "VN_CreateQRCodeReq.rc'");
    }
    EXPECT_TRUE(qltest::ListFolder(w.tmp.Path()).empty());
}

// The seal-deletion flow: "qrdlgstyle" and "qrtime" reach the dialog (its log line, and a
// time-out that ends it long before the default minute), the search flag is 0.
TEST(ServiceSigning, DeleteSealPassesLayoutAndTimeOut) {
    GrxWorld w;
    {
        // The phone is confined to this block so that it is gone when the second call needs a
        // dialog that nobody confirms.
        auto phone = w.Confirming("CERT-TEXT", "SIGNATURE-TEXT");
        // The starting texts show two things: a success replaces them instead of appending, and
        // the time-out below leaves them as they were.
        std::string sig = "s", cert = "c";
        ASSERT_EQ(SignatureProvider_ForGRXDeleteSeal(
                      "DEL-SRC", "<appparams><qrdlgstyle>1</qrdlgstyle><qrtime>120000</qrtime></appparams>", 0, 0,
                      &sig, &cert),
                  0);
        EXPECT_EQ(sig, "SIGNATURE-TEXT");
        EXPECT_EQ(cert, "CERT-TEXT");
        EXPECT_NE(w.Logs().find("dialog layout 1, time-out 120000 ms, search flag 0"), std::string::npos) << w.Logs();
        const std::string search = qltest::ReadFile(w.grx + "VN_SearchQRCodeReq.calls");
        EXPECT_NE(search.find("\\n<srcdata>DEL-SRC</srcdata></appparams>|"), std::string::npos) << search;
        EXPECT_EQ(search.substr(search.size() - 3), "|0\n");
    }
    std::string sig = "s", cert = "c";  // nobody confirms: the short time-out ends the dialog
    // 200 ms against a dialog tick of 20 ms leaves about ten ticks before the time-out is answered
    // with 101.
    EXPECT_EQ(SignatureProvider_ForGRXDeleteSeal("X", "<appparams><qrtime>200</qrtime></appparams>", 0, 0, &sig, &cert),
              101);
    EXPECT_EQ(sig, "s");
    EXPECT_EQ(cert, "c");
    EXPECT_TRUE(qltest::ListFolder(w.tmp.Path()).empty());
}

}  // namespace
