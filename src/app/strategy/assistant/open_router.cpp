/*
 * Runs the gateway connection as coroutines over one shared object. A key comes in through the
 * sheet, a pasted code or a pasted key, and all three ways end in keep(), which stores it before
 * it takes effect in memory. Their requests go through send(), which turns failures into
 * OpenRouterException with translated text. The object can be destroyed while a call waits, so
 * coroutines check a LifeGuard before they touch members again. Changes to what the accessors
 * report are announced through notifyListeners().
 */
#include "app/strategy/assistant/open_router.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>

#include "app/auth/sign_in_flows.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/open_router_replies.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/reply_end.h"
#include "platform/platform_error.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"
#include "platform/secure_key_value_storage.h"
#include "platform/url_launcher.h"

namespace pm::app::strategy {

namespace {

const auto& routerTexts() {
    return i18n::t().strategyChat.openRouter;
}

OpenRouterException routerFailure(const QString& message,
                                  std::optional<int> status = std::nullopt) {
    return OpenRouterException(message, status);
}

QString what(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// What a wait of a gateway that was destroyed meanwhile ends in: its callers read nothing of it.
core::StateError routerGone() {
    return core::StateError("OpenRouter: the gateway was destroyed during the call");
}

}  // namespace

// The referrer is webUrl cut down to its scheme, host and port, so no path, query or user info
// goes out in the HTTP-Referer header.
OpenRouter::OpenRouter(Dependencies dependencies, QObject* parent)
    : core::ChangeNotifier(parent),
      deps_(std::move(dependencies)),
      api_(deps_.settings.openRouterApiUrl),
      web_(deps_.settings.openRouterWebUrl),
      referrer_(deps_.settings.webUrl
                    .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                              QUrl::RemoveUserInfo)
                    .toString()) {}

OpenRouter::~OpenRouter() = default;

namespace {

// The pointer is not owned: whoever sets a router must set null again before destroying it, or
// instance() would return a dangling reference.
OpenRouter*& instanceOverride() {
    static OpenRouter* router = nullptr;
    return router;
}

}  // namespace

void OpenRouter::setInstance(OpenRouter* router) {
    instanceOverride() = router;
}

OpenRouter& OpenRouter::instance() {
    // The override is looked at on each call, so setInstance() takes effect even after the
    // process's own router was made, and null brings that one back.
    if (OpenRouter* chosen = instanceOverride()) {
        return *chosen;
    }
    // Made on first use and never destroyed: coroutines of the gateway may outlive any scope.
    static OpenRouter* const router = [] {
        // The first use dereferences the storage, preferences and launcher services, so they must
        // be set up before it.
        auto& services = platform::PlatformServices::instance();
        auto* http = new QNetworkAccessManager();
        return new OpenRouter(Dependencies{
            .http = *http,
            .keychain = *services.secureStorage,
            .preferences = *services.preferences,
            .sheet =
                [](QUrl address, QString scheme) {
                    // webAuth is looked up when the sheet opens, not bound here like the other
                    // services, so it is not needed until the first connect().
                    return platform::PlatformServices::instance().webAuth->authenticate(
                        std::move(address), std::move(scheme));
                },
            .launcher = *services.urlLauncher,
            .random = core::RandomSource::secure(),
            .settings = platform::DeploymentSettings::built(),
        });
    }();
    return *router;
}

QUrl OpenRouter::authPage() const {
    return web_.resolved(QUrl(QStringLiteral("/auth")));
}
QUrl OpenRouter::keysPage() const {
    return web_.resolved(QUrl(QStringLiteral("/settings/keys")));
}
QUrl OpenRouter::privacyPage() const {
    return web_.resolved(QUrl(QStringLiteral("/privacy")));
}

core::SharedTask<void> OpenRouter::load() {
    // The first call starts the read and keeps its task, so later callers join the same read, even
    // once it has finished.
    if (!loadTask_) {
        loadTask_ = core::SharedTask<void>(readKept());
    }
    return *loadTask_;
}

QCoro::Task<void> OpenRouter::readKept() {
    // The guard is a local of the coroutine and turns false when the router is destroyed, so it
    // can still be asked after a wait, when members may be gone.
    const core::LifeGuard guard = life_.guard();
    std::optional<QString> kept;
    // The two reads fail separately: an unreadable keychain leaves the key empty, but the model is
    // still read and the load still completes.
    try {
        kept = co_await deps_.keychain.get(kKeyEntry);
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("OpenRouter key unreadable: ") + what(error));
    }
    if (!guard) {
        co_return;
    }
    std::optional<QString> chosen;
    try {
        chosen = deps_.preferences.getString(kModelPreference);
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("OpenRouter model unreadable: ") + what(error));
    }
    if (!loaded_) {  // a key kept meanwhile is newer than the one read
        // An empty stored string counts as no key. A model chosen with setModel() while the
        // keychain was being read wins over the stored one.
        key_ = kept && !kept->isEmpty() ? kept : std::nullopt;
        chosenModelId_ = chosenModelId_ ? chosenModelId_ : chosen;
    }
    loaded_ = true;
    notifyListeners();
}

