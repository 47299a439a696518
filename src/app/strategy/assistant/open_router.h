#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/strategy/assistant/open_router_values.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/random.h"
#include "core/shared_task.h"
#include "platform/deployment_settings.h"

class QNetworkAccessManager;

namespace pm::platform {
class PreferencesStore;
class SecureKeyValueStorage;
class UrlLauncher;
}  // namespace pm::platform

namespace pm::app::strategy {

// The trader's own account at the AI gateway, one per process: the key (kept in the keychain),
// how a key is obtained (the web key exchange with PKCE in the sign-in sheet, a code pasted from
// the browser, or a pasted key), the tool-capable models and the chosen one, and what the key
// has spent. Key, model and consent belong to the device: signing out leaves them.
//
// Requests go only to the build's gateway addresses, never follow a redirect (the bearer key
// must not travel on) and, but for the streamed completion, give up after `requestTimeout`.
// The key, codes, verifiers and states are never logged.
class OpenRouter : public core::ChangeNotifier {
    Q_OBJECT
  public:
    // The sign-in sheet: opens an address and gives the callback address of the scheme.
    using Sheet = std::function<QCoro::Task<QString>(QUrl address, QString callbackScheme)>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Dependencies {
        QNetworkAccessManager& http;
        platform::SecureKeyValueStorage& keychain;
        platform::PreferencesStore& preferences;
        Sheet sheet;
        platform::UrlLauncher& launcher;
        core::RandomSource& random;
        platform::DeploymentSettings settings;
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
    };

    static inline const QString kKeyEntry = QStringLiteral("pm.openRouter.key");
    static inline const QString kModelPreference = QStringLiteral("pm.openRouter.model");
    static inline const QString kCallbackScheme = QStringLiteral("plovermint");
    static inline const QString kKeyLabel = QStringLiteral("PloverMint");
    static inline const QString kStatePrefix = QStringLiteral("or.app.");

    explicit OpenRouter(Dependencies dependencies, QObject* parent = nullptr);
    ~OpenRouter() override;
    // The process's connection over the platform services and the build's addresses.
    static OpenRouter& instance();
    // Makes `router` the instance() (none: the process's own again), for tests: the gateway of a
    // local server the build's addresses do not name.
    static void setInstance(OpenRouter* router);

    // The gateway's API base (path "/api/v1/"), its "/auth" and "/settings/keys" pages, and its
    // "/privacy" page.
    QUrl api() const { return api_; }
    QUrl authPage() const;
    QUrl keysPage() const;
    QUrl privacyPage() const;

    // Reads the kept key and chosen model once; every call shares that read.
    core::SharedTask<void> load();
    bool loaded() const { return loaded_; }
    const std::optional<QString>& key() const { return key_; }
    const std::optional<QString>& chosenModelId() const { return chosenModelId_; }
    const std::optional<std::vector<OpenRouterModel>>& models() const { return models_; }
    bool busy() const { return busy_; }
    const std::optional<OpenRouterSpend>& spend() const { return spend_; }
    // The gateway answered the kept key with 401 or 403 (its key read, or a completion) since it
    // was kept or last read: the key is still kept, but no longer works.
    bool keyRefused() const { return keyRefused_; }
    // What a completion learned: the gateway refused `key` (ignored when another key is kept).
    void noteKeyRefused(const QString& key);

    // "Authorization" (with a key), "HTTP-Referer", "X-Title" and, for JSON, "Content-Type".
    Headers headers(bool json = false) const;
    // A request to `path` under the API with `headers`, no redirects and no time-out: the
    // streamed completion's.
    QNetworkRequest request(const QString& path, const Headers& headers) const;

    // The key exchange in the sheet: true when a key was kept, false when the sheet was closed.
    QCoro::Task<bool> connect();
    // A new verifier, and the authorisation address that shows the code instead of returning.
    QUrl startHeadless();
    // startHeadless(), opened in the browser.
    void openHeadless();
    // The gateway's keys page and privacy page, opened with the platform's launcher.
    void openKeysPage();
    void openPrivacyPage();
    // Exchanges a pasted code with the last headless verifier (kept on failure).
    QCoro::Task<void> connectWithCode(QString code);
    // Checks a pasted key with the gateway and keeps it.
    QCoro::Task<void> useKey(QString key);
    // Forgets the key (it stays valid at the gateway); the chosen model stays.
    QCoro::Task<void> disconnect();

    QCoro::Task<std::vector<OpenRouterModel>> loadModels();
    // The chosen model id, else the default of the loaded models.
    std::optional<QString> model() const;
    std::optional<OpenRouterModel> selectedModel() const;
    void setModel(const QString& id);
    static std::optional<OpenRouterModel> defaultModel(const std::vector<OpenRouterModel>& models);

    // The key's spend and the account's credit, read together; nothing without a key. Never
    // throws: what cannot be read is logged and left none.
    QCoro::Task<void> refreshSpend();

    // The reason of a failed reply: its JSON error message, else "HTTP <status>".
    static QString errorOf(int status, const QByteArray& body);

  private:
    struct Reply {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
    };
    QCoro::Task<void> readKept();
    QCoro::Task<Reply> send(QByteArray method, QString path, Headers headers, QByteArray body,
                            std::optional<QString> refused);
    static QJsonObject jsonOf(const Reply& reply);
    QCoro::Task<void> finish(QList<QPair<QString, QString>> parameters, QString verifier);
    QCoro::Task<void> keep(QString key);
    struct DataRead {
        std::optional<QJsonObject> data;
        bool refused = false;  // 401 or 403: the key is not accepted
    };
    QCoro::Task<DataRead> readData(QString path);
    QUrl authUrl(const QString& verifier, const std::optional<QString>& state,
                 const std::optional<QUrl>& callback) const;
    QString secret(int bytes);
    void setBusy(bool busy);

    Dependencies deps_;
    QUrl api_;
    QUrl web_;
    QString referrer_;
    std::optional<core::SharedTask<void>> loadTask_;
    bool loaded_ = false;
    std::optional<QString> key_;
    std::optional<QString> chosenModelId_;
    std::optional<std::vector<OpenRouterModel>> models_;
    bool busy_ = false;
    std::optional<QString> headlessVerifier_;
    std::optional<OpenRouterSpend> spend_;
    bool keyRefused_ = false;
    // Its calls may end after it (a reply that its manager deleted, a keychain's late answer):
    // past each wait they read nothing of it once it is gone.
    core::LifeToken life_;  // last: dies first
};

}  // namespace pm::app::strategy
