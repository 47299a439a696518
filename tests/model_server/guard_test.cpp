// The model server trusts no request for coming over loopback: a Host of another name or a page
// of another site is refused, its pages' forms are answered only when the page itself posts
// them, the control endpoint and the keys page want the run's secret (the keys page, or a session
// that the program's address started), the authorisation page makes a key, or sends a refusal
// back, only for an address the run's program vouched for, unchanged, and only to a redirect of
// the program's own flow, and a request that never ends is closed.
#include <QRegularExpression>

#include "model_fixture.h"
#include "support/foreign_redirects.h"
#include "support/raw_http.h"

namespace {

using namespace pm;
using pm::test::ModelServerTest;
using pm::test::rawExchange;
using pm::test::requestHead;
using namespace std::chrono_literals;

class ModelGuard : public ModelServerTest {
  protected:
    void SetUp() override {
        models::ModelOptions options = pm::test::modelOptions();
        options.limits.requestTimeout = 300ms;
        start(options);
    }
    quint16 port() const { return server->port(); }
    pm::test::RawAnswer ask(const QByteArray& requestLine, const QByteArray& headers = {},
                            const QByteArray& body = {},
                            std::optional<QByteArray> host = std::nullopt) {
        const QByteArray length =
            body.isEmpty() ? QByteArray()
                           : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return rawExchange(port(), requestHead(requestLine, port(), headers + length, host) + body);
    }
    static QByteArray secretHeader(const QByteArray& secret = pm::test::kRunSecret) {
        return "Plovermint-Secret: " + secret + "\r\n";
    }
    // The authorisation page's address as the connect flow makes it, its callback the product
    // site's page of a run.
    static QByteArray authQuery(
        const QString& challenge = pm::test::challengeOf(QString(43, u'w')),
        const QString& callback = QStringLiteral("http://127.0.0.1:8742/auth/openrouter")) {
        QUrlQuery query;
        query.addQueryItem("callback_url", QString::fromLatin1(QUrl::toPercentEncoding(callback)));
        query.addQueryItem("code_challenge", challenge);
        query.addQueryItem("code_challenge_method", "S256");
        query.addQueryItem("state", "or.app.x");
        return query.query(QUrl::FullyEncoded).toUtf8();
    }
    // As the run's program opens it: with a nonce and the run's proof.
    QByteArray vouchedAuthTarget(const QByteArray& query = authQuery()) const {
        return "/" + pm::test::openedByTheRun("auth?" + query, port()).toUtf8();
    }
};

TEST_F(ModelGuard, AForeignHostOrAnotherSitesPageIsRefusedAndAPageFormOnlyFromItsOwnPage) {
    const QByteArray own = "Origin: http://127.0.0.1:" + QByteArray::number(port()) + "\r\n";
    const QByteArray plainText = "Content-Type: text/plain\r\n";
    const std::size_t keys = server->accounts().keys().size();
    const struct {
        const char* what;
        pm::test::RawAnswer answer;
        int status;
    } cases[] = {
        {"a rebinding name", ask("GET /api/v1/models HTTP/1.1", {}, {}, QByteArray("evil.example")),
         421},
        {"a rebinding name with the secret",
         ask("POST /control/credits?add=1000 HTTP/1.1", secretHeader(), {},
             "evil.example:" + QByteArray::number(port())),
         421},
        {"a completion from another site",
         ask("POST /api/v1/chat/completions HTTP/1.1",
             "Origin: https://evil.example\r\n" + plainText, "{}"),
         403},
        {"a key made from another site's form",
         ask("POST /settings/keys HTTP/1.1", "Origin: https://evil.example\r\n" + plainText,
             "label=x"),
         403},
        {"a key made with no page at all",
         ask("POST /settings/keys HTTP/1.1", plainText, "label=x"), 403},
        {"an Allow from another site",
         ask("POST /auth HTTP/1.1", "Origin: https://evil.example\r\n",
             vouchedAuthTarget().mid(6) + "&decision=allow"),
         403},
        {"credits without the secret", ask("POST /control/credits?add=1000 HTTP/1.1"), 403},
        {"credits with a wrong secret",
         ask("POST /control/credits?add=1000 HTTP/1.1", secretHeader("not-the-run-secret")), 403},
        {"the state without the secret", ask("GET /control/state HTTP/1.1"), 403},
        {"the keys page with the server's own Origin", ask("GET /settings/keys HTTP/1.1", own),
         403},
        {"a key made with a forged own Origin",
         ask("POST /settings/keys HTTP/1.1",
             own + "Content-Type: application/x-www-form-urlencoded\r\n", "label=mine"),
         403},
        {"a key made with a forged own Origin and a made-up session",
         ask("POST /settings/keys HTTP/1.1",
             own + "Content-Type: application/x-www-form-urlencoded\r\n",
             "label=mine&session=" + QByteArray(43, 'A')),
         403},
        {"the keys page with a wrong secret",
         ask("GET /settings/keys HTTP/1.1", secretHeader("not-the-run-secret")), 403},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer.status, c.status) << c.what;
    }
    EXPECT_EQ(server->accounts().keys().size(), keys) << "no refused form made a key";
    EXPECT_DOUBLE_EQ(server->accounts().totalCredits(), 10.0) << "no refused call added credit";

