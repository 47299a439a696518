#include "app/settings/legal_links.h"

#include "app/i18n/locale_settings.h"
#include "platform/deployment_settings.h"
#include "platform/platform_services.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace pm::app::shell {
namespace {

using i18n::AppLocale;

QString site() {
    QString base = platform::DeploymentSettings::built().webUrl.toString();
    return base.endsWith(u'/') ? base : base + u'/';
}

// Switches the process's texts for one test, back to English after it.
class ProcessLocale {
  public:
    explicit ProcessLocale(AppLocale locale) {
        test::runTask(i18n::LocaleSettings::instance().setLocale(locale));
    }
    ~ProcessLocale() { test::runTask(i18n::LocaleSettings::instance().setLocale(AppLocale::en)); }
};

TEST(LegalLinks, PathsCarryTheLanguageTagOutsideEnglish) {
    const LegalDoc terms = LegalDoc::terms;
    const LegalDoc privacy = LegalDoc::privacy;
    EXPECT_EQ(terms.pathFor(AppLocale::en), u"terms.html");
    EXPECT_EQ(terms.pathFor(AppLocale::de), u"terms.de.html");
    EXPECT_EQ(terms.pathFor(AppLocale::nb), u"terms.nb.html");
    EXPECT_EQ(terms.pathFor(AppLocale::icelandic), u"terms.is.html");
    EXPECT_EQ(privacy.pathFor(AppLocale::en), u"privacy.html");
    EXPECT_EQ(privacy.pathFor(AppLocale::zhHant), u"privacy.zh-Hant.html");
    EXPECT_EQ(privacy.pathFor(AppLocale::zhHans), u"privacy.zh-Hans.html");
}

TEST(LegalLinks, TitlesAndDisclaimerInEnglish) {
    EXPECT_EQ(LegalDoc(LegalDoc::terms).title(), u"Terms of Service");
    EXPECT_EQ(LegalDoc(LegalDoc::privacy).title(), u"Privacy Policy");
    EXPECT_TRUE(gameDisclaimer().startsWith(u"plovermint is a game: play money (ZLD)"));
}

TEST(LegalLinks, AddressesFollowTheCurrentLocale) {
    const LegalDoc terms = LegalDoc::terms;
    EXPECT_EQ(terms.url().toString(), site() + QStringLiteral("terms.html"));
    {
        const ProcessLocale german(AppLocale::de);
        EXPECT_EQ(terms.url().toString(), site() + QStringLiteral("terms.de.html"));
    }
    {
        const ProcessLocale norwegian(AppLocale::nb);
        EXPECT_EQ(LegalDoc(LegalDoc::privacy).url().toString(),
                  site() + QStringLiteral("privacy.nb.html"));
    }
    {
        const ProcessLocale chinese(AppLocale::zhHant);
        EXPECT_EQ(LegalDoc(LegalDoc::privacy).url().toString(),
                  site() + QStringLiteral("privacy.zh-Hant.html"));
    }
}

TEST(LegalLinks, OpeningReachesTheLauncherWithTheFullAddress) {
    const QTemporaryDir directory;
    platform::ScopedPlatformServices scoped(
        platform::PlatformServices::createFakes(directory.path()));
    auto& launcher = dynamic_cast<platform::FakeUrlLauncher&>(*scoped.services().urlLauncher);
    const ProcessLocale german(AppLocale::de);

    EXPECT_TRUE(test::runTask(LegalDoc(LegalDoc::terms).open()));
    EXPECT_TRUE(test::runTask(openAboutPage()));  // about has no translations
    launcher.accept = false;
    EXPECT_FALSE(test::runTask(LegalDoc(LegalDoc::privacy).open()));
    EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl(site() + QStringLiteral("terms.de.html")),
                                            QUrl(site() + QStringLiteral("about.html")),
                                            QUrl(site() + QStringLiteral("privacy.de.html"))}));
}

}  // namespace
}  // namespace pm::app::shell
