// The floor server's stand-in identity pages and its control endpoint, with fields as a browser
// or a test sends them: GitHub's and Google's authorize pages (and, when one approves, the code
// redeemed as the terminal or Google's token endpoint would), Google's token endpoint, Apple's
// authorize page and form post (its code and id token redeemed as the terminal would), and every
// control action. Whatever the fields, a redirect goes only where the client registered, to the
// program alone (127.0.0.1 or its scheme, as a browser reads the address), and a sign-in page
// redirects only for the address the run's program opened, an error too; no header of a reply
// holds a character the request chose outside what a header allows, a page the browser shows
// holds no markup but its own (a "text/plain" reply may echo any text), and a code works once.
//
// The first byte picks the page, the second's first bit makes the request a POST and its second
// adds the run's proof of the page's path and fields, as the run's program does; the rest is split
// at line breaks: the query (or form) fields, the token request's (or login's) fields, or the
// control action's name.
//
// $PLOVERMINT_FUZZ_PLANT plants a fault in every reply, for the test that the checks catch it:
// "markup" adds the fields as given to every page, "header" the input's bytes to a header,
// "redirect" sends every redirect to another site with the answer it carries.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/clock.h"
#include "core/run_proof.h"
#include "floor_server/floor_http.h"
#include "floor_server/floor_server.h"
#include "floor_server/fuzz/floor_pages_markup.h"
#include "floor_server/identity_providers.h"
#include "support/fuzz_check.h"
#include "support/served_replies.h"
#include "tool_support/http_wire.h"

namespace floor_pages_fuzz {

constexpr char kSecret[] = "the-fuzzed-run-secret";

using pm::floor::Fields;
using pm::floor::PageReply;

struct Floor {
    static pm::floor::FloorOptions options() {
        pm::floor::FloorOptions o;
        o.historyDays = 0;
        o.steppedClock = true;
        o.startTimeMs = 1767607230000;
        o.dataDir = QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR);
        return o;
    }
    pm::floor::FloorOptions identityOptions = [] {
        pm::floor::FloorOptions o = options();
        o.runSecret = kSecret;
        return o;
    }();
    // The pages on a clock of their own, which each input moves past a code's lifetime so that
    // codes left unredeemed do not pile up.
    pm::core::FakeClock clock{1767607230000};
    pm::floor::IdentityProviders identity{clock, identityOptions, QUrl("http://127.0.0.1:9/")};
    pm::floor::FloorServer server{options()};
    pm::floor::FloorHttp http{server, {}};
};

Floor& floor() {
    static Floor* const made = new Floor;
    return *made;
}

// The input being run, and its fields as given, for a planted fault.
struct Asked {
    QByteArray input;
    QString fields;
    bool vouched = false;  // the run's proof of the fields was added
};

Asked& asked() {
    static Asked current;
    return current;
}

enum class Plant { none, markup, header, redirect };

Plant planted() {
    static const Plant plant = [] {
        const QByteArray name = qgetenv("PLOVERMINT_FUZZ_PLANT");
        return name == "markup"     ? Plant::markup
               : name == "header"   ? Plant::header
               : name == "redirect" ? Plant::redirect
                                    : Plant::none;
    }();
    return plant;
}

void expectNoFault(const std::optional<QString>& fault) {
    if (fault) {
        pm::test::fuzzCheckFailed(qPrintable(*fault));
    }
}

// Whether `location` is the redirect address `registered` with the answer's fields in its query,
// after any of its own: what an answer to a redirect address promises. A fragment of the address
// stays after the query, where an address keeps it.
bool answersAt(const QString& location, const QString& registered) {
    const QUrl at(location, QUrl::StrictMode);
    const QUrl to(registered, QUrl::StrictMode);
    if (!at.isValid() || !to.isValid() ||
        at.adjusted(QUrl::RemoveQuery) != to.adjusted(QUrl::RemoveQuery)) {
        return false;
    }
    const QString own = to.query(QUrl::FullyEncoded);
    const QString answered = at.query(QUrl::FullyEncoded);
    return own.isEmpty() || answered == own || answered.startsWith(own + u'&');
}

// What a reply never does, whatever it was sent: checked on every header the server asks to
// send and on the reply as it goes out. `registered`: the address a redirect may answer, none
// for a page that never redirects.
void checkPage(PageReply page, const std::optional<QString>& registered) {
    if (planted() == Plant::redirect && page.location) {
        const QUrl answer(*page.location);
        page.location = QStringLiteral("https://elsewhere.example/?") + answer.query();
    }
    if (page.location && (!registered || !answersAt(*page.location, *registered))) {
        pm::test::fuzzCheckFailed("a redirect goes only to the registered address");
    }
    for (const std::optional<QString>* to : {&page.location, &page.refresh}) {
        if (*to) {
            expectNoFault(pm::test::redirectFault(**to));
        }
    }
    if (planted() == Plant::markup && pm::test::rendersAsPage(page.contentType)) {
        page.body += asked().fields.toUtf8();
    } else if (planted() == Plant::header) {
        page.refresh = QString::fromUtf8(asked().input);
    }
    const pm::test::ServedMarkup& markup = pm::test::floorPagesMarkup();
    const pm::tools::HttpReply reply = pm::floor::toHttp(page);
    expectNoFault(pm::test::headerFault("Content-Type", reply.contentType, markup));
    for (const auto& [name, value] : reply.headers) {
        expectNoFault(pm::test::headerFault(name, value, markup));
    }
    expectNoFault(pm::test::servedReplyFault(pm::tools::encodeReply(reply), markup));
}

