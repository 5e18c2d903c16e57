// The service-case table: each case's number, the roads that offer it and its runner.
#include "signing/servicecases.h"

#include "quillora/Quillora.h"
#include "signing/servicecase_list.h"
#include "signing/signer.h"

namespace ql {
namespace {

// One bit for each road, so a row can offer several: kA0 | kA1 is 3, and 3 & kB (4) is 0, which
// means not offered.
constexpr unsigned kA0 = 1, kA1 = 2, kB = 4;

struct ServiceCaseRow {
    int outMode;
    unsigned roads;
    ServiceCaseFn run;  // null: not part of this build
    const char* name;
};

// Lookup stops at the first row with a matching number, so each out mode must stand in one row
// only. Rows may share a runner, which can still read the number from the request.
const ServiceCaseRow kCases[] = {
    {QL_OUT_PROVIDER, kA0 | kA1 | kB, RunQrAppSignatureCase, "QR-code app-signature provider"},
    {QL_OUT_TEMPCERT, kA0 | kA1 | kB, RunTempCertCase, "temporary-certificate service"},
    {QL_OUT_PROVIDER_102, kA0, RunCloudQrCase, "cloud QR-code provider"},
    {QL_OUT_JSONRPC, kA0, RunJsonRpcCase, "JSON-RPC signing service"},
    {QL_OUT_CLOUD_104, kA0, RunIssueAndSignCase, "cloud issue-and-sign service"},
    {QL_OUT_CLOUD_105, kA0, RunIssueAndSignCase, "cloud issue-and-sign service"},
    {QL_OUT_RESOURCE_PFX, kA0, RunResourcePfxHandOff, "resource-PFX hand-off"},
    {QL_OUT_TEMPCERT_107, kA0, RunTempCertCase, "temporary-certificate service"},
    {QL_OUT_PROVIDER_108, kA0 | kA1, RunCloudCertCase, "cloud-certificate provider"},
    {QL_OUT_CLOUD_SM2TOOL, kA0, RunCloudCertToolCase, "cloud certificate service with the SM2 tool"},
    {QL_OUT_CLOUD_110, kA0, RunIssueAndSignCase, "cloud issue-and-sign service"},
    {QL_OUT_CUSTOMER_1001, kA0, RunCustomerLibraryCase, "customer service library"},
    {QL_OUT_CUSTOMER_1002, kA0, RunCustomerLibraryCase, "customer service library"},
    {QL_OUT_HANDOFF_1003, kA0 | kA1 | kB, RunSm3ProviderCase, "SM3 signing provider"},
    {QL_OUT_HANDOFF_1010, kA0, RunShieldQrCase, "mobile-shield QR-code client"},
    {QL_OUT_HANDOFF_1011, kA0, RunCustomerWebCase, "customer web-signature client"},
    {QL_OUT_HANDOFF_1012, kA0, RunCustomerWebCase, "customer web-signature client"},
};

// The digest-signing road takes the default branch; a new ServiceRoad value would also get kB
// until it has a case of its own.
unsigned RoadBit(ServiceRoad road) {
    switch (road) {
        case ServiceRoad::RoadAMode0: return kA0;
        case ServiceRoad::RoadAMode1: return kA1;
        default: return kB;
    }
}

const ServiceCaseRow* RowOf(ServiceRoad road, int outMode) {
    for (const ServiceCaseRow& row : kCases) {
        // A number found without the road's bit ends the search with null, so the caller can't
        // tell it from an unknown number.
        if (row.outMode == outMode) return (row.roads & RoadBit(road)) ? &row : nullptr;
    }
    return nullptr;
}

}  // namespace

bool RoadOffersServiceCase(ServiceRoad road, int outMode) { return RowOf(road, outMode) != nullptr; }

ServiceAnswer RunServiceCase(ServiceRoad road, ServiceCaseInput& in) {
    const int outMode = in.call.request.outMode;
    const ServiceCaseRow* row = RowOf(road, outMode);
    if (!row) {
        in.call.log("%s...service:out mode %d is not offered on this road", kSignerName, outMode);
        return {kSignServiceNotOffered, false};
    }
    // Tested before the call because a null runner can't be entered; the road does offer this
    // number, so the code differs from the one above.
    if (!row->run) {
        in.call.log("%s...service:%d (%s) not available", kSignerName, outMode, row->name);
        return {kSignClientFailed, false};
    }
    in.call.log("%s...service:%d (%s)", kSignerName, outMode, row->name);
    const int code = row->run(in);
    // A runner's 0 is believed only with a result behind it: either a filled buffer or a content
    // file written by its delegate. Otherwise the caller would go on to output an empty container.
    if (code == 0 && !in.contentWritten && !in.buffer.Filled()) {
        in.call.log("%s...service:%d left no container", kSignerName, outMode);
        return {kSignClientFailed, false};
    }
    // The flag passes only with code 0, so a delegate that set it and then failed isn't taken for
    // finished output.
    return {code, code == 0 && in.contentWritten};
}

}  // namespace ql
