#include "floor_server/floor_push.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>
#include <cstdio>
#include <map>

#include "app/i18n/app_locale.h"
#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "floor_server/auth_store.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_accounts.h"
#include "floor_server/floor_errors.h"

namespace pm::floor {
namespace floor_push {

using app::i18n::AppLocale;
using app::i18n::NamedArg;
using app::i18n::Translations;

AppLocale localeOf(const QString& tag) {
    return app::i18n::appLocaleFromTag(tag).value_or(AppLocale::en);
}

const Translations& textsFor(AppLocale locale) {
    static std::map<AppLocale, std::unique_ptr<Translations>> built;
    std::unique_ptr<Translations>& texts = built[locale];
    if (!texts) {
        texts = std::make_unique<Translations>(locale, app::i18n::builtInTable(locale));
    }
    return *texts;
}

QString argText(const app::i18n::Fmt& fmt, const PushArg& arg) {
    if (const auto* price = std::get_if<PushNumber>(&arg)) {
        return fmt.number(price->value, price->decimals);
    }
    if (const auto* money = std::get_if<PushMoney>(&arg)) {
        return fmt.zld(money->zld, app::i18n::ZldOptions{.decimals = 2, .signed_ = money->signed_});
    }
    return std::get<QString>(arg);
}

QString textOf(const Translations& texts, const app::i18n::Fmt& fmt, const QString& key,
               const std::vector<std::pair<QString, PushArg>>& args) {
    const std::optional<app::i18n::TextValue> value = texts[key];
    if (!value) {
        return {};
    }
    if (!value->isFunction()) {
        return value->text();
    }
    std::vector<QString> values;
    values.reserve(args.size());
    for (const auto& arg : args) {
        values.push_back(argText(fmt, arg.second));
    }
    std::vector<NamedArg> named;
    named.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        named.push_back(NamedArg{.name = args[i].first, .value = values[i]});
    }
    return value->call(named);
}

int tickDecimals(double tickSize) {
    int decimals = 0;
    while (decimals < 8 && std::abs(tickSize - std::round(tickSize)) > 1e-9) {
        tickSize *= 10;
        ++decimals;
    }
    return decimals;
}

Refusal invalidSubscription(const QString& why) {
    return plainRefusal(QStringLiteral("PushTokenInvalid"), why);
}

}  // namespace floor_push

using namespace floor_push;

bool pushWanted(const api::PushSettingsWire& settings, const QString& kind) {
    if (kind == u"stopLossHit" || kind == u"takeProfitHit") {
        return settings.stops;
    }
    if (kind == u"liquidated") {
        return settings.liquidation;
    }
    if (kind == u"orderBought" || kind == u"orderSold") {
        return settings.fills;
    }
    if (kind == u"rankEntered" || kind == u"rankFirst" || kind == u"rankDropped") {
        return settings.rank;
    }
    if (kind == u"mention") {
        return settings.mentions;
    }
    static const QStringList strategyKinds = {
        "strategyRebalanced", "strategyTargetHit", "strategyStopHit", "strategyKilled",
        "strategyRefused",    "strategyPaused",    "strategyDaily"};
    if (strategyKinds.contains(kind)) {
        return settings.strategy.value_or(true);
    }
    return false;
}

std::pair<QString, QString> pushTexts(const QString& languageTag, const PushEvent& event) {
    const AppLocale locale = localeOf(languageTag);
    const Translations& texts = textsFor(locale);
    const app::i18n::Fmt& fmt = app::i18n::Fmt::forLocale(locale);
    const QString stem = QStringLiteral("push.") + event.kind;
    return {textOf(texts, fmt, stem + QStringLiteral("Title"), event.titleArgs),
            textOf(texts, fmt, stem + QStringLiteral("Body"), event.bodyArgs)};
}

