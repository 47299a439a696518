#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <optional>

#include "core/clock.h"
#include "core/shared_task.h"
#include "platform/platform_error.h"

namespace pm::platform {

class UrlLauncher;

// The web-authentication sheet: opens an address in the browser and waits until the browser is
// sent to an address of the callback scheme ("plovermint://auth?code=..."), then gives that
// whole address ("" when the platform hands back none).
//
// - A PlatformError "CANCELED" ends the wait on cancel(), after ten minutes, or when a new
//   authenticate() starts (one sheet at a time).
// - A PlatformError "LAUNCH_FAILED" when the browser did not open, or opened and then ended with
//   an error before the callback came (a browser that refuses to run).
// - An ArgumentError when the scheme is not a URL scheme (^[a-z][a-z\d+.-]*$).
//
// Callback addresses carry codes and tokens: nothing here logs more of them than scheme and path.
class WebAuthSession : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::minutes kTimeout{10};
    static inline const QString kLaunchFailed = QStringLiteral("LAUNCH_FAILED");

    virtual QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme) = 0;
    virtual void cancel() = 0;
    // A sheet is open; a view may offer Cancel meanwhile.
    virtual bool waiting() const = 0;

    // Throws ArgumentError unless `scheme` is a valid URL scheme.
    static void checkScheme(const QString& scheme);

  signals:
    void waitingChanged(bool waiting);
};

// An address as it may appear in a log line: scheme, host and path, no query or fragment.
QString addressForLog(const QUrl& url);

// A text field of a provider's answer ("error_description"), written in a form's encoding:
// "+" stands for a space, "%2B" for a plus. Empty when the query has no such field.
QString answerText(const QUrlQuery& query, const QString& key);

// The sheet over the system browser: the address opens with the UrlLauncher and the callback
// comes back through the desktop's scheme handler, which starts the program with the address;
// SingleInstance hands it to deliver().
class BrowserWebAuthSession final : public WebAuthSession {
    Q_OBJECT
  public:
    BrowserWebAuthSession(UrlLauncher& launcher,
                          core::TimerFactory& timers = core::Clock::system());
    ~BrowserWebAuthSession() override;

    QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme) override;
    void cancel() override;
    bool waiting() const override { return pending_.has_value(); }

    // Ends the wait with `url` when it has the scheme waited for; says whether it did.
    bool deliver(const QUrl& url);

  private:
    struct Pending {
        quint64 sheet;  // which authenticate() this wait belongs to
        QString scheme;
        core::Completer<QString> completer;
        core::Timer timeout;
    };
    void finish(std::exception_ptr error);

    UrlLauncher& launcher_;
    core::TimerFactory& timers_;
    std::optional<Pending> pending_;
    quint64 sheets_ = 0;
};

// For tests: answers with the scripted address, or fails with the scripted error; records what
// it was asked.
class FakeWebAuthSession final : public WebAuthSession {
    Q_OBJECT
  public:
    QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme) override;
    void cancel() override { ++cancels; }
    bool waiting() const override { return false; }

    QString answer;
    std::optional<QString> errorCode;  // fails with PlatformError of this code
    QList<QPair<QUrl, QString>> requests;
    int cancels = 0;
};

}  // namespace pm::platform
