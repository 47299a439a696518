/*
 * Reports the interface language to the server and forwards the e-mail settings calls to the same
 * endpoint. The two listeners and start() all go through report(), whose single-flight runner
 * executes reportPass() and hands its failures to logReportFailure(). The pass compares the
 * current user and language with last_, so a trigger that changes neither sends nothing.
 */
#include "app/email/emails.h"

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/app_locale.h"
#include "app/i18n/locale_settings.h"
#include "app/settings/language.h"
#include "core/failures.h"
#include "core/log.h"

namespace pm::app::email {

namespace {

void logReportFailure(std::exception_ptr error) {
    core::logDebug(QStringLiteral("emails: reporting the language failed: ") +
                   core::errorMessage(std::move(error)));
}

}  // namespace

Emails& Emails::instance() {
    // Kept for the life of the process: never destroyed.
    static Emails* const emails = new Emails(Dependencies{
        .endpoint = auth::client().emails,
        .signedInUser = auth::signedInUser(),
        .language = shell::Language::instance(),
        .languageTag =
            [] { return i18n::languageTag(i18n::LocaleSettings::instance().currentLocale()); },
    });
    return *emails;
}

Emails::Emails(Dependencies dependencies)
    : deps_(std::move(dependencies)), reports_([this] { return reportPass(); }, logReportFailure) {}

void Emails::start() {
    // The flag keeps a second call from adding the listeners again.
    if (!started_) {
        started_ = true;
        userListener_ = deps_.signedInUser.addListener([this] { report(); });
        languageListener_ = deps_.language.addListener([this] { report(); });
    }
    report();
}

QCoro::Task<api::EmailSettingsWire> Emails::settings() {
    return deps_.endpoint.settings();
}

QCoro::Task<void> Emails::setSettings(api::EmailSettingsWire settings) {
    return deps_.endpoint.setSettings(std::move(settings));
}

bool Emails::signedIn() const {
    return deps_.signedInUser.value().has_value();
}

core::SharedTask<void> Emails::report() {
    return reports_.trigger();
}

QCoro::Task<void> Emails::reportPass() {
    const auto& session = deps_.signedInUser.value();
    if (!session) {
        last_.reset();  // the next sign-in reports afresh
        co_return;
    }
    // Tag and user are copied before the wait, because the session may change while the call runs.
    // After "en" went out for one user, "zh-Hant" or another user differs and is sent.
    const Report next{.languageTag = deps_.languageTag(), .userId = session->authUserId};
    if (last_ == next) {
        co_return;
    }
    co_await deps_.endpoint.setLanguage(next.languageTag);
    // Reached when the call succeeded; a failure throws past it, so the next trigger sends the
    // same report again.
    last_ = next;
}

}  // namespace pm::app::email
