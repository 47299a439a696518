/*
 * Builds the site's HTML pages in memory from two sources: the program's own translated texts
 * (titles, link names, the disclaimer) and the paragraphs that the constructor reads once from the
 * pages file. A request goes through page(), which matches the path against names made by pageName
 * and hands it to the home, about or legal builder. Each builder prepares an HTML body and gives
 * it to sitePage, which adds the head, the title and the links. Nothing in a FloorSite changes
 * after construction, and a page is built anew for each request.
 */
#include "floor_server/floor_site.h"

#include <QFile>
#include <QLocale>

#include <memory>
#include <stdexcept>

#include "app/i18n/app_locale.h"
#include "app/i18n/translations.h"
#include "core/json.h"

namespace pm::floor {

namespace {

using app::i18n::AppLocale;

// The texts of a language are built at its first use and kept until the process ends. The map
// holds pointers, so a reference handed out stays valid when another language is added later.
const app::i18n::Translations& siteTextsOf(AppLocale locale) {
    static std::map<AppLocale, std::unique_ptr<app::i18n::Translations>> built;
    std::unique_ptr<app::i18n::Translations>& texts = built[locale];
    if (!texts) {
        texts = std::make_unique<app::i18n::Translations>(locale, app::i18n::builtInTable(locale));
    }
    return *texts;
}

// The program's own text of `key` in the language.
QString programText(AppLocale locale, QStringView key) {
    // A key without a text gives an empty string, so the page is still served, with a gap where
    // the text would be.
    const std::optional<app::i18n::TextValue> value = siteTextsOf(locale)[key];
    return value ? value->text() : QString();
}

QString escapedText(const QString& text) {
    return text.toHtmlEscaped();
}

// "terms.html" in English, "terms.<tag>.html" in another language, as the program links it.
QString pageName(const QString& document, AppLocale locale) {
    return locale == AppLocale::en
               ? document + QStringLiteral(".html")
               : document + u'.' + app::i18n::languageTag(locale) + QStringLiteral(".html");
}

// `what` is the name of the field, used for the error message when the list or one of its
// paragraphs has the wrong type.
QStringList paragraphsOf(const core::Json& list, const char* what) {
    if (!list.is_array()) {
        throw core::JsonFormatError(std::string("pages: ") + what + " is not a list of paragraphs");
    }
    QStringList paragraphs;
    for (const core::Json& paragraph : list) {
        paragraphs.append(QString::fromStdString(core::asString(paragraph, what)));
    }
    return paragraphs;
}

// An unknown tag is refused while the file is read; otherwise its paragraphs would lie unused and
// readers would get the English ones. The keys keep the file's spelling, and legalPage looks them
// up by what languageTag gives, so the two must agree.
std::map<QString, QStringList> byLanguage(const core::Json& pages, const char* document) {
    std::map<QString, QStringList> out;
    for (const auto& [tag, list] : core::readObject(pages, document).items()) {
        if (!app::i18n::appLocaleFromTag(QString::fromStdString(tag))) {
            throw core::JsonFormatError(std::string("pages: ") + document +
                                        " in a language the program has not: " + tag);
        }
        out[QString::fromStdString(tag)] = paragraphsOf(list, document);
    }
    return out;
}

// One page of the site in the language: its title, its paragraphs and the links to the others.
PageReply sitePage(AppLocale locale, const QString& title, const QString& body) {
    // The about link has no language in its name because that page exists in English only; the two
    // legal links stay in the reader's language.
    const QString nav = QStringLiteral(
                            "<a href=\"about.html\">%1</a> · <a href=\"%2\">%3</a> · "
                            "<a href=\"%4\">%5</a>")
                            .arg(escapedText(programText(locale, u"macMenu.about")),
                                 pageName(QStringLiteral("terms"), locale),
                                 escapedText(programText(locale, u"legal.terms")),
                                 pageName(QStringLiteral("privacy"), locale),
                                 escapedText(programText(locale, u"legal.privacy")));
    const bool rightToLeft = app::i18n::toQLocale(locale).textDirection() == Qt::RightToLeft;
    PageReply reply;
    // `body` goes in as it is, so callers must have escaped its texts already, while `title` comes
    // in plain and is escaped here. All five values are given in one arg() call, which replaces in
    // a single pass: a paragraph that contains "%1" is left alone. With chained calls a later
    // value would be put into it.
    reply.body =
        QStringLiteral(
            "<!doctype html>\n<html lang=\"%1\" dir=\"%2\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>%3</title><style>body{font-family:system-ui,sans-serif;max-width:42em;"
            "margin:3em auto;padding:0 1em;line-height:1.5}nav{margin-top:2em}</style></head>\n"
            "<body><main><h1>%3</h1>\n%4</main>\n<nav>%5</nav></body></html>\n")
            .arg(app::i18n::languageTag(locale),
                 rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"), escapedText(title),
                 body, nav)
            .toUtf8();
    return reply;
}

// Paragraphs are plain text: markup written in the pages file shows up as typed.
QString paragraphsHtml(const QStringList& paragraphs) {
    QString html;
    for (const QString& paragraph : paragraphs) {
        html += QStringLiteral("<p>") + escapedText(paragraph) + QStringLiteral("</p>\n");
    }
    return html;
}

}  // namespace

FloorSite::FloorSite(const QString& pagesFile) {
    QFile file(pagesFile);
    if (!file.exists()) {
        return;  // a data folder of its own: the pages carry the program's texts only
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + pagesFile.toStdString());
    }
    const core::Json pages = core::parseJson(file.readAll());
    // About and help are single lists, while terms and privacy are keyed by language. A throw from
    // any of the four leaves the constructor, so no half-filled site comes into being.
    about_ = paragraphsOf(core::readArray(pages, "about"), "about");
    help_ = paragraphsOf(core::readArray(pages, "help"), "help");
    terms_ = byLanguage(pages, "terms");
    privacy_ = byLanguage(pages, "privacy");
}

