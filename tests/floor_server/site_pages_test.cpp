// The web site's pages that the program links to, served by the floor: every page in every
// language answers with its own language's title and texts, every link on them answers too, and
// a page the site has not is not found.
#include <QRegularExpression>

#include <set>

#include "app/i18n/app_locale.h"
#include "app/i18n/translations.h"
#include "floor_fixture.h"

namespace site_pages_test {

using namespace pm;
using app::i18n::AppLocale;

// Checks the served site in two ways: it crawls outward from the paths the server's own state
// lists, following links until no new address turns up, then compares the legal pages with the
// app's built-in translations. The helpers supply the expected text for a locale and the absolute
// links of a fetched body. A last test asks for near-miss addresses and expects 404.
class FloorSitePages : public test::FloorTest {
  protected:
    static QString textOf(AppLocale locale, QStringView key) {
        const app::i18n::Translations texts(locale, app::i18n::builtInTable(locale));
        return texts[key]->text();
    }
    // The addresses a page links to, as the browser resolves them.
    QList<QUrl> linksOf(const QUrl& page, const QByteArray& body) const {
        QList<QUrl> links;
        const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
        for (auto it = href.globalMatch(QString::fromUtf8(body)); it.hasNext();) {
            // Resolving against the page, not the server's root, makes a relative link work from
            // wherever it stands: "privacy.html" on /terms.html becomes /privacy.html.
            links.append(page.resolved(QUrl(it.next().captured(1))));
        }
        return links;
    }
};

TEST_F(FloorSitePages, EveryPageInEveryLanguageAnswersAndSoDoesEveryLinkOnThem) {
    std::set<QString> followed;
    QList<QUrl> pending;
    for (const QString& path : server.state().site.paths()) {
        // Dropping the leading slash makes the path relative, so it resolves under the server's
        // address.
        pending.append(server.url().resolved(QUrl(path.mid(1))));
    }
    while (!pending.isEmpty()) {
        const QUrl url = pending.takeFirst();
        // Pages may link to each other in circles; marking an address before its fetch is what
        // ends the loop, and lets the queue hold duplicates.
        if (!followed.insert(url.toString()).second) {
            continue;
        }
        SCOPED_TRACE(url.toString().toStdString());
        const test::FetchReply page = test::fetch(http, url);
        ASSERT_EQ(page.status, 200) << page.body.toStdString();
        // Checked before the links are gathered, so the crawl never goes on from another host's
        // page.
        ASSERT_EQ(url.host(), server.url().host()) << "the pages link only to the site";
        pending.append(linksOf(url, page.body));
    }
    // An exact count: terms and privacy for each language, plus two more. Three languages would
    // give 8. A link with a query or fragment counts as an address of its own.
    EXPECT_EQ(followed.size(), 2u + 2u * app::i18n::allAppLocales().size());

    for (const AppLocale locale : app::i18n::allAppLocales()) {
        const QString tag = app::i18n::languageTag(locale);
        SCOPED_TRACE(tag.toStdString());
        // English has the bare name, terms.html; a tag of "de" gives terms.de.html.
        const QString suffix = locale == AppLocale::en ? QString() : u'.' + tag;
        const QString terms = QString::fromUtf8(
            test::fetch(http, server.url().resolved(QUrl("terms" + suffix + ".html"))).body);
        const QString privacy = QString::fromUtf8(
            test::fetch(http, server.url().resolved(QUrl("privacy" + suffix + ".html"))).body);
        EXPECT_TRUE(terms.contains("lang=\"" + tag + "\""));
        const bool rightToLeft = locale == AppLocale::ar || locale == AppLocale::he;
        // Equality checks both directions: a left-to-right page marked rtl fails too.
        EXPECT_EQ(terms.contains(u"dir=\"rtl\""), rightToLeft);
        EXPECT_TRUE(terms.contains("<h1>" + textOf(locale, u"legal.terms").toHtmlEscaped()));
        EXPECT_TRUE(terms.contains(textOf(locale, u"legal.gameDisclaimer").toHtmlEscaped()));
        EXPECT_TRUE(privacy.contains("<h1>" + textOf(locale, u"legal.privacy").toHtmlEscaped()));
        EXPECT_GE(privacy.count(u"<p>"), 5) << "a policy of its own language";
        if (locale != AppLocale::en) {
            EXPECT_FALSE(privacy.contains(u"This floor runs on this computer")) << "not English";
        }
    }
    const QString about =
        QString::fromUtf8(test::fetch(http, server.url().resolved(QUrl("about.html"))).body);
    EXPECT_TRUE(about.contains(u"<h1>About PloverMint</h1>"));
    EXPECT_TRUE(about.contains(u"<h2>PloverMint Help</h2>"));
}

TEST_F(FloorSitePages, APageTheSiteHasNotIsNotFound) {
    // Each is close to a real address: unknown or regional tags, a language on the about page, a
    // missing extension, a trailing slash.
    for (const char* path : {"terms.xx.html", "terms.de-DE.html", "about.de.html", "privacy",
                             "terms.html/", "pages.json"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(test::fetch(http, server.url().resolved(QUrl(path))).status, 404);
    }
}

}  // namespace site_pages_test