    // A script of the run, with its secret, lists and makes keys.
    const pm::test::RawAnswer listed = ask("GET /settings/keys HTTP/1.1", secretHeader());
    EXPECT_EQ(listed.status, 200);
    EXPECT_FALSE(listed.body().contains("sk-or-local-")) << "no part of a key";
    EXPECT_EQ(
        ask("POST /settings/keys HTTP/1.1",
            secretHeader() + "Content-Type: application/x-www-form-urlencoded\r\n", "label=mine")
            .status,
        200);
    EXPECT_EQ(server->accounts().keys().size(), keys + 1);
    EXPECT_EQ(ask("POST /control/credits?add=5 HTTP/1.1", secretHeader()).status, 200);
    EXPECT_DOUBLE_EQ(server->accounts().totalCredits(), 15.0);

    // A server started without the run's secret keeps its control endpoint closed.
    models::ModelOptions options = pm::test::modelOptions();
    options.runSecret.clear();
    start(options);
    const pm::test::RawAnswer closed = ask("POST /control/credits?add=5 HTTP/1.1", secretHeader());
    EXPECT_EQ(closed.status, 403);
    EXPECT_TRUE(closed.body().contains("started without --secret-file"));
}

TEST_F(ModelGuard, TheAuthorisationPageMakesAKeyOnlyForTheRunsProgramsOwnAddress) {
    for (const models::Authorize authorize : {models::Authorize::allow, models::Authorize::ask}) {
        models::ModelOptions options = pm::test::modelOptions();
        options.authorize = authorize;
        start(options);
        // The address the program opened, as whoever read it would send it: without its proof,
        // or with the method made "plain" or left out (the challenge in it then a verifier).
        const QByteArray seen = vouchedAuthTarget();
        QUrlQuery bare(QUrl(QString::fromUtf8(seen)));
        const QString proof = bare.queryItemValue("run_proof");
        bare.removeAllQueryItems("run_proof");
        const auto without = [&](const QString& name, std::optional<QString> value) {
            QUrlQuery query = bare;
            query.removeAllQueryItems(name);
            if (value) {
                query.addQueryItem(name, *value);
            }
            return "/auth?" + query.query(QUrl::FullyEncoded).toUtf8() +
                   "&run_proof=" + proof.toUtf8();
        };
        const struct {
            const char* what;
            QByteArray target;
        } cases[] = {
            {"no proof", "/auth?" + bare.query(QUrl::FullyEncoded).toUtf8()},
            {"an empty proof", "/auth?" + bare.query(QUrl::FullyEncoded).toUtf8() + "&run_proof="},
            {"the method made plain", without("code_challenge_method", QStringLiteral("plain"))},
            {"the method left out", without("code_challenge_method", std::nullopt)},
            {"another callback",
             without("callback_url", QStringLiteral("http://127.0.0.1:6666/auth/openrouter"))},
            {"the proof of another challenge",
             vouchedAuthTarget(authQuery(pm::test::challengeOf(QString(43, u'x'))))
                 .replace(QByteArray("code_challenge=") +
                              pm::test::challengeOf(QString(43, u'x')).toUtf8(),
                          QByteArray("code_challenge=") +
                              pm::test::challengeOf(QString(43, u'w')).toUtf8())},
        };
        const QByteArray form = "Origin: http://127.0.0.1:" + QByteArray::number(port()) +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        for (const auto& c : cases) {
            const pm::test::RawAnswer got = ask("GET " + c.target + " HTTP/1.1");
            const pm::test::RawAnswer allowed =
                ask("POST /auth HTTP/1.1", form, c.target.mid(6) + "&decision=allow");
            for (const pm::test::RawAnswer* refused : {&got, &allowed}) {
                EXPECT_EQ(refused->status, 403) << c.what;
                EXPECT_TRUE(refused->body().contains("PloverMint of this run opened")) << c.what;
                EXPECT_FALSE(refused->bytes.contains("code=")) << c.what;
            }
        }
        const pm::test::RawAnswer vouched = ask("GET " + seen + " HTTP/1.1");
        EXPECT_EQ(vouched.status, authorize == models::Authorize::allow ? 302 : 200);
    }
    // Nor does a denial go back without the proof, though it makes nothing: it would send the
    // trader's browser to whatever port of 127.0.0.1 a page of another site named, with the
    // state of its choosing.
    models::ModelOptions options = pm::test::modelOptions();
    options.authorize = models::Authorize::deny;
    start(options);
    for (const QByteArray& callback : {QByteArray("http://127.0.0.1:8742/auth/openrouter"),
                                       QByteArray("http://127.0.0.1:6666/")}) {
        const pm::test::RawAnswer unvouched =
            ask("GET /auth?" + authQuery(pm::test::challengeOf(QString(43, u'w')), callback) +
                " HTTP/1.1");
        EXPECT_EQ(unvouched.status, 403) << callback.toStdString();
        EXPECT_TRUE(unvouched.body().contains("PloverMint of this run opened"));
        EXPECT_FALSE(unvouched.bytes.toLower().contains("location:")) << callback.toStdString();
    }
    const pm::test::RawAnswer denied = ask("GET " + vouchedAuthTarget() + " HTTP/1.1");
    EXPECT_EQ(denied.status, 302);
    EXPECT_TRUE(denied.bytes.contains("Location: http://127.0.0.1:8742/auth/openrouter?"));
    EXPECT_TRUE(denied.bytes.contains("error=access_denied"));
    EXPECT_EQ(server->accounts().keys().size(), 1u) << "only the key given at start";
}

