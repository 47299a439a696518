/*
 * Checks the web addresses the program opens, from the file name for a language to the page that
 * answers. The addresses follow a locale setting shared by the whole process, so tests switch it
 * through a guard that returns to English. Opening goes through the installed platform services,
 * where a fake launcher records each address. The last test collects those addresses and crawls
 * them on a local server.
 */
#include "app/settings/legal_links.h"

#include "app/i18n/locale_settings.h"
#include "app/settings/update_gate.h"
#include "floor_server/floor_server.h"
#include "floor_server/floor_test_http.h"
#include "platform/deployment_settings.h"
#include "platform/platform_services.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

namespace pm::app::shell {
namespace {

using i18n::AppLocale;

// Ends in exactly one added slash if the built address has none, so a file name can be appended
// directly and the prefix can be cut off by length.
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
    // The name carries the language tag, not the enumerator's name: icelandic becomes "is", and
    // the Chinese variants keep their script, as in "zh-Hant".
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
    // Declared before the services that are given its path, so the directory is removed only after
    // they are gone.
    const QTemporaryDir directory;
    platform::ScopedPlatformServices scoped(
        platform::PlatformServices::createFakes(directory.path()));
    // A cast to a reference throws if the launcher is not the fake, so a wrong set-up stops the
    // test here.
    auto& launcher = dynamic_cast<platform::FakeUrlLauncher&>(*scoped.services().urlLauncher);
    const ProcessLocale german(AppLocale::de);

    EXPECT_TRUE(test::runTask(LegalDoc(LegalDoc::terms).open()));
    EXPECT_TRUE(test::runTask(openAboutPage()));  // about has no translations
    // A launcher that refuses makes open() return false, but the address is still recorded, which
    // is why three addresses are expected below.
    launcher.accept = false;
    EXPECT_FALSE(test::runTask(LegalDoc(LegalDoc::privacy).open()));
    EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl(site() + QStringLiteral("terms.de.html")),
                                            QUrl(site() + QStringLiteral("about.html")),
                                            QUrl(site() + QStringLiteral("privacy.de.html"))}));
}

// Every address of the web site that the program opens (its legal links in every language, the
// menu's About and Help, the update gate's page), taken from the program itself and asked of the
// local floor, which serves the site for a local run; and every link on those pages.
TEST(LegalLinks, EveryPageOfTheSiteTheProgramOpensAnswersOnTheLocalFloor) {
    const QTemporaryDir directory;
    platform::ScopedPlatformServices scoped(
        platform::PlatformServices::createFakes(directory.path()));
    auto& launcher = dynamic_cast<platform::FakeUrlLauncher&>(*scoped.services().urlLauncher);
    for (const AppLocale locale : i18n::allAppLocales()) {
        const ProcessLocale shown(locale);
        EXPECT_TRUE(test::runTask(LegalDoc(LegalDoc::terms).open()));
        EXPECT_TRUE(test::runTask(LegalDoc(LegalDoc::privacy).open()));
    }
    EXPECT_TRUE(test::runTask(openAboutPage()));
    const QUrl webUrl(site());
    QList<QUrl> pending = launcher.opened;
    // The update page: the feed's address when it is the site's, else the site itself (the local
    // floor's feed names a plain-http page).
    pending.append(UpdateGate::updateTargetFor(std::nullopt, webUrl));
    // Two documents per language, plus the About page and the update target. With three languages
    // that would be 2 * 3 + 2 = 8.
    ASSERT_EQ(pending.size(), 2 * static_cast<int>(i18n::allAppLocales().size()) + 2);

    floor::FloorServer floor(test::floorOptions());
    QNetworkAccessManager http;
    std::set<QString> asked;
    // Walks the site breadth first: addresses are taken from the front and links found on a page
    // are added at the end.
    while (!pending.isEmpty()) {
        const QUrl opened = pending.takeFirst();
        // Holds for found links too, so a page that links away from the site fails here. The next
        // line relies on it when it cuts the prefix off by length.
        ASSERT_TRUE(opened.toString().startsWith(site())) << opened.toString().toStdString();
        // Moves the address from the public site to the local server: the site's prefix plus
        // "terms.de.html" becomes "terms.de.html" below the floor's own address, and the bare site
        // becomes its root.
        const QUrl onTheFloor = floor.url().resolved(QUrl(opened.toString().mid(site().size())));
        // Pages may link to each other, so one already asked for is skipped. Without this the loop
        // might never end.
        if (!asked.insert(onTheFloor.toString()).second) {
            continue;
        }
        const test::FetchReply page = test::fetch(http, onTheFloor);
        EXPECT_EQ(page.status, 200) << onTheFloor.toString().toStdString();
        const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
        for (auto it = href.globalMatch(QString::fromUtf8(page.body)); it.hasNext();) {
            // Relative links are resolved against the public address, not the local one, so that
            // they pass the prefix check when their turn comes.
            pending.append(opened.resolved(QUrl(it.next().captured(1))));
        }
    }
    // Equal to the number of starting addresses, so those are all distinct and the links on the
    // pages lead to no page beyond them.
    EXPECT_EQ(asked.size(), 2 * i18n::allAppLocales().size() + 2);  // the pages and the root
}

}  // namespace
}  // namespace pm::app::shell