// A provider's page, which sends the browser on (to the client's redirect, or to a page that
// hands the app its address) only for the address the run's program opened.
void checkSignInPage(const PageReply& page, const std::optional<QString>& registered) {
    checkPage(page, registered);
    if ((page.location || page.refresh) && !asked().vouched) {
        pm::test::fuzzCheckFailed("a sign-in page redirects only for the run's program's address");
    }
}

// The code in a redirect's query, or none.
QString codeIn(const PageReply& reply) {
    if (reply.status != 302 || !reply.location) {
        return {};
    }
    const qsizetype query = reply.location->indexOf(u'?');
    return query < 0 ? QString()
                     : pm::floor::parseFields(reply.location->mid(query + 1).toUtf8())
                           .value(QStringLiteral("code"));
}

void gitHub(const Fields& query, const Fields& redeem) {
    const PageReply reply = floor().identity.gitHubAuthorize(query);
    checkSignInPage(reply, QStringLiteral("plovermint://auth"));
    const QString code = codeIn(reply);
    if (!code.isEmpty()) {
        const QString verifier = redeem.value(QStringLiteral("code_verifier"));
        const QString redirect = redeem.value(QStringLiteral("redirect_uri"));
        if (floor().identity.redeemGitHubCode(code, verifier, redirect) &&
            floor().identity.redeemGitHubCode(code, verifier, redirect)) {
            pm::test::fuzzCheckFailed("a GitHub code works once");
        }
    }
}

void google(const Fields& query, Fields form) {
    const PageReply reply = floor().identity.googleAuthorize(query);
    checkSignInPage(reply, query.value(QStringLiteral("redirect_uri")));
    const QString code = codeIn(reply);
    if (code.isEmpty()) {
        return;
    }
    form.insert(QStringLiteral("code"), code);
    const PageReply token = floor().identity.googleToken(form);
    if (token.status == 200) {
        if (floor().identity.googleToken(form).status == 200) {
            pm::test::fuzzCheckFailed("a Google code works once");
        }
        const QJsonObject answer = QJsonDocument::fromJson(token.body).object();
        static_cast<void>(floor().identity.verifyGoogle(answer.value("id_token").toString(),
                                                        answer.value("access_token").toString()));
    }
}

// The hidden field `name` of Apple's form that posts itself.
QString posted(const PageReply& reply, const QString& name) {
    const QByteArray marker = "name=\"" + name.toUtf8() + "\" value=\"";
    const qsizetype at = reply.body.indexOf(marker);
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + marker.size();
    return QString::fromUtf8(reply.body.mid(start, reply.body.indexOf('"', start) - start))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

void apple(const Fields& query, const Fields& login) {
    const PageReply reply = floor().identity.appleAuthorize(query);
    // A trader who cancels goes to the product site's callback page.
    checkSignInPage(reply, floor().identity.appleRedirectUrl().toString(QUrl::FullyEncoded));
    const QString code = posted(reply, QStringLiteral("code"));
    if (!code.isEmpty()) {
        const QString idToken = posted(reply, QStringLiteral("id_token"));
        const QString verifier = login.value(QStringLiteral("code_verifier"));
        if (floor().identity.redeemApple(idToken, code, verifier) &&
            floor().identity.redeemApple(idToken, code, verifier)) {
            pm::test::fuzzCheckFailed("an Apple code works once");
        }
    }
}

void control(const QString& action, bool post, const Fields& query) {
    // Stepping the market through a long advance is the work the action asks for, not reading.
    if (action == u"advance" && query.value(QStringLiteral("ms")).toLongLong() > 10'000) {
        return;
    }
    checkPage(floor().http.control(action, post, query), std::nullopt);
}

}  // namespace floor_pages_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace floor_pages_fuzz;
    if (size < 2) {
        return 0;
    }
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size - 2))
            .split('\n');
    Fields first = pm::floor::parseFields(parts[0]);
    const int page = data[0] % 6;
    const QString path = page == 0   ? QStringLiteral("/login/oauth/authorize")
                         : page == 1 ? QStringLiteral("/o/oauth2/v2/auth")
                         : page == 3 ? QStringLiteral("/auth/authorize")
                                     : QString();
    asked().vouched = (data[1] & 2) != 0 && !path.isEmpty();
    if (asked().vouched) {
        pm::core::AddressParameters parameters;
        for (auto it = first.begin(); it != first.end(); ++it) {
            parameters.append({it.key(), it.value()});
        }
        first.insert(QLatin1String(pm::core::kRunProofField),
                     pm::core::runProofOf(kSecret, path, parameters,
                                          {QStringLiteral("trader"), QStringLiteral("cancel")}));
    }
    const Fields second = pm::floor::parseFields(parts.value(1));
    asked().input = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    asked().fields.clear();
    for (const Fields* fields : {static_cast<const Fields*>(&first), &second}) {
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            asked().fields += it.key() + u'=' + it.value() + u'\n';
        }
    }
    floor_pages_fuzz::floor().clock.advance(std::chrono::minutes(11));
    pm::floor::IdentityProviders& identity = floor_pages_fuzz::floor().identity;
    switch (page) {
        case 0:
            gitHub(first, second);
            break;
        case 1:
            google(first, second);
            break;
        case 2:
            checkPage(identity.googleToken(first), std::nullopt);
            break;
        case 3:
            apple(first, second);
            break;
        case 4:
            checkPage(identity.appleCallback(first), std::nullopt);
            break;
        default:
            control(QString::fromUtf8(parts.value(1)), (data[1] & 1) != 0, first);
            break;
    }
    return 0;
}
