#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/ordered_map.h"
#include "model_server/model_accounts.h"
#include "model_server/model_catalog.h"
#include "model_server/model_options.h"
#include "tool_support/answered_marks.h"
#include "tool_support/http_listener.h"
#include "tool_support/http_wire.h"
#include "tool_support/state_file.h"
#include "tool_support/state_saves.h"

namespace pm::models {

using tools::HttpConnection;
using tools::HttpReply;
using tools::HttpRequest;

// The local model server: the gateway's API under /api/v1/, its web pages (/auth,
// /settings/keys, /privacy) and the control endpoint, on one port of 127.0.0.1. Every request
// meets the checks of a local server first (its Host and Origin, the run's secret for the
// control endpoint, a page's own origin for its forms, and the limits of its body).
class ModelServer : public QObject {
    Q_OBJECT

  public:
    // The state file's format: its sections are "accounts" (ModelAccounts) and "answers" (the
    // pages' one-time addresses answered in this run).
    static constexpr tools::StateFile::Format kStateFormat{
        .name = "plovermint-models-state", .version = 1, .owner = "the model server"};

    // Listens at once (throws std::runtime_error when it cannot, or when the data does not read).
    // With a state file it restores the account from it first; a file that does not read is
    // set aside (said on stderr) and the server starts empty.
    explicit ModelServer(ModelOptions options, QObject* parent = nullptr);
    // Saves the state file, when there is one and shutdown() did not.
    ~ModelServer() override;

    // Writes the state file now (also every --state-save-seconds, and within a second of a
    // change of the account); false when there is none or it could not be written (said on
    // stderr).
    bool saveState();
    // The final save, at a stop: no save follows it. Whether the state file (when there is one)
    // was written.
    bool shutdown();
    // Where the state file's fault went (empty when it read or there was none).
    const QString& stateSetAsideAs() const { return setAsideAs_; }

    quint16 port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>/": the web origin; the API is under "api/v1/".
    QUrl url() const;
    QUrl apiUrl() const { return url().resolved(QUrl(QStringLiteral("api/v1/"))); }

    core::Clock& clock() const { return *clock_; }
    core::FakeClock* steppedClock() const { return stepped_.get(); }
    ModelAccounts& accounts() { return accounts_; }
    const ModelOptions& options() const { return options_; }
    int completionsServed() const { return completions_; }
    // Where the request log goes (stdout unless set): one "<method> <path> <status>" per line.
    void setLogSink(std::function<void(const QByteArray&)> sink) { logSink_ = std::move(sink); }

    // The one script of the server's pages: the authorisation page's, which posts its form.
    static QByteArrayView authPageScript();

    // What becomes of a request once its head is in: refused (a foreign Host or Origin, the
    // control endpoint without the run's secret, a page's form posted from elsewhere) or read on
    // with the body its route needs at most.
    HttpConnection::Screening screen(const HttpRequest& head) const;
    // The answer to one whole request on the connection: a whole reply, or none when the request
    // became a stream. Throws std::exception for a fault of the server (a 500).
    std::optional<HttpReply> route(HttpConnection& connection, const HttpRequest& request);

  private:
    void restoreState();
    void handle(HttpConnection& connection, const HttpRequest& request);
    std::optional<HttpReply> api(HttpConnection& connection, const HttpRequest& request,
                                 const QString& path);
    std::optional<HttpReply> completion(HttpConnection& connection, const HttpRequest& request);
    HttpReply exchangeKey(const HttpRequest& request);
    HttpReply control(const QString& action, const HttpRequest& request);

    // Pages of the web site (model_pages.cpp).
    // The authorisation page; its answer as the page's script asks for it (model_pages.cpp).
    HttpReply authPage(const HttpRequest& request);
    HttpReply authAnswer(const HttpRequest& request);
    HttpReply keysPage(const HttpRequest& request);
    HttpReply privacyPage() const;
    // The keys page's session of a request: its form's, while it lasts, or a new one for a
    // script with the run's secret or the first visit of an address the run's program opened
    // (its one answer); none for anyone else.
    std::optional<QString> keysSession(const HttpRequest& request, const QString& formSession);

    ModelOptions options_;
    std::unique_ptr<core::FakeClock> stepped_;
    core::Clock* clock_ = nullptr;
    ModelCatalog catalog_;
    std::vector<StrategyTemplate> templates_;
    ModelAccounts accounts_;
    // The pages' one-time answers, kept with the run: each authorisation's challenge (allowed or
    // denied once, so that its address gives at most one code) and each address of the keys page
    // the run's program opened (shown once).
    tools::AnsweredMarks answers_;
    tools::HttpListener listener_;
    std::optional<CompletionFaults> nextFaults_;  // armed by /control/fault for one completion
    int completions_ = 0;
    std::function<void(const QByteArray&)> logSink_;
    std::unique_ptr<tools::StateFile> stateFile_;
    QString setAsideAs_;
    std::unique_ptr<tools::StateSaves> saves_;
    bool stopped_ = false;
    // The keys page's sessions that its addresses started, with when each ends.
    std::unordered_map<QString, std::int64_t, core::KeyHash> keysPageSessions_;
};

// {"error":{"code":N,"message":...}} with that status.
HttpReply errorReply(int status, const QString& message);
HttpReply jsonReply(const QJsonObject& object, int status = 200);

}  // namespace pm::models
