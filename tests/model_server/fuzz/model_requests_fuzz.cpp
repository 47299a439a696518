// The local servers' readers of outside input: the HTTP request reader (fed in reads whose size
// the first byte picks, a body of Content-Length or chunks up to a limit its top bits pick),
// the checks every request meets (Host, Origin, the run's secret), then, for a whole request,
// the model server's completion check and responder on its JSON body, and the key exchange's
// verifier check.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model_server/completion_request.h"
#include "model_server/model_accounts.h"
#include "model_server/model_catalog.h"
#include "model_server/responder.h"
#include "support/fuzz_check.h"
#include "support/request_reads.h"
#include "tool_support/http_wire.h"
#include "tool_support/server_guard.h"

namespace {

struct Data {
    pm::models::ModelCatalog catalog{QStringLiteral(PLOVERMINT_MODELS_DATA_DIR)};
    std::vector<pm::models::StrategyTemplate> templates =
        pm::models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR));
};

Data& data() {
    static Data d;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using pm::tools::RequestReader;
    if (size < 1) {
        return 0;
    }
    const qsizetype readSize = 1 + bytes[0] % 64;
    constexpr qsizetype kLimits[] = {4 * 1024 * 1024, 0, 1024, 64 * 1024};
    const qsizetype bodyLimit = kLimits[bytes[0] / 64];
    const QByteArray input(reinterpret_cast<const char*>(bytes) + 1,
                           static_cast<qsizetype>(size - 1));
    RequestReader reader;
    pm::test::readInReads(reader, input, readSize, [&] {
        static_cast<void>(pm::tools::refuseForeign(reader.request(), 8743));
        static_cast<void>(pm::tools::refuseControl(reader.request(), "a-secret-of-16-chars"));
        reader.acceptBody(bodyLimit);
        return true;
    });
    if (reader.state() != RequestReader::State::complete) {
        return 0;
    }
    const pm::tools::HttpRequest& request = reader.request();
    if (request.body.size() > bodyLimit) {
        pm::test::fuzzCheckFailed("a body never passes its limit");
    }
    (void)request.bearer();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const pm::models::CheckedCompletion checked = pm::models::checkCompletion(body, data().catalog);
    if (!checked.error) {
        (void)pm::models::planReply(body, data().templates);
    }
    (void)pm::models::parseFault(request.query);
    (void)pm::models::ModelAccounts::verifierMatches(body.value("code_verifier").toString(),
                                                     body.value("code").toString());
    return 0;
}
