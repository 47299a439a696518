#pragma once

#include "app/i18n/app_locale.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <array>

namespace pm::app::shell {

// The terms and the privacy policy on the product's web site, in the interface language where
// the site has a translation. Pages open in the trader's browser, never inside the program.
class LegalDoc {
  public:
    enum Value { terms, privacy };

    constexpr LegalDoc(Value value) : value_(value) {}
    static constexpr std::array<Value, 2> values() { return {terms, privacy}; }

    constexpr Value value() const { return value_; }
    // The page name: "terms", "privacy".
    QString page() const;
    // The translated title, in the current language.
    QString title() const;
    // "terms.html" in English, else the page, the locale's language tag and ".html", set off by
    // dots: "terms.de.html", "privacy.zh-Hant.html".
    QString pathFor(i18n::AppLocale locale) const;
    // The web site's base address followed by pathFor of the current locale.
    QUrl url() const;
    // Opens url in the browser; whether the platform took it.
    QCoro::Task<bool> open() const;

    friend constexpr bool operator==(LegalDoc, LegalDoc) = default;

  private:
    Value value_;
};

// The fixed notice that the game is played with play money, in the current language.
QString gameDisclaimer();

// Opens the web site's about page (it has no translations) in the browser.
QCoro::Task<bool> openAboutPage();

}  // namespace pm::app::shell
