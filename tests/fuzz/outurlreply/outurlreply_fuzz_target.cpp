// The fuzz target of the outurl replies and the list entries of key type 201: the bytes are a
// reply body as the outurl service sends it (Base64 of a small XML text), read both ways the
// signing roads read it, and a multi-file list entry turned into a signature-information document.
#include <cstdint>
#include <string>

#include "foundation/base64.h"
#include "signing/outurl.h"
#include "signing/roada.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const std::string& reply : {ql::Base64DecodeString(body), body}) {
        std::string cert, signature;
        ql::ParseOuturlReply(reply, cert, signature);
        ql::SearchOuturlReply(reply, cert, signature);
    }
    std::string document;
    ql::SignInfoFromListEntry(body, document);
    return 0;
}
