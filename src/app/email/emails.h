#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

#include "api/generated/records.h"
#include "core/observable.h"
#include "core/single_flight.h"

namespace pm::api {
class EndpointEmails;
}

namespace pm::app::auth {
class SignedInUser;
}

namespace pm::app::email {

// Keeps the server told which interface language the signed-in trader uses, so its e-mails come
// in that language, and reads and saves the trader's e-mail switches for the settings screen.
class Emails {
  public:
    struct Dependencies {
        api::EndpointEmails& endpoint;
        auth::SignedInUser& signedInUser;
        // The language service: its notifications are followed.
        core::ChangeNotifier& language;
        // The tag of the current interface language ("en", "zh-Hant").
        std::function<QString()> languageTag;
    };

    // Over the process-wide client, its signed-in user and the language service; made on first
    // use.
    static Emails& instance();

    explicit Emails(Dependencies dependencies);
    Emails(const Emails&) = delete;
    Emails& operator=(const Emails&) = delete;

    // Reports the language now and again on every change of the signed-in user or the language.
    // Once: a second call only reports.
    void start();

    // The trader's settings from the server; fails as the call fails.
    QCoro::Task<api::EmailSettingsWire> settings();
    // Saves them; fails as the call fails.
    QCoro::Task<void> setSettings(api::EmailSettingsWire settings);
    // Whether a trader is signed in; the settings screen shows its e-mail section only then.
    bool signedIn() const;

    // Runs the report, or asks the running one for one more pass. Failures are logged.
    core::SharedTask<void> report();
    bool isReporting() const { return reports_.isRunning(); }

  private:
    struct Report {
        QString languageTag;
        QUuid userId;
        bool operator==(const Report&) const = default;
    };

    QCoro::Task<void> reportPass();

    Dependencies deps_;
    // What setLanguage was last told; none when signed out.
    std::optional<Report> last_;
    core::SingleFlight reports_;
    bool started_ = false;
    core::ListenerList<>::Handle userListener_;
    core::ListenerList<>::Handle languageListener_;
};

}  // namespace pm::app::email
