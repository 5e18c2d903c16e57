/*
 * Lets the USB-key driver sign the GM signature window. The window writer calls back through the
 * message-signer interface, and the adapter passes each call on to the driver unchanged, result
 * code included.
 */
#include "signers/sm2driverwindow.h"

#include <memory>
#include <string>

#include "bindings/ordvanedriver.h"
#include "oldapi/projectname.h"
#include "pdfgen/sm2window.h"

namespace ql {
namespace {

class DriverSigner final : public Sm2MessageSigner {
public:
    int SignMessage(const unsigned char* data, int length, const char* pin, unsigned char* signature,
                    int* signatureLength, int* flag) override {
        // Bound at the first request only; later calls, such as the signing after a size query,
        // reuse the same driver object.
        if (!driver_) {
            const std::string name = ProjectName();  // a copy: the host may set another name meanwhile
            driver_ = std::make_unique<COrdvaneDriverHelper>(name.c_str());
        }
        return driver_->VNSignMessage(data, length, pin, signature, signatureLength, flag);
    }

private:
    std::unique_ptr<COrdvaneDriverHelper> driver_;
};

}  // namespace

int WriteSM2DataByDriver(const char* sideFile, const char* preparedFile, long long windowOffset,
                         const char* byteRangeEnd, const char* pin, const char* byteRect1, int dataMode,
                         int dataLength) {
    // Lives on the stack, so the driver object goes away on every way out, exceptions included.
    DriverSigner driver;
    return WriteSM2DataEx(sideFile, preparedFile, windowOffset, byteRangeEnd, pin, byteRect1, dataMode, dataLength,
                          driver);
}

}  // namespace ql
