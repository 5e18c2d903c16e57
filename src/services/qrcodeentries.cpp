// The QR-code entry points; the government client behind GetQRCodeSign is not built yet.
#include "services/qrcodeentries.h"

#include "foundation/log.h"
#include "port/clock.h"

namespace ql {

int GetQRCodeSign(const std::string&, std::string&, std::string&, const std::string&, const std::string&,
                  const std::string&) {
    GetLogHook()("GetQRCodeSign...1:%u: the government QR signing client is not available", port::TickCount());
    return 5;
}

}  // namespace ql
