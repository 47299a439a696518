#include "app/settings/legal_links.h"

#include "app/i18n/locale_settings.h"
#include "platform/deployment_settings.h"
#include "platform/platform_services.h"

namespace pm::app::shell {

namespace {

// The web site's base address (a deployment setting) followed by a page path.
QUrl siteAddress(const QString& path) {
    QString base = platform::DeploymentSettings::built().webUrl.toString();
    if (!base.endsWith(u'/'))
        base += u'/';
    return QUrl(base + path);
}

// The desktop hands addresses to the system's browser as an application of its own; there is
// no window to name.
QCoro::Task<bool> openInBrowser(QUrl address) {
    co_return platform::PlatformServices::instance().urlLauncher->open(address);
}

}  // namespace

QString LegalDoc::page() const {
    return value_ == terms ? QStringLiteral("terms") : QStringLiteral("privacy");
}

QString LegalDoc::title() const {
    const auto& legal = i18n::t().legal;
    return value_ == terms ? legal.terms() : legal.privacy();
}

QString LegalDoc::pathFor(i18n::AppLocale locale) const {
    if (locale == i18n::AppLocale::en)
        return page() + QStringLiteral(".html");
    return page() + u'.' + i18n::languageTag(locale) + QStringLiteral(".html");
}

QUrl LegalDoc::url() const {
    return siteAddress(pathFor(i18n::LocaleSettings::instance().currentLocale()));
}

QCoro::Task<bool> LegalDoc::open() const {
    return openInBrowser(url());
}

QString gameDisclaimer() {
    return i18n::t().legal.gameDisclaimer();
}

QCoro::Task<bool> openAboutPage() {
    return openInBrowser(siteAddress(QStringLiteral("about.html")));
}

}  // namespace pm::app::shell