// The page sends its answer, a code or a refusal, only to a redirect of the program's own
// connect flow, read as the browser reads it: an address of another host behind a user part
// ("http://127.0.0.1:8742@evil.test/"), any other host or scheme, or one with a fragment gets a
// page that says why, with no redirect and no code, though the run's program signed it (the
// product site's address is a setting). The challenge stays unanswered: the program's own
// address of it gets its code.
TEST_F(ModelGuard, AnAnswerGoesOnlyToARedirectOfTheProgramsOwnFlow) {
    for (const models::Authorize authorize :
         {models::Authorize::allow, models::Authorize::deny, models::Authorize::ask}) {
        models::ModelOptions options = pm::test::modelOptions();
        options.authorize = authorize;
        start(options);
        const QByteArray form = "Origin: http://127.0.0.1:" + QByteArray::number(port()) +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        const QString challenge = pm::test::challengeOf(QString(43, u'c'));
        for (const auto& [what, callback] : pm::test::foreignRedirects(8742)) {
            const QByteArray target = vouchedAuthTarget(authQuery(challenge, callback));
            const pm::test::RawAnswer got = ask("GET " + target + " HTTP/1.1");
            const pm::test::RawAnswer allowed =
                ask("POST /auth HTTP/1.1", form, target.mid(6) + "&decision=allow");
            for (const pm::test::RawAnswer* refused : {&got, &allowed}) {
                EXPECT_EQ(refused->status, 400) << what;
                EXPECT_TRUE(refused->body().contains("<p>callback_url ")) << what;
                EXPECT_FALSE(refused->bytes.toLower().contains("location:")) << what;
                EXPECT_FALSE(refused->bytes.contains("code=")) << what;
            }
        }
        EXPECT_EQ(server->accounts().keys().size(), 1u) << "no key but the one given at start";

        // The program's own redirects: the product site's page of a run, the app's scheme.
        char16_t letter = u'c';  // first the challenge refused above, still unanswered
        for (const auto& [what, callback] : pm::test::ownRedirects(8742)) {
            const QString verifier(43, QChar(letter++));
            const QByteArray target =
                vouchedAuthTarget(authQuery(pm::test::challengeOf(verifier), callback));
            pm::test::RawAnswer answer = ask("GET " + target + " HTTP/1.1");
            if (authorize == models::Authorize::ask) {
                EXPECT_EQ(answer.status, 200) << what;
                answer = ask("POST /auth HTTP/1.1", form, target.mid(6) + "&decision=allow");
            }
            EXPECT_EQ(answer.status, 302) << what;
            EXPECT_TRUE(answer.bytes.contains("Location: " + callback.toUtf8() + "?"))
                << what << "\n"
                << answer.bytes.toStdString();
            EXPECT_TRUE(answer.bytes.contains(
                authorize == models::Authorize::deny ? "error=access_denied" : "code="))
                << what;
        }
    }
}

TEST_F(ModelGuard, ARequestThatNeverEndsIsClosedUnanswered) {
    for (const QByteArray& unfinished :
         {"GET /api/v1/models HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\n",
          requestHead("POST /api/v1/chat/completions HTTP/1.1", port(), "Content-Length: 10\r\n") +
              "{}"}) {
        const pm::test::RawAnswer answer = rawExchange(port(), unfinished);
        EXPECT_TRUE(answer.closed);
        EXPECT_EQ(answer.status, 0);
        EXPECT_LT(answer.elapsedMs, 5000);
    }
}

}  // namespace