QByteArray pushPayload(const QString& title, const QString& body, const PushEvent& event) {
    QJsonObject data{{"kind", event.kind}};
    if (!event.symbol.isEmpty()) {
        data.insert(QStringLiteral("symbol"), event.symbol);
    }
    return QJsonDocument(QJsonObject{{"title", title}, {"body", body}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> fittedPushPayload(const QString& title, const QString& body,
                                            const PushEvent& event, bool* cut) {
    if (cut != nullptr) {
        *cut = false;
    }
    QByteArray whole = pushPayload(title, body, event);
    if (whole.size() <= kMaxPushPayloadBytes) {
        return whole;
    }
    const auto cutTo = [&](qsizetype length) {
        // Never between the halves of a surrogate pair.
        if (length > 0 && body.at(length - 1).isHighSurrogate()) {
            --length;
        }
        return pushPayload(title, body.left(length) + QStringLiteral("…"), event);
    };
    if (cutTo(0).size() > kMaxPushPayloadBytes) {
        return std::nullopt;
    }
    // The longest cut that fits: the payload grows with the kept length.
    qsizetype fits = 0;
    qsizetype tooLong = body.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        (cutTo(middle).size() <= kMaxPushPayloadBytes ? fits : tooLong) = middle;
    }
    if (cut != nullptr) {
        *cut = true;
    }
    return cutTo(fits);
}

bool isPushEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    if (url.scheme() == u"https") {
        return true;
    }
    const QHostAddress host(url.host());
    return url.scheme() == u"http" && (url.host() == u"localhost" || host.isLoopback());
}

FloorPush::FloorPush(AuthStore& auth, FloorIdentity& identity, const CatalogStore& catalog,
                     const FloorPrefs& prefs)
    : auth_(auth),
      identity_(identity),
      catalog_(catalog),
      prefs_(prefs),
      vapid_(platform::webpush::KeyPair::generate()) {
    // A push service's redirect is not followed: the message goes where the device said.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void FloorPush::checkSubscription(const QString& token, const QString& p256dh,
                                  const QString& auth) {
    if (p256dh.isEmpty() && auth.isEmpty()) {
        return;  // a push service that encrypts on its own
    }
    if (!isPushEndpoint(QUrl(token, QUrl::StrictMode))) {
        throw invalidSubscription(QStringLiteral("A Web Push endpoint is an https address."));
    }
    try {
        const QByteArray secret = platform::webpush::fromBase64Url(auth.toLatin1());
        // Encrypting to the key checks that it is a point of the curve.
        platform::webpush::encrypt(
            QByteArray(), platform::webpush::Subscription{
                              .publicKey = platform::webpush::fromBase64Url(p256dh.toLatin1()),
                              .authSecret = secret});
    } catch (const platform::webpush::WebPushError&) {
        throw invalidSubscription(
            QStringLiteral("A Web Push subscription needs a P-256 key and a 16-byte secret."));
    }
}

void FloorPush::notify(const QUuid& traderId, const PushEvent& event) {
    const Trader* trader = auth_.traders().find(traderId);
    if (trader == nullptr || !pushWanted(trader->push, event.kind)) {
        return;
    }
    for (const auto& [token, device] : identity_.devicesOf(traderId)) {
        if (device.p256dh.isEmpty()) {
            continue;
        }
        const auto [title, body] = pushTexts(device.language, event);
        bool cut = false;
        const std::optional<QByteArray> payload = fittedPushPayload(title, body, event, &cut);
        if (!payload) {
            std::fprintf(stderr,
                         "plovermint-floor: push: a %s push is too large for one message even "
                         "without its body; not sent\n",
                         qPrintable(event.kind));
            continue;
        }
        if (cut) {
            std::fprintf(stderr,
                         "plovermint-floor: push: the body of a %s push was cut to fit in one "
                         "message\n",
                         qPrintable(event.kind));
        }
        // The payload fits in one record, so encrypting fails only for the device's keys.
        try {
            const QByteArray message = platform::webpush::encrypt(
                *payload,
                platform::webpush::Subscription{
                    .publicKey = platform::webpush::fromBase64Url(device.p256dh.toLatin1()),
                    .authSecret = platform::webpush::fromBase64Url(device.auth.toLatin1())});
            post(token, device, message);
        } catch (const platform::webpush::WebPushError& error) {
            std::fprintf(stderr,
                         "plovermint-floor: push: a device's keys no longer read (%s); "
                         "it is dropped\n",
                         error.what());
            identity_.dropDevice(token);
        }
    }
}

void FloorPush::post(const QString& token, const FloorIdentity::Device& device,
                     const QByteArray& body) {
    (void)device;
    const QUrl endpoint(token);
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    request.setRawHeader("Content-Encoding", "aes128gcm");
    request.setRawHeader("TTL", "86400");
    request.setRawHeader("Urgency", "normal");
    // The VAPID token's expiry is wall-clock time, whatever clock the market runs on.
    request.setRawHeader("Authorization", platform::webpush::vapidAuthorization(
                                              endpoint, vapid_, kSubject,
                                              QDateTime::currentSecsSinceEpoch() + 12 * 3600));
    QNetworkReply* reply = network_.post(request, body);
    ++inFlight_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, token] {
        reply->deleteLater();
        --inFlight_;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 404 || status == 410) {
            identity_.dropDevice(token);
        } else if (status >= 200 && status < 300) {
            ++sent_;
        } else if (status == 413) {
            std::fprintf(stderr,
                         "plovermint-floor: push: a push service refused a message as "
                         "too large\n");
        }
    });
}

