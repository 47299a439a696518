// The model server's readers of outside input: the HTTP request reader (fed in pieces whose size
// the first byte picks), then, for a whole request, the completion check and the responder on
// its JSON body, and the key exchange's verifier check.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

#include "model_server/completion_request.h"
#include "model_server/http_wire.h"
#include "model_server/model_accounts.h"
#include "model_server/model_catalog.h"
#include "model_server/responder.h"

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
    if (size < 1) {
        return 0;
    }
    const qsizetype piece = 1 + bytes[0] % 64;
    const QByteArray input(reinterpret_cast<const char*>(bytes) + 1,
                           static_cast<qsizetype>(size - 1));
    pm::models::RequestReader reader;
    for (qsizetype at = 0;
         at < input.size() && reader.state() == pm::models::RequestReader::State::reading;
         at += piece) {
        reader.feed(input.mid(at, piece));
    }
    if (reader.state() != pm::models::RequestReader::State::complete) {
        return 0;
    }
    const pm::models::HttpRequest& request = reader.request();
    (void)request.bearer();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const pm::models::CheckedCompletion checked = pm::models::checkCompletion(body, data().catalog);
    if (!checked.error) {
        (void)pm::models::planReply(body, data().templates);
    }
    (void)pm::models::parseFault(request.query);
    (void)pm::models::ModelAccounts::verifierMatches(
        body.value("code_verifier").toString(), body.value("code").toString(),
        body.value("code_challenge_method").toString());
    return 0;
}