// Two fixed paths and two documents per language: with three languages that makes 2 + 2 * 3 = 8.
// page() walks the same loops, so a page added to one must be added to the other.
QStringList FloorSite::paths() const {
    QStringList paths{QStringLiteral("/"), QStringLiteral("/about.html")};
    for (const QString& document : {QStringLiteral("terms"), QStringLiteral("privacy")}) {
        for (const AppLocale locale : app::i18n::allAppLocales()) {
            paths.append(u'/' + pageName(document, locale));
        }
    }
    return paths;
}

// The match is exact: "/about.html?x=1" or a different letter case gives none.
std::optional<PageReply> FloorSite::page(const QString& path) const {
    if (path == u"/") {
        return homePage();
    }
    if (path == u"/about.html") {
        return aboutPage();
    }
    for (const QString& document : {QStringLiteral("terms"), QStringLiteral("privacy")}) {
        for (const AppLocale locale : app::i18n::allAppLocales()) {
            if (path == u'/' + pageName(document, locale)) {
                return legalPage(document, app::i18n::languageTag(locale));
            }
        }
    }
    return std::nullopt;
}

PageReply FloorSite::homePage() const {
    return sitePage(AppLocale::en, QStringLiteral("PloverMint"),
                    QStringLiteral("<p>The local floor server of PloverMint: RPC under rpc/, the "
                                   "live stream at v2/stream.</p>\n"));
}

PageReply FloorSite::aboutPage() const {
    // The menu's About and Help both open it; it has no translations.
    const QString body = paragraphsHtml(about_) + QStringLiteral("<h2>") +
                         escapedText(programText(AppLocale::en, u"macMenu.ploverMintHelp")) +
                         QStringLiteral("</h2>\n") + paragraphsHtml(help_);
    return sitePage(AppLocale::en, programText(AppLocale::en, u"macMenu.about"), body);
}

PageReply FloorSite::legalPage(const QString& document, const QString& tag) const {
    const AppLocale locale = app::i18n::appLocaleFromTag(tag).value_or(AppLocale::en);
    const std::map<QString, Paragraphs>& texts = document == u"terms" ? terms_ : privacy_;
    // A language that is in the file with an empty list counts as having its own text and shows no
    // paragraphs; the English ones step in just when the tag is absent. Without a pages file all
    // lookups fail and the list is empty.
    const auto own = texts.find(tag);
    const auto english = texts.find(QStringLiteral("en"));
    const Paragraphs paragraphs = own != texts.end()       ? own->second
                                  : english != texts.end() ? english->second
                                                           : Paragraphs{};
    // The disclaimer and the title are the program's texts in the page's language, so they appear
    // even when the paragraphs below are the English ones or there are none.
    QString body;
    if (document == u"terms") {
        body += QStringLiteral("<p>") + escapedText(programText(locale, u"legal.gameDisclaimer")) +
                QStringLiteral("</p>\n");
    }
    body += paragraphsHtml(paragraphs);
    const QString title =
        programText(locale, document == u"terms" ? u"legal.terms" : u"legal.privacy");
    return sitePage(locale, title, body);
}

}  // namespace pm::floor
