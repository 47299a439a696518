// Google's sign-in as the run has it: the program's launcher hands the browser its page, the
// floor's stand-in Google pages ask for the trader's name, and the browser comes back to the
// program's loopback receiver, all on loopback with the real floor server.
#include <qcoronetworkreply.h>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "app/auth/sign_in_flows.h"
#include "app/shell/router.h"
#include "auth_fixture.h"
#include "core/detach.h"
#include "platform/browser_hand_off.h"
#include "platform/run_sign_in.h"

using namespace pm;
using pm::test::runTask;

namespace {

// What the browser was shown at one address.
struct Shown {
    QUrl address;
    int status = 0;
    QByteArray body;
};

// The trader's browser: it reads the page the program's launcher handed it, answers the floor's
// sign-in form with the trader's name (as the form's own script does, in place of the page) and
// follows the redirect back to the program's receiver, keeping every page it was shown.
class TraderBrowser final : public platform::UrlLauncher {
  public:
    QString trader;
    // What the browser makes of the redirect back before it follows it; the redirect's own
    // address is followed after it.
    std::function<std::optional<QUrl>(const QUrl&)> before;
    QList<QUrl> signInPages;
    std::vector<Shown> shown;
    int visiting = 0;  // pages still loading

    bool open(const QUrl& url) override {
        const std::optional<QUrl> address = platform::handedOffAddress(url.toLocalFile());
        if (!address) {
            return false;
        }
        signInPages.append(*address);
        ++visiting;
        core::detach(visit(*address), QStringLiteral("browser: "));
        return true;
    }

  private:
    QCoro::Task<Shown> get(QUrl address) {
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network_.get(request));
        co_await reply.get();
        Shown page{.address = address,
                   .status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   .body = reply->readAll()};
        if (page.status == 302) {
            page.body = reply->rawHeader("Location");
        }
        co_return page;
    }

    QCoro::Task<void> visit(QUrl address) {
        const Shown form = co_await get(address);
        shown.push_back(form);
        QUrl answered = address;
        answered.setQuery(address.query(QUrl::FullyEncoded) + QStringLiteral("&trader=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(trader)),
                          QUrl::StrictMode);
        const Shown redirect = co_await get(answered);
        shown.push_back(redirect);
        const QUrl back = QUrl::fromEncoded(redirect.body);
        if (before) {
            if (const std::optional<QUrl> first = before(back)) {
                shown.push_back(co_await get(*first));
            }
        }
        shown.push_back(co_await get(back));
        --visiting;
    }

    QNetworkAccessManager network_;
};

floor::FloorOptions withTheNameForm() {
    floor::FloorOptions options = test::floorOptions();
    options.approveAs.reset();  // the page asks for the trader's name
    return options;
}

class GoogleSignInPages : public test::AuthTest {
  protected:
    GoogleSignInPages() : AuthTest(withTheNameForm()) {
        platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(launcher);
        QObject::connect(platform->googleSignIn.get(), &platform::GoogleSignIn::handedBack,
                         [this] { ++handedBack; });
        wire();
    }

    bool signInAs(const QString& trader) {
        browser.trader = trader;
        const bool signedIn = runTask(wiring->flows().signInWithGoogle());
        test::processEventsUntil([&] { return browser.visiting == 0; });
        return signedIn;
    }
    void signOut() { runTask(wiring->session().updateSignedInUser(std::nullopt)); }

    // Where the router sends the signed-in trader from the sign-in page.
    QString whereItLeads() {
        const api::TraderNameWire name = runTask(wiring->client().exchange.handle());
        return app::shell::authRedirect({.needsName = !name.name.has_value(),
                                         .path = QStringLiteral("/"),
                                         .settled = true,
                                         .signedIn = true})
            .value_or(QStringLiteral("/"));
    }
    const Shown& lastPage() const { return browser.shown.back(); }

    int handedBack = 0;  // the program came to the front
    QTemporaryDir handOffs;
    TraderBrowser browser;
    platform::RunSignInLauncher launcher{browser, test::kFloorSecret, core::RandomSource::secure(),
                                         handOffs.path()};
};

// One page and one name: a new account goes on to choose its name, a known one straight to the
// floor, each on Google's first answer; another name the next time is another account.
TEST_F(GoogleSignInPages, TheFirstAnswerSignsInANewAccountToTheNameStepAndAKnownOneToTheFloor) {
    ASSERT_TRUE(signInAs(QStringLiteral("gina")));
    EXPECT_EQ(browser.signInPages.size(), 1) << "one Google page for one sign-in";
    EXPECT_EQ(QUrlQuery(browser.signInPages[0]).queryItemValue("prompt"), QString());
    EXPECT_NE(browser.shown.front().body.indexOf("Sign in with Google (local)"), -1);
    EXPECT_EQ(lastPage().status, 200);
    EXPECT_NE(lastPage().body.indexOf("Signed in with Google."), -1);
    EXPECT_EQ(handedBack, 1) << "the program comes to the front";
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("google"));
    EXPECT_EQ(whereItLeads(), QStringLiteral("/username")) << "a new account chooses its name";
    runTask(wiring->client().username.claimUsername(QStringLiteral("gina_g")));

    signOut();
    ASSERT_TRUE(signInAs(QStringLiteral("gina")));
    EXPECT_EQ(browser.signInPages.size(), 2);
    EXPECT_EQ(QUrlQuery(browser.signInPages[1]).queryItemValue("prompt"),
              QStringLiteral("select_account"))
        << "after a sign-out Google offers the account choice";
    EXPECT_EQ(whereItLeads(), QStringLiteral("/floor")) << "a known account is on the floor";

    signOut();
    ASSERT_TRUE(signInAs(QStringLiteral("hal")));
    EXPECT_EQ(browser.signInPages.size(), 3);
    EXPECT_EQ(whereItLeads(), QStringLiteral("/username")) << "another name, another account";
}

// An answer with another sign-in's state is refused in the browser with the page's message; the
// program stays on its sign-in page for its own answer, which then signs the trader in.
TEST_F(GoogleSignInPages, AnAnswerWithAWrongStateIsRefusedWithItsMessage) {
    browser.before = [](const QUrl& back) {
        QUrl wrong = back;
        QUrlQuery query(back);
        query.removeAllQueryItems(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("another-sign-in"));
        wrong.setQuery(query);
        return std::optional(wrong);
    };
    ASSERT_TRUE(signInAs(QStringLiteral("ivy")));
    ASSERT_EQ(browser.shown.size(), 4u);
    const Shown& refused = browser.shown[2];
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.indexOf("This is no answer to the sign-in PloverMint is waiting for."),
              -1)
        << refused.body.toStdString();
    EXPECT_NE(lastPage().body.indexOf("Signed in with Google."), -1);
    EXPECT_EQ(browser.signInPages.size(), 1);
    EXPECT_EQ(handedBack, 1) << "only the sign-in's own answer";
    EXPECT_EQ(whereItLeads(), QStringLiteral("/username"));
}

}  // namespace
