// The AI gateway's whole replies as the assistant reads them: the body in the charset its
// content type names, then as the model list, the key's spend, the account's credit, the key
// exchange's key or a failed reply's error, and every name, price and amount as the picker and
// the settings show them. Bad input may fail with the readers' own errors, never otherwise.
//
// The first byte picks the reply (and the second the status of a failed one); the content type
// runs to the first line break, the body is the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/i18n/fmt.h"
#include "app/strategy/assistant/model_picker_rows.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/open_router_replies.h"
#include "core/errors.h"
#include "support/fuzz_check.h"

namespace gateway_replies_fuzz {

namespace replies = pm::app::strategy::open_router_replies;
using pm::app::strategy::OpenRouterException;

void shown(double amount) {
    static_cast<void>(pm::app::strategy::usdText(pm::app::i18n::Fmt::current(), amount));
}

void asModels(const QJsonObject& reply) {
    const std::vector<pm::app::strategy::OpenRouterModel> models = replies::modelsOf(reply);
    for (const auto& model : models) {
        static_cast<void>(model.shortName());
        static_cast<void>(model.provider());
    }
    // The picker's rows show the names and prices.
    static_cast<void>(pm::app::strategy::modelPickerRows(models, QString(), std::nullopt,
                                                         pm::app::i18n::Fmt::current()));
    const auto fallback = pm::app::strategy::OpenRouter::defaultModel(models);
    if (fallback.has_value() == models.empty()) {
        pm::test::fuzzCheckFailed("a list with models has a default, an empty one none");
    }
}

void asKey(const QJsonObject& reply) {
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    try {
        if (const auto spend = pm::app::strategy::OpenRouterSpend::fromKey(data)) {
            for (const double amount :
                 {spend->daily, spend->weekly, spend->monthly, spend->total}) {
                shown(amount);
            }
            for (const std::optional<double> amount : {spend->limit, spend->limitRemaining}) {
                if (amount) {
                    shown(*amount);
                }
            }
        }
    } catch (const pm::core::FormatError&) {
    }
}

void asCredits(const QJsonObject& reply) {
    if (const auto credit = replies::creditOf(reply.value(QLatin1String("data")).toObject())) {
        shown(*credit);
    }
}

void read(uint8_t kind, const QByteArray& contentType, const QByteArray& body) {
    const QJsonObject reply = replies::replyObject(body, contentType);
    switch (kind % 4) {
        case 0:
            asModels(reply);
            break;
        case 1:
            asKey(reply);
            break;
        case 2:
            asCredits(reply);
            break;
        default:
            if (replies::exchangedKeyOf(reply).isEmpty()) {
                pm::test::fuzzCheckFailed("a key exchanged is never empty");
            }
            break;
    }
}

}  // namespace gateway_replies_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2,
                          static_cast<qsizetype>(size - 2));
    const qsizetype lineEnd = rest.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? rest : rest.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? QByteArray() : rest.mid(lineEnd + 1);
    const int status = 400 + data[1] % 200;
    static_cast<void>(pm::app::strategy::OpenRouter::errorOf(status, body));
    try {
        gateway_replies_fuzz::read(data[0], contentType, body);
    } catch (const pm::app::strategy::OpenRouterException&) {
    }
    return 0;
}