OpenRouter::Headers OpenRouter::headers(bool json) const {
    Headers out;
    // Without a key the Authorization header is left out, which lets loadModels() send its request
    // before anything is connected.
    if (key_) {
        out.append(qMakePair(QByteArray("Authorization"), "Bearer " + key_->toUtf8()));
    }
    out.append(qMakePair(QByteArray("HTTP-Referer"), referrer_.toUtf8()));
    out.append(qMakePair(QByteArray("X-Title"), kKeyLabel.toUtf8()));
    if (json) {
        out.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    return out;
}

QNetworkRequest OpenRouter::request(const QString& path, const Headers& headers) const {
    // A relative path replaces what follows the base's last slash: "key" under "/api/v1/" gives
    // "/api/v1/key", but under "/api/v1" it would give "/api/key". The base must therefore end in
    // a slash, and paths must not start with one.
    QNetworkRequest request(api_.resolved(QUrl(path)));
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // With manual redirects a 3xx answer comes back as the reply itself, and send() then reports
    // it as a failure because it lies outside 200 to 299.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// The parameters are taken by value because the coroutine still uses them after it suspends, when
// a caller's temporaries may be gone. `refused` is the text for a 401 or 403; without it those are
// reported like other failing statuses.
QCoro::Task<OpenRouter::Reply> OpenRouter::send(QByteArray method, QString path, Headers headers,
                                                QByteArray body, std::optional<QString> refused) {
    QNetworkRequest outgoing = request(path, headers);
    // Checked before anything is sent, so the headers, which may hold the bearer key, do not go to
    // an address the platform's rule rejects.
    if (!platform::isAllowedEndpoint(outgoing.url())) {
        core::logDebug(QStringLiteral("OpenRouter unreachable: not a secure address"));
        throw routerFailure(routerTexts().unreachable());
    }
    // Qt counts this time while no bytes move, so the default of 30 seconds bounds a stall and
    // does not cut off a long reply that keeps arriving.
    outgoing.setTransferTimeout(static_cast<int>(deps_.requestTimeout.count()));
    // The QPointer turns null if the reply is deleted during the wait, which the check after it
    // relies on; a raw pointer would dangle there.
    QPointer<QNetworkReply> reply = deps_.http.sendCustomRequest(outgoing, method, body);
    co_await core::replyEnd(reply.get());
    if (!reply) {
        core::logDebug(QStringLiteral("OpenRouter unreachable: the request was dropped"));
        throw routerFailure(routerTexts().unreachable());
    }
    // Deletion waits for the event loop, so the reply can still be read below as long as no await
    // comes in between.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status exists once a server has answered, so without one the exchange itself failed. Qt
    // aborts a transfer that times out and reports OperationCanceledError, hence the same text for
    // both codes.
    if (!status.isValid()) {
        const auto error = reply->error();
        if (error == QNetworkReply::OperationCanceledError ||
            error == QNetworkReply::TimeoutError) {
            // Logs the path without its query: "models?supported_parameters=tools" becomes
            // "models".
            core::logDebug(QStringLiteral("OpenRouter took too long: ") + path.section(u'?', 0, 0));
            throw routerFailure(routerTexts().tookTooLong());
        }
        core::logDebug(QStringLiteral("OpenRouter unreachable: ") + reply->errorString());
        throw routerFailure(routerTexts().unreachable());
    }
    Reply out{.status = status.toInt(),
              .body = reply->readAll(),
              .contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    if (out.status >= 200 && out.status <= 299) {
        co_return out;
    }
    // A 403 to a pasted key gives the caller's own text, while a 500 without a JSON message gives
    // the reason "HTTP 500". Both exceptions carry the status, from which readData() tells a
    // refused key from other failures.
    if (refused && (out.status == 401 || out.status == 403)) {
        throw routerFailure(*refused, out.status);
    }
    throw routerFailure(routerTexts().refused({.reason = errorOf(out.status, out.body)}),
                        out.status);
}

QString OpenRouter::errorOf(int status, const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Qt's JSON accessors return empty or undefined values on a wrong type, so a body that is not
    // JSON falls through to the status text.
    const QJsonValue error = document.object().value(QLatin1String("error"));
    const QJsonValue message = error.toObject().value(QLatin1String("message"));
    if (document.isObject() && error.isObject() && message.isString()) {
        return message.toString();
    }
    return QStringLiteral("HTTP ") + QString::number(status);
}

QJsonObject OpenRouter::jsonOf(const Reply& reply) {
    return open_router_replies::replyObject(reply.body, reply.contentType);
}

QString OpenRouter::secret(int bytes) {
    return auth::randomToken(deps_.random, bytes);
}

void OpenRouter::setBusy(bool busy) {
    busy_ = busy;
    notifyListeners();
}

// Builds the sign-in page's address for both flows: connect() passes a state and a callback,
// startHeadless() neither. The page gets only the challenge derived from the verifier; finish()
// sends the verifier itself later, which proves that the code is redeemed by whoever started the
// flow.
QUrl OpenRouter::authUrl(const QString& verifier, const std::optional<QString>& state,
                         const std::optional<QUrl>& callback) const {
    QUrlQuery query;
    if (callback) {
        // The callback is encoded before it is added, ':' as %3A and '/' as %2F, so that no
        // character of it can be read as part of the outer query.
        query.addQueryItem(QStringLiteral("callback_url"),
                           QString::fromUtf8(QUrl::toPercentEncoding(callback->toString())));
    }
    query.addQueryItem(QStringLiteral("code_challenge"), auth::challengeOf(verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    if (state) {
        query.addQueryItem(QStringLiteral("state"), *state);
    }
    query.addQueryItem(QStringLiteral("key_label"), kKeyLabel);
    QUrl address = authPage();
    address.setQuery(query);
    return address;
}

QCoro::Task<bool> OpenRouter::connect() {
    const core::LifeGuard guard = life_.guard();
    const QString verifier = secret(32);
    const QString state = kStatePrefix + secret(16);
    setBusy(true);
    const QUrl callback = deps_.settings.webUrl.resolved(QUrl(QStringLiteral("/auth/openrouter")));
    QString returned;
    try {
        const QUrl address = authUrl(verifier, state, callback);
        returned = co_await deps_.sheet(address, kCallbackScheme);
    } catch (const platform::PlatformError& error) {
        if (guard) {
            setBusy(false);
        }
        // A closed sheet is not a failure, so it ends in false; other platform errors reach the
        // caller unchanged.
        if (error.code() == QLatin1String("CANCELED")) {
            co_return false;
        }
        throw;
    } catch (...) {
        if (guard) {
            setBusy(false);
        }
        throw;
    }
    if (!guard) {
        throw routerGone();
    }
    try {
        const auto parameters = QUrlQuery(QUrl(returned)).queryItems(QUrl::FullyDecoded);
        // The answer must bring back the state made for this call, so one that belongs to another
        // sign-in is rejected before its code is exchanged.
        if (open_router_replies::onlyValue(parameters, QStringLiteral("state")) != state) {
            throw routerFailure(routerTexts().notVerified());
        }
        co_await finish(parameters, verifier);
    } catch (...) {
        // finish() also throws when the router was destroyed during its waits, so busy is reset
        // only while there is still an object to reset.
        if (guard) {
            setBusy(false);
        }
        throw;
    }
    if (!guard) {
        throw routerGone();
    }
    setBusy(false);
    co_return true;
}

// Trades a code for a key and keeps it. connect() passes the callback's parameters and
// connectWithCode() a list with just the code, so both go through the same answeredCode() step.
QCoro::Task<void> OpenRouter::finish(QList<QPair<QString, QString>> parameters, QString verifier) {
    const core::LifeGuard guard = life_.guard();
    const QString code = open_router_replies::answeredCode(parameters);
    const QJsonObject body{{QStringLiteral("code"), code},
                           {QStringLiteral("code_verifier"), verifier},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    // headers() is not used here, because with a key already kept it would add that key to an
    // exchange that rests on the code and verifier alone.
    Headers jsonOnly;
    jsonOnly.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    QCoro::Task<Reply> exchange =
        send(QByteArrayLiteral("POST"), QStringLiteral("auth/keys"), jsonOnly,
             QJsonDocument(body).toJson(QJsonDocument::Compact), routerTexts().codeRefused());
    const Reply reply = co_await std::move(exchange);
    if (!guard) {
        throw routerGone();
    }
    co_await keep(open_router_replies::exchangedKeyOf(jsonOf(reply)));
}

QCoro::Task<void> OpenRouter::keep(QString key) {
    const core::LifeGuard guard = life_.guard();
    // The keychain write comes first: if it throws, key_ is unchanged and memory does not claim a
    // key that was not stored.
    co_await deps_.keychain.set(kKeyEntry, key);
    if (!guard) {
        throw routerGone();
    }
    key_ = key;
    keyRefused_ = false;
    // Also tells a readKept() still waiting for the keychain not to put an older key back.
    loaded_ = true;
    if (!loadTask_) {
        core::Completer<void> done;
        done.complete();
        loadTask_ = done.future();
    }
    notifyListeners();
}

QUrl OpenRouter::startHeadless() {
    // Each call replaces the verifier, so a code from a page opened earlier would be sent with a
    // verifier that does not match it.
    headlessVerifier_ = secret(32);
    return authUrl(*headlessVerifier_, std::nullopt, std::nullopt);
}

void OpenRouter::openHeadless() {
    if (!deps_.launcher.open(startHeadless())) {
        core::logDebug(QStringLiteral("OpenRouter page did not open"));
    }
}

void OpenRouter::openKeysPage() {
    if (!deps_.launcher.open(keysPage())) {
        core::logDebug(QStringLiteral("OpenRouter page did not open"));
    }
}

void OpenRouter::openPrivacyPage() {
    if (!deps_.launcher.open(privacyPage())) {
        core::logDebug(QStringLiteral("OpenRouter page did not open"));
    }
}

QCoro::Task<void> OpenRouter::connectWithCode(QString code) {
    // A code can be redeemed only with the verifier whose challenge its page was given, so
    // startHeadless() must have run first on this router.
    if (!headlessVerifier_) {
        throw routerFailure(routerTexts().notVerified());
    }
    const core::LifeGuard guard = life_.guard();
    // Copied because startHeadless() may replace the member while the exchange waits.
    const QString verifier = *headlessVerifier_;
    setBusy(true);
    try {
        QList<QPair<QString, QString>> parameters;
        parameters.append(qMakePair(QStringLiteral("code"), code.trimmed()));
        QCoro::Task<void> exchanged = finish(parameters, verifier);
        co_await std::move(exchanged);
    } catch (...) {
        if (guard) {
            setBusy(false);
        }
        throw;
    }
    if (!guard) {
        throw routerGone();
    }
    // Drops the verifier only if it is still the one just used; a page opened during the exchange
    // keeps its own for the next code.
    if (headlessVerifier_ == verifier) {
        headlessVerifier_.reset();
    }
    setBusy(false);
}

QCoro::Task<void> OpenRouter::useKey(QString key) {
    const QString pasted = key.trimmed();
    if (pasted.isEmpty()) {
        throw routerFailure(routerTexts().keyRefused());
    }
    const core::LifeGuard guard = life_.guard();
    setBusy(true);
    try {
        Headers checked = headers();
        // headers() may carry the kept key, which is taken out so that the gateway judges the
        // pasted one.
        checked.removeIf([](const auto& header) { return header.first == "Authorization"; });
        checked.prepend(qMakePair(QByteArray("Authorization"), "Bearer " + pasted.toUtf8()));
        const Reply reply = co_await send("GET", QStringLiteral("key"), checked, QByteArray(),
                                          routerTexts().keyRefused());
        // The parsed object itself is not needed: an exception from the parse ends the check
        // before the pasted key is kept.
        static_cast<void>(jsonOf(reply));
        if (!guard) {
            throw routerGone();
        }
        co_await keep(pasted);
    } catch (...) {
        if (guard) {
            setBusy(false);
        }
        throw;
    }
    setBusy(false);
}

QCoro::Task<void> OpenRouter::disconnect() {
    const core::LifeGuard guard = life_.guard();
    // The stored key goes first: if this throws, the key, models and spend in memory stay as they
    // were.
    co_await deps_.keychain.set(kKeyEntry, std::nullopt);
    if (!guard) {
        throw routerGone();
    }
    key_.reset();
    keyRefused_ = false;
    // Without the list, selectedModel() gives none until the next loadModels(), and model() can
    // return only a chosen id.
    models_.reset();
    spend_.reset();
    notifyListeners();
}

QCoro::Task<std::vector<OpenRouterModel>> OpenRouter::loadModels() {
    const core::LifeGuard guard = life_.guard();
    const Reply reply = co_await send("GET", QStringLiteral("models?supported_parameters=tools"),
                                      headers(), QByteArray(), std::nullopt);
    std::vector<OpenRouterModel> list = open_router_replies::modelsOf(jsonOf(reply));
    // The caller gets its list even when the router is gone; only storing and announcing it are
    // skipped.
    if (!guard) {
        co_return list;
    }
    models_ = list;
    notifyListeners();
    co_return list;
}

std::optional<QString> OpenRouter::model() const {
    if (chosenModelId_) {
        return chosenModelId_;
    }
    // The default follows the loaded list, so it is none before loadModels() and may change when
    // another list arrives.
    const auto fallback = defaultModel(models_.value_or(std::vector<OpenRouterModel>{}));
    return fallback ? std::optional(fallback->id) : std::nullopt;
}

std::optional<OpenRouterModel> OpenRouter::selectedModel() const {
    const auto id = model();
    if (!id || !models_) {
        return std::nullopt;
    }
    // A chosen id that the list does not hold gives none here although model() still returns it;
    // consentNamesFor() then reads its names from the id.
    const auto found = std::find_if(models_->begin(), models_->end(),
                                    [&](const OpenRouterModel& m) { return m.id == *id; });
    return found != models_->end() ? std::optional(*found) : std::nullopt;
}

void OpenRouter::setModel(const QString& id) {
    // Memory and listeners come before the preference write, so if that write throws, the choice
    // still holds in this process.
    chosenModelId_ = id;
    notifyListeners();
    deps_.preferences.setString(kModelPreference, id);
}

std::optional<OpenRouterModel> OpenRouter::defaultModel(
    const std::vector<OpenRouterModel>& models) {
    static const QLatin1String prefixes[] = {QLatin1String("anthropic/claude-sonnet"),
                                             QLatin1String("openai/gpt-5"),
                                             QLatin1String("google/gemini-2.5-pro")};
    // The prefixes rank above the list's order: in a list of "openai/gpt-5" followed by
    // "anthropic/claude-sonnet-4" the second is picked. Without a match the first entry is taken,
    // and an empty list gives none.
    for (const QLatin1String prefix : prefixes) {
        const auto found = std::find_if(models.begin(), models.end(),
                                        [&](const auto& m) { return m.id.startsWith(prefix); });
        if (found != models.end()) {
            return *found;
        }
    }
    return models.empty() ? std::nullopt : std::optional(models.front());
}

// Turns a failed GET into an empty DataRead instead of an exception, so refreshSpend() can use one
// record when the other fails.
QCoro::Task<OpenRouter::DataRead> OpenRouter::readData(QString path) {
    DataRead read;
    try {
        const Reply reply = co_await send("GET", path, headers(), QByteArray(), std::nullopt);
        const QJsonValue data = jsonOf(reply).value(QLatin1String("data"));
        if (data.isObject()) {
            read.data = data.toObject();
        }
    } catch (const OpenRouterException& error) {
        core::logDebug(QStringLiteral("OpenRouter ") + path + QStringLiteral(" unread: ") +
                       what(error));
        // An exception without a status, as after a time-out, matches neither number, so a network
        // failure is not taken for a refused key.
        read.refused = error.status() == 401 || error.status() == 403;
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("OpenRouter ") + path + QStringLiteral(" unread: ") +
                       what(error));
    }
    co_return read;
}

void OpenRouter::noteKeyRefused(const QString& key) {
    // A repeated report of the same key changes nothing and does not notify again. The first one
    // also drops the spend, as refreshSpend() does for a refused key.
    if (key_ == key && !keyRefused_) {
        keyRefused_ = true;
        spend_.reset();
        notifyListeners();
    }
}

QCoro::Task<void> OpenRouter::refreshSpend() {
    if (!key_) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    // The key may change while the reads wait, so the one they were sent with is remembered, and a
    // mismatch afterwards discards both results.
    const QString readWith = *key_;
    // Both reads are in flight before either is awaited.
    QCoro::Task<DataRead> keyRead = readData(QStringLiteral("key"));
    // A QCoro::Task runs up to its first wait as soon as it is made, so creating it sends the
    // request and the awaits below only collect the results.
    QCoro::Task<DataRead> creditsRead = readData(QStringLiteral("credits"));
    const DataRead keyReply = co_await std::move(keyRead);
    const DataRead creditsReply = co_await std::move(creditsRead);
    if (!guard) {
        co_return;
    }
    const std::optional<QJsonObject>& keyData = keyReply.data;
    const std::optional<QJsonObject>& credits = creditsReply.data;
    std::optional<OpenRouterSpend> spend;
    try {
        // A record that makes this throw still counts below as an answer, so the key is marked
        // accepted while the spend stays none.
        spend = keyData ? OpenRouterSpend::fromKey(*keyData) : std::nullopt;
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("OpenRouter key unread: ") + what(error));
    }
    const std::optional<double> credit =
        credits ? open_router_replies::creditOf(*credits) : std::nullopt;
    if (key_ != readWith) {  // disconnected or another key kept meanwhile
        co_return;
    }
    // The key record says whether the gateway takes the key: refused, or answered again.
    if (keyReply.refused) {
        keyRefused_ = true;
    } else if (keyData) {
        keyRefused_ = false;
    }
    // If the key read failed without a refusal, keyRefused_ keeps its last value and the spend is
    // cleared. If only the credits read failed, the spend is kept with an empty credit.
    spend_ = spend && !keyRefused_ ? std::optional(spend->withCredit(credit)) : std::nullopt;
    notifyListeners();
}

}  // namespace pm::app::strategy
