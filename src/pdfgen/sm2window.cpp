/*
 * Puts a fixed-size signature window in front of "/Contents" in a prepared file. The three public
 * writers share one path: Locate checks the caller's numbers against the file and keeps everything
 * from "/Contents" on in memory, BuildGmSignatureWindow makes the 12290 bytes, and InsertWindow
 * writes them followed by the kept tail. WriteSM2DataEx inserts a window of fill first and lays
 * the driver's signature over it afterwards, while the other two have their signature text before
 * they write. Exceptions are caught in the public calls or in OnLocatedWindow and become a refusal
 * code.
 */
#include "pdfgen/sm2window.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/files.h"

namespace ql {
namespace {

const char kContents[] = "/Contents";
constexpr long long kContentsLength = sizeof kContents - 1;
// ")/GMSignature(": what follows the rectangle head before the Base64 text.
const char kSignatureKey[] = ")/GMSignature(";
// 12290 + 9 = 12299. The caller's offset b is therefore the position just after "/Contents" once
// the window is in, not in the file as it is now.
constexpr long long kWindowToContents = kGmSignatureWindowSize + kContentsLength;  // b − d

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

std::string WithoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// The ten-character "%10d" text of a non-negative length: blanks, then at least one digit.
bool ParseByteRangeEnd(const std::string& text, long long& value) {
    // The fixed width also bounds the value: ten digits cannot overflow a long long. "       500"
    // gives 500, while ten blanks or a blank after a digit are refused.
    if (text.size() != 10) return false;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return false;
    value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Accepts one unbroken run of Base64 whose length is a multiple of four, with at most two "=" at
// the end. "QUI=" passes; "QUI", "====" and the empty text do not.
bool IsBase64Text(std::string_view s) {
    if (s.empty() || s.size() % 4 != 0) return false;
    size_t pad = 0;
    while (pad < 2 && pad < s.size() && s[s.size() - 1 - pad] == '=') ++pad;
    for (size_t i = 0; i + pad < s.size(); ++i) {
        char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    return true;
}

// Where the window goes, checked against the prepared file before anything is written: d =
// b − 12299 holds "/Contents", the /ByteRange text of length L follows it to the end of the file,
// and R1 is b + 12290.
struct WindowPlace {
    long long start = 0;   // d
    std::string head;      // "/GMSignatureRect(0 d R1 L"
    std::string tail;      // the prepared file from d on: "/Contents/ByteRange[…" to the end
};

// Only reads the file, so a refusal here leaves it unchanged. For b = 20000 and L = 500, d is
// 20000 - 12299 = 7701, R1 must read "32290" and the file must be 7701 + 9 + 500 = 8210 bytes
// long.
bool Locate(port::File& prepared, long long b, const std::string& byteRangeEnd, const std::string& byteRect1,
            WindowPlace& place, LogHookProc log, const char* name) {
    long long length = 0;
    const long long d = b - kWindowToContents;
    if (d < 0 || !ParseByteRangeEnd(byteRangeEnd, length) || byteRect1 != std::to_string(b + kGmSignatureWindowSize)) {
        log("%s...the window information does not fit together (b=%lld)", name, b);
        return false;
    }
    long long size = prepared.Size();
    if (size != d + kContentsLength + length) {
        log("%s...the prepared file (%lld bytes) is not the one described (d=%lld, L=%lld)", name, size, d, length);
        return false;
    }
    // The length was matched against the real file size above, so this holds "/Contents" plus L
    // bytes, 509 in the example, and the comparisons below start inside the text or at its end.
    place.tail.assign(static_cast<size_t>(size - d), '\0');
    if (prepared.Seek(d, SEEK_SET) != d || !prepared.ReadExact(place.tail.data(), place.tail.size()) ||
        place.tail.compare(0, kContentsLength, kContents) != 0 ||
        place.tail.compare(kContentsLength, 11, "/ByteRange[") != 0) {
        log("%s...no /Contents and /ByteRange at %lld of the prepared file", name, d);
        return false;
    }
    place.start = d;
    place.head = GmSignatureRectHead(d, byteRect1, byteRangeEnd);
    return true;
}

// Writes `window` and the tail at d of the prepared file.
bool InsertWindow(port::File& prepared, const WindowPlace& place, const std::string& window) {
    // The window overwrites what stood at d, so the tail has to come from memory. The file grows
    // by 12290 bytes, which means a second call with the same values fails the size check in
    // Locate.
    return prepared.Seek(place.start, SEEK_SET) == place.start && prepared.WriteAll(window) &&
           prepared.WriteAll(place.tail);
}

// Overwrites bytes in place; what follows them in the file stays as it is.
bool WriteAt(port::File& file, long long offset, const std::string& bytes) {
    return file.Seek(offset, SEEK_SET) == offset && file.WriteAll(bytes);
}

// The data file of WriteSM2DataEx goes on every path.
struct DataFile {
    std::string path;
    ~DataFile() {
        if (!path.empty()) port::DeleteFile(path);
    }
};

// Works in stages whose order matters: the checks and the mode 2 hash come before any write, then
// the fill window goes into both files, and only then is the driver asked to sign. A refusal by
// the driver therefore comes after the prepared file has already grown.
int WriteWithDriver(const char* sideFile, const char* preparedFile, long long b, const char* byteRangeEnd,
                    const char* pin, const char* byteRect1, int dataMode, int dataLength, Sm2MessageSigner& driver,
                    LogHookProc log) {
    static const char kName[] = "WriteSM2DataEx";
    log("%s...1:%u b=%lld mode=%d", kName, port::TickCount(), b, dataMode);
    port::File prepared;
    WindowPlace place;
    if (!prepared.Open(Text(preparedFile), port::File::Mode::ReadWrite) ||
        !Locate(prepared, b, Text(byteRangeEnd), Text(byteRect1), place, log, kName)) {
        log("%s...2:prepared file not opened or not prepared", kName);
        return kSm2WindowPrepared;
    }
    // The signed data leave out the nine bytes of "/Contents", so this equals d + L: 7701 + 500 =
    // 8201 in the example given at Locate. Only modes 1 and 2 use dataLength, so it is not checked
    // for the others.
    const long long dataSize = place.start + static_cast<long long>(place.tail.size()) - kContentsLength;
    if ((dataMode == 1 || dataMode == 2) && (dataLength < 1 || dataLength > dataSize)) {
        log("%s...2:data length %d outside 1..%lld", kName, dataLength, dataSize);
        return kSm2WindowSignFailed;
    }
    const std::string window = BuildGmSignatureWindow(place.head, {});
    if (window.empty()) return kSm2WindowPrepared;  // a head too long to leave a fill (not from a generator)

    // Mode 2 signs the SHA-1 of the data's first bytes: streamed from the prepared file's two
    // ranges before the window goes in, so the data are never copied. Modes 0 and 1 hand the
    // driver one buffer of the data: a data file, mapped rather than read.
    std::vector<uint8_t> digest;
    if (dataMode == 2) {
        // The data skip "/Contents", so a length beyond d needs a second range that starts after
        // it. With d = 7701 and dataLength = 8000, the ranges are 7701 bytes from 0 and 299 bytes
        // from 7710.
        const long long first = std::min<long long>(dataLength, place.start);
        std::vector<port::FileRange> ranges{{0, first}};
        if (dataLength > first) ranges.push_back({place.start + kContentsLength, dataLength - first});
        // The hash opens the file by its path, so this handle is closed for it and reopened for
        // the writes below.
        prepared.Close();
        bool hashed = port::DigestFileRanges(port::DigestAlg::Sha1, Text(preparedFile), ranges, digest);
        if (!hashed || !prepared.Open(Text(preparedFile), port::File::Mode::ReadWrite)) {
            log("%s...5:SHA-1 failed", kName);
            return kSm2WindowSignFailed;
        }
    }
    // Declared before dataOut so that it is destroyed after it: the file is closed before it is
    // deleted.
    DataFile data;
    port::File dataOut;
    if (dataMode != 2) {
        char name[260] = {};
        if (GetGuidTmpFileNameBuf(".dat", name) != 1) return kSm2WindowNoDataName;
        if (!dataOut.Open(name, port::File::Mode::CreateExclusive)) {
            log("%s...2:data file not created", kName);
            return kSm2WindowSignFailed;
        }
        // Set only once the exclusive create has succeeded, so a file that already stood under
        // this name is never deleted.
        data.path = name;
    }
    // Truncated only after the checks above have passed, so those refusals leave an existing side
    // file alone.
    port::File side;
    if (!side.Open(Text(sideFile), port::File::Mode::CreateTruncate)) {
        log("%s...2:side file not opened", kName);
        return kSm2WindowSideFile;
    }
    // The SM2-signed data: the prepared file before the window without "/Contents".
    if ((dataOut.IsOpen() &&
         (!port::CopyRange(prepared, 0, place.start, dataOut) ||
          !dataOut.WriteAll(place.tail.data() + kContentsLength, place.tail.size() - kContentsLength))) ||
        !side.WriteAll(window) || !InsertWindow(prepared, place, window)) {
        // The steps above run in order and stop at the first failure, with the prepared file last:
        // it is not touched unless the data file and the side file were written.
        log("%s...3:write failed", kName);
        return kSm2WindowRefused;
    }
    // Closed first, because the file is mapped by its name below.
    dataOut.Close();
    log("%s...4:%u window written", kName, port::TickCount());

    port::MappedFile mapped;
    if (!data.path.empty()) {
        if (!mapped.Map(data.path)) {
            log("%s...5:data file not mapped", kName);
            return kSm2WindowSignFailed;
        }
        port::DeleteFile(data.path);
        // Clearing the path leaves ~DataFile nothing to delete.
        data.path.clear();
    }
    const unsigned char* signed_ = mapped.Data();
    int signedLength = static_cast<int>(mapped.Size());
    // Mode 1 shortens only the length passed to the signing call; the size query below still
    // passes the whole mapped length. Mode 2 maps no file and passes the digest both times.
    if (dataMode == 1) {
        signedLength = dataLength;
    } else if (dataMode == 2) {
        signed_ = digest.data();
        signedLength = static_cast<int>(digest.size());
    }
    int signatureLength = 0, flag = 0;
    int rc = driver.SignMessage(signed_, dataMode == 2 ? signedLength : static_cast<int>(mapped.Size()), pin, nullptr,
                                &signatureLength, &flag);
    // The upper bound of 1048576 bytes is checked before the size is used to allocate the buffer.
    if (rc != 0 || signatureLength <= 0 || signatureLength > (1 << 20)) {
        log("%s...6:signature size refused %d", kName, rc);
        return kSm2WindowSizeRefused;
    }
    std::vector<unsigned char> signature(static_cast<size_t>(signatureLength));
    flag = 0;
    rc = driver.SignMessage(signed_, signedLength, pin, signature.data(), &signatureLength, &flag);
    // The driver may return fewer bytes than it asked for, but never more than the buffer holds.
    if (rc != 0 || signatureLength <= 0 || static_cast<size_t>(signatureLength) > signature.size()) {
        log("%s...8:signing refused %d", kName, rc);
        return kSm2WindowSignFailed;
    }
    std::string base64 = Base64Encode(signature.data(), static_cast<size_t>(signatureLength));
    // Built only to test the fit; the result is dropped. Both files already hold the head and the
    // fill, so just the Base64 text has to be written.
    if (BuildGmSignatureWindow(place.head, base64).empty()) {
        log("%s...9:signature of %d bytes does not fit the window", kName, signatureLength);
        return kSm2WindowSignFailed;
    }
    // The Base64 text starts after the head and the 14 characters of the key. The head
    // "/GMSignatureRect(0 7701 32290 500" has 33, so the text goes to offset 47 of the side file
    // and 7701 + 47 = 7748 of the prepared file. The rest of the fill and the closing parenthesis
    // stay.
    const long long at = static_cast<long long>(place.head.size()) + static_cast<long long>(sizeof kSignatureKey - 1);
    if (!WriteAt(prepared, place.start + at, base64) || !WriteAt(side, at, base64)) {
        log("%s...9:write failed", kName);
        return kSm2WindowRefused;
    }
    log("%s...9:%u", kName, port::TickCount());
    return kSm2WindowDone;
}

// The frame of the writers given their signature: the start line, the prepared file opened and
// its window found (else a refusal), the writer's step, the end line, exceptions as a refusal.
template <typename Write>
int OnLocatedWindow(const char* name, const char* preparedFile, long long windowOffset,
                    const char* byteRangeEnd, const char* byteRect1, Write write) {
    LogHookProc log = GetLogHook();
    try {
        log("%s...1:%u b=%lld", name, port::TickCount(), windowOffset);
        port::File prepared;
        WindowPlace place;
        if (!prepared.Open(Text(preparedFile), port::File::Mode::ReadWrite) ||
            !Locate(prepared, windowOffset, Text(byteRangeEnd), Text(byteRect1), place, log, name))
            return kSm2WindowRefused;
        // The step gets a file that Locate has accepted and that is still unchanged, so it can
        // refuse without leaving a trace as long as it does so before its first write.
        const int rc = write(prepared, place, log);
        if (rc == kSm2WindowDone) log("%s...4:%u", name, port::TickCount());
        return rc;
    } catch (const std::exception& e) {
        log("%s...exception:%.1024s", name, e.what());
    } catch (...) {
        log("%s...exception", name);
    }
    return kSm2WindowRefused;
}

}  // namespace

// The end length arrives padded to ten characters; without its blanks "       500" becomes "500".
// The length of the head thus varies with the digits of its numbers, which is why the room for the
// signature is worked out from the head each time.
std::string GmSignatureRectHead(long long windowStart, const std::string& byteRect1, const std::string& byteRangeEnd) {
    return "/GMSignatureRect(0 " + std::to_string(windowStart) + " " + byteRect1 + " " + WithoutBlanks(byteRangeEnd);
}

std::string BuildGmSignatureWindow(const std::string& rectHead, std::string_view base64) {
    std::string window = rectHead + kSignatureKey;
    window.append(base64);
    // The extra 1 keeps room for the closing parenthesis. With a head of 33 characters and the key
    // of 14, up to 12290 - 47 - 1 = 12242 Base64 characters fit, and at that length there is no
    // fill.
    if (window.size() + 1 > static_cast<size_t>(kGmSignatureWindowSize)) return {};
    window.resize(static_cast<size_t>(kGmSignatureWindowSize) - 1, '*');
    window += ')';
    return window;
}

// An exception unwinds through WriteWithDriver, whose DataFile still deletes the data file, and
// comes back as 404, as does a failed write there.
int WriteSM2DataEx(const char* sideFile, const char* preparedFile, long long windowOffset, const char* byteRangeEnd,
                   const char* pin, const char* byteRect1, int dataMode, int dataLength, Sm2MessageSigner& driver) {
    LogHookProc log = GetLogHook();
    try {
        return WriteWithDriver(sideFile, preparedFile, windowOffset, byteRangeEnd, pin, byteRect1, dataMode,
                               dataLength, driver, log);
    } catch (const std::exception& e) {
        log("WriteSM2DataEx...exception:%.1024s", e.what());
    } catch (...) {
        log("WriteSM2DataEx...exception");
    }
    return kSm2WindowRefused;
}

int WriteSM2SignatureEx(const unsigned char* signature, int signatureLength, const char* sideFile,
                        const char* preparedFile, long long windowOffset, const char* byteRangeEnd,
                        const char* byteRect1) {
    static const char kName[] = "WriteSM2SignatureEx";
    return OnLocatedWindow(
        kName, preparedFile, windowOffset, byteRangeEnd, byteRect1,
        [&](port::File& prepared, const WindowPlace& place, LogHookProc log) {
            // A null pointer or a length below 1 gives the empty text, and so a window of fill
            // only.
            std::string base64 = signature && signatureLength > 0
                                     ? Base64Encode(signature, static_cast<size_t>(signatureLength))
                                     : std::string();
            std::string window = BuildGmSignatureWindow(place.head, base64);
            if (window.empty()) {
                log("%s...2:signature of %d bytes does not fit the window", kName, signatureLength);
                return kSm2WindowRefused;
            }
            // The side file is written before the prepared file, so a failure on it leaves the
            // prepared file unchanged.
            port::File side;
            if (!side.Open(Text(sideFile), port::File::Mode::CreateTruncate) || !side.WriteAll(window) ||
                !InsertWindow(prepared, place, window)) {
                log("%s...3:write failed", kName);
                return kSm2WindowRefused;
            }
            return kSm2WindowDone;
        });
}

int MergeSM2DataEx(const char* preparedFile, long long windowOffset, const char* byteRangeEnd, const char* byteRect1,
                   const char* gmText) {
    static const char kName[] = "MergeSM2DataEx";
    return OnLocatedWindow(
        kName, preparedFile, windowOffset, byteRangeEnd, byteRect1,
        [&](port::File& prepared, const WindowPlace& place, LogHookProc log) {
            std::string text = Text(gmText);
            size_t close = text.find(')');
            std::string_view base64;
            std::string front;
            if (close != std::string::npos && close > 0) {
                // Whatever stands before the first ")" is dropped in favour of this file's own
                // rectangle head. "/GMSignatureRect(0 1 2 3)/GMSignature(QUJD" becomes the head
                // followed by ")/GMSignature(QUJD".
                front = place.head + text.substr(close);
                if (front.compare(place.head.size(), sizeof kSignatureKey - 1, kSignatureKey) == 0)
                    base64 = std::string_view(front).substr(place.head.size() + sizeof kSignatureKey - 1);
            } else if (text.find(')', 1) == std::string::npos &&
                       text.compare(0, 13, kSignatureKey + 1) == 0) {
                // No rectangle head is added in this case; 13 is the length of "/GMSignature(".
                front = text;
                base64 = std::string_view(front).substr(13);
            }
            // The view is still empty if neither form matched, so this one test refuses those
            // texts as well. It also refuses text that carries "*" fill or a closing parenthesis
            // after the Base64. The view points into front, which must not change before this
            // test.
            if (!IsBase64Text(base64)) {
                log("%s...2:the GM text makes no signature window (%zu characters)", kName, text.size());
                return kSm2WindowRefused;
            }
            if (front.size() + 1 > static_cast<size_t>(kGmSignatureWindowSize)) {
                log("%s...2:the GM text does not fit the window (%zu characters)", kName, text.size());
                return kSm2WindowRefused;
            }
            std::string window = front;
            window.resize(static_cast<size_t>(kGmSignatureWindowSize) - 1, '*');
            window += ')';
            if (!InsertWindow(prepared, place, window)) {
                log("%s...3:write failed", kName);
                return kSm2WindowRefused;
            }
            return kSm2WindowDone;
        });
}

}  // namespace ql
