// The floor server's stand-in identity pages and its control endpoint, with fields as a browser
// or a test sends them: GitHub's and Google's authorize pages (and, when one approves, the code
// redeemed as the terminal or Google's token endpoint would), Google's token endpoint, Apple's
// authorize page and form post, and every control action. Whatever the fields, a redirect goes
// only where the client registered, a page never carries a field as markup, and a code works
// once.
//
// The first byte picks the page, the second's first bit makes the request a POST and its second
// adds the run's proof of the request's challenge (or state), as the run's program does; the rest
// is split at line breaks: the query (or form) fields, the token request's fields (or the control
// action's name).
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/clock.h"
#include "floor_server/floor_http.h"
#include "floor_server/floor_server.h"
#include "floor_server/identity_providers.h"
#include "tool_support/server_guard.h"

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

// What a page never does, whatever it was sent.
void checkPage(const PageReply& reply, const QString& registeredPrefix) {
    if (reply.location && !reply.location->startsWith(registeredPrefix)) {
        std::abort();  // a redirect goes only to the registered address
    }
    // A hand-off page ends with a script of its own (it closes the tab), which holds no field.
    QByteArray body = reply.body;
    if (reply.refresh) {
        const qsizetype own = body.lastIndexOf("<script>");
        if (own < 0 || body.indexOf("</script>", own) < 0) {
            std::abort();
        }
        if (body.mid(own).contains(reply.refresh->toUtf8())) {
            std::abort();
        }
        body.truncate(own);
    }
    if (body.contains("<script") || body.contains("<SCRIPT")) {
        std::abort();  // a field is never markup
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
    checkPage(reply, QStringLiteral("plovermint://auth"));
    const QString code = codeIn(reply);
    if (!code.isEmpty()) {
        const QString verifier = redeem.value(QStringLiteral("code_verifier"));
        const QString redirect = redeem.value(QStringLiteral("redirect_uri"));
        if (floor().identity.redeemGitHubCode(code, verifier, redirect) &&
            floor().identity.redeemGitHubCode(code, verifier, redirect)) {
            std::abort();  // a code works once
        }
    }
}

void google(const Fields& query, Fields form) {
    const PageReply reply = floor().identity.googleAuthorize(query);
    checkPage(reply, query.value(QStringLiteral("redirect_uri")));
    const QString code = codeIn(reply);
    if (code.isEmpty()) {
        return;
    }
    form.insert(QStringLiteral("code"), code);
    const PageReply token = floor().identity.googleToken(form);
    if (token.status == 200) {
        if (floor().identity.googleToken(form).status == 200) {
            std::abort();  // a code works once
        }
        const QJsonObject answer = QJsonDocument::fromJson(token.body).object();
        static_cast<void>(floor().identity.verifyGoogle(answer.value("id_token").toString(),
                                                        answer.value("access_token").toString()));
    }
}

void control(const QString& action, bool post, const Fields& query) {
    // Stepping the market through a long advance is the work the action asks for, not reading.
    if (action == u"advance" && query.value(QStringLiteral("ms")).toLongLong() > 10'000) {
        return;
    }
    checkPage(floor().http.control(action, post, query), QString());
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
    if ((data[1] & 2) != 0) {
        const QString subject =
            first.value(QStringLiteral("code_challenge"), first.value(QStringLiteral("state")));
        first.insert(QLatin1String(pm::tools::kRunProofField),
                     pm::tools::runProofOf(kSecret, subject));
    }
    const Fields second = pm::floor::parseFields(parts.value(1));
    floor_pages_fuzz::floor().clock.advance(std::chrono::minutes(11));
    pm::floor::IdentityProviders& identity = floor_pages_fuzz::floor().identity;
    switch (data[0] % 6) {
        case 0:
            gitHub(first, second);
            break;
        case 1:
            google(first, second);
            break;
        case 2:
            checkPage(identity.googleToken(first), QString());
            break;
        case 3:
            checkPage(identity.appleAuthorize(first), QString());
            break;
        case 4:
            checkPage(identity.appleCallback(first), QStringLiteral("plovermint://auth"));
            break;
        default:
            control(QString::fromUtf8(parts.value(1)), (data[1] & 1) != 0, first);
            break;
    }
    return 0;
}
