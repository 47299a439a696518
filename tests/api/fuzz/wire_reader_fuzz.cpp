// Feeds arbitrary bytes to the record readers and the bad-request rule. A malformed body must
// end in PbFormatError; anything read must re-encode to a stable canonical form; text forms
// must never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "api/client_exceptions.h"
#include "api/generated/records.h"
#include "api/rpc_transport.h"
#include "api/runtime/remote_error.h"
#include "api_test_generated/records.h"
#include "wire_round_trip.h"

namespace {

using pm::api::fuzz::roundTrip;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    roundTrip<pm::api::wire_test::Sample>(bytes);
    roundTrip<pm::api::wire_test::Plain>(bytes);
    roundTrip<pm::api::PbRpcError>(bytes);
    roundTrip<pm::api::OrderRejectedException>(bytes);
    roundTrip<pm::api::StrategyRefusedException>(bytes);
    try {
        std::rethrow_exception(pm::api::badRequestError(QByteArray(bytes.data(), bytes.size())));
    } catch (const pm::api::PbFormatError&) {
    } catch (const pm::api::CorvaneClientException& error) {
        (void)error.toString();
    } catch (const pm::api::RemoteError& error) {
        (void)error.what();
    }
    return 0;
}