PushNumber FloorPush::priceOf(const QString& symbol, double price) const {
    const ContractTerms* terms = catalog_.find(symbol);
    return PushNumber{.value = price,
                      .decimals = terms != nullptr ? tickDecimals(terms->wire.tickSize) : 2};
}

void FloorPush::onFill(const FillNotice& fill) {
    const PushNumber price = priceOf(fill.symbol, fill.price);
    // A liquidation is the exchange's, whoever held the position.
    if (fill.strategy && fill.cause != FillNotice::Cause::liquidation) {
        if (fill.cause == FillNotice::Cause::stopLoss) {
            notify(fill.trader, PushEvent{.kind = QStringLiteral("strategyStopHit"),
                                          .symbol = fill.symbol,
                                          .titleArgs = {{"symbol", fill.symbol}},
                                          .bodyArgs = {{"price", price}, {"symbol", fill.symbol}}});
        }
        return;
    }
    const PushMoney pnl{.zld = fill.closed ? fill.closed->pnl : 0.0};
    PushEvent event{
        .kind = {}, .symbol = fill.symbol, .titleArgs = {{"symbol", fill.symbol}}, .bodyArgs = {}};
    switch (fill.cause) {
        case FillNotice::Cause::takeProfit:
        case FillNotice::Cause::stopLoss:
            event.kind = fill.cause == FillNotice::Cause::takeProfit
                             ? QStringLiteral("takeProfitHit")
                             : QStringLiteral("stopLossHit");
            event.bodyArgs = {{"pnl", pnl}, {"price", price}};
            break;
        case FillNotice::Cause::liquidation:
            event.kind = QStringLiteral("liquidated");
            event.bodyArgs = {{"pnl", pnl}};
            break;
        case FillNotice::Cause::order:
            event.kind = fill.buy ? QStringLiteral("orderBought") : QStringLiteral("orderSold");
            event.bodyArgs = {
                {"price", price},
                {"qty", PushNumber{.value = static_cast<double>(fill.qty), .decimals = 0}}};
            break;
    }
    notify(fill.trader, event);
}

void FloorPush::onRankEntered(const QUuid& trader, std::int64_t rank) {
    if (rank == 1) {
        notify(trader, PushEvent{.kind = QStringLiteral("rankFirst"),
                                 .symbol = {},
                                 .titleArgs = {},
                                 .bodyArgs = {}});
        return;
    }
    notify(trader, PushEvent{.kind = QStringLiteral("rankEntered"),
                             .symbol = {},
                             .titleArgs = {},
                             .bodyArgs = {{"rank", PushNumber{.value = static_cast<double>(rank),
                                                              .decimals = 0}}}});
}

void FloorPush::onRankDropped(const QUuid& trader) {
    notify(
        trader,
        PushEvent{
            .kind = QStringLiteral("rankDropped"), .symbol = {}, .titleArgs = {}, .bodyArgs = {}});
}

core::Json FloorPush::save() const {
    return core::Json{
        {"vapidPrivateKey", platform::webpush::toBase64Url(vapid_.privateKey()).toStdString()}};
}

void FloorPush::restore(const core::Json& json) {
    try {
        vapid_ = platform::webpush::KeyPair::fromPrivateKey(platform::webpush::fromBase64Url(
            QByteArray::fromStdString(json.at("vapidPrivateKey").get<std::string>())));
    } catch (const platform::webpush::WebPushError& error) {
        throw core::JsonFormatError(std::string("push: ") + error.what());
    }
}

}  // namespace pm::floor
