#include "app/screens/sign_in_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStackedLayout>
#include <QTest>
#include <QUrlQuery>

#include "app/auth/auth_fixture.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/landing_page.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/probed_lines.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/wrapped_label.h"
#include "core/failures.h"
#include "entry_fixture.h"
#include "platform/google_sign_in.h"
#include "platform/headless_web_auth.h"
#include "support/layout_probe.h"
#include "support/signed_in_client.h"
#include "support/terminal_lines.h"

namespace pm::app::screens {
namespace {

using pm::test::drainEvents;
using pm::test::processEventsUntil;

// The screen over a loopback session, with stand-in buttons that hand out their callbacks.
class SignInScreenTest : public ::testing::Test {
  protected:
    SignInScreen* open(int width = 1000, int height = 900) {
        auto* child = new QWidget();
        child->setObjectName(QStringLiteral("signed-in-child"));
        SignInScreen::Services services{
            .signIns = &remote.session.authInfo(),
            .buttons = [this](shell::SignInSucceeded ok, shell::SignInFailed failed, bool rect,
                              QWidget* parent) -> QWidget* {
                succeeded = std::move(ok);
                failure = std::move(failed);
                rectangular = rect;
                auto* buttons = new QWidget(parent);
                buttons->setMinimumHeight(3 * 44 + 2 * 12);
                return buttons;
            }};
        return window.show(new SignInScreen(child, std::move(services)), width, height);
    }
    terminal::SnackBar* snackBar() { return terminal::currentSnackBar(window.context->overlays()); }

    pm::test::SignedInClient remote;
    test::EntryWindow window;
    shell::SignInSucceeded succeeded;
    shell::SignInFailed failure;
    std::optional<bool> rectangular;
};

TEST_F(SignInScreenTest, TheScreenFollowsTheSession) {
    SignInScreen* screen = open();
    EXPECT_FALSE(screen->signedIn());
    EXPECT_TRUE(screen->landing()->isVisible());
    EXPECT_EQ(screen->landing()->child(), screen->buttons());
    EXPECT_EQ(rectangular, true) << "the ink theme's buttons are rectangular";
    remote.signIn(pm::test::kTraderA);
    EXPECT_TRUE(screen->signedIn());
    EXPECT_FALSE(screen->landing()->isVisible());
    EXPECT_TRUE(screen->child()->isVisible());
    remote.signOut();
    EXPECT_FALSE(screen->signedIn());
    EXPECT_TRUE(screen->landing()->isVisible());
}

TEST_F(SignInScreenTest, OutcomesShowInSnackBarsForFiveSeconds) {
    open();
    succeeded();
    terminal::SnackBar* bar = snackBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("User authenticated."));
    EXPECT_EQ(bar->background(), window.scheme().primary);
    EXPECT_EQ(bar->foreground(), window.scheme().onPrimary);
    EXPECT_EQ(bar->duration(), std::chrono::seconds(5));

    // The failure's text is the server's: shown as it is, never as markup.
    const QString error = QStringLiteral("<b>refused</b> & <a href=\"x\">gone</a>");
    failure({.message = error});
    bar = snackBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("Authentication failed: ") + error);
    EXPECT_EQ(bar->background(), window.scheme().error);
    EXPECT_EQ(bar->foreground(), window.scheme().onError);
    EXPECT_EQ(bar->duration(), std::chrono::seconds(5));
    EXPECT_TRUE(bar->findChildren<QLabel*>().isEmpty()) << "painted as plain text";
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), window.scheme().error);

    // The provider's answer is a sentence of its own.
    failure({.message = QStringLiteral("GitHub sign-in was cancelled."), .whole = true});
    bar = snackBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("GitHub sign-in was cancelled."));
    EXPECT_EQ(bar->background(), window.scheme().error);
}

TEST_F(SignInScreenTest, WithoutASessionManagerTheScreenCannotBeMade) {
    try {
        SignInScreen screen(nullptr, SignInScreen::Services{});
        ADD_FAILURE() << "made";
    } catch (const core::StateError& error) {
        EXPECT_STREQ(error.what(),
                     "To access the auth instance, first set a ClientAuthSessionManager as the "
                     "client's authSessionManager.");
    }
}

// The consent sentence is plain text as written, its two titles links a click opens.
TEST_F(SignInScreenTest, TheFooterLinksOpenTheLegalPages) {
    SignInScreen* screen = open();
    auto* consent = screen->findChild<terminal::WrappedLabel*>(QStringLiteral("sign-in-consent"));
    ASSERT_NE(consent, nullptr);
    EXPECT_EQ(consent->textFormat(), Qt::PlainText);
    const QString text = consent->text();
    EXPECT_TRUE(text.contains(QStringLiteral("at least 13 years old")));
    EXPECT_TRUE(consent->setsItsLines());
    ASSERT_EQ(consent->spans().size(), 2u);
    const auto& terms = consent->spans()[0];
    const auto& privacy = consent->spans()[1];
    EXPECT_EQ(text.mid(terms.start, terms.length), QStringLiteral("Terms of Service"));
    EXPECT_EQ(terms.anchor, QStringLiteral("terms"));
    EXPECT_EQ(text.mid(privacy.start, privacy.length), QStringLiteral("Privacy Policy"));
    EXPECT_EQ(privacy.anchor, QStringLiteral("privacy"));
    EXPECT_EQ(terms.colour, window.scheme().onSurface);
    EXPECT_EQ(consent->palette().color(QPalette::WindowText), window.scheme().onSurfaceVariant);
    QLabel* disclaimer = screen->findChild<QLabel*>(QStringLiteral("sign-in-disclaimer"));
    ASSERT_NE(disclaimer, nullptr);
    EXPECT_TRUE(disclaimer->text().contains(QStringLiteral("plovermint is a game")));

    QTest::mouseClick(consent, Qt::LeftButton, {}, consent->pointOf(terms.start + 1));
    QTest::mouseClick(consent, Qt::LeftButton, {}, consent->pointOf(privacy.start + 1));
    // Words of the sentence are no link.
    QTest::mouseClick(consent, Qt::LeftButton, {}, consent->pointOf(text.indexOf(u"13")));
    emit consent->linkActivated(QStringLiteral("https://elsewhere.example/"));
    drainEvents();
    ASSERT_EQ(window.launcher().opened.size(), 2) << "only our own anchors open";
    EXPECT_TRUE(window.launcher().opened.at(0).path().endsWith(QStringLiteral("/terms.html")));
    EXPECT_TRUE(window.launcher().opened.at(1).path().endsWith(QStringLiteral("/privacy.html")));

    // From the keyboard: Tab reaches the first link, Tab again the second, Return opens it.
    consent->setFocus(Qt::TabFocusReason);
    QTest::keyClick(consent, Qt::Key_Tab);
    QTest::keyClick(consent, Qt::Key_Return);
    drainEvents();
    ASSERT_EQ(window.launcher().opened.size(), 3);
    EXPECT_TRUE(window.launcher().opened.at(2).path().endsWith(QStringLiteral("/privacy.html")));
}

TEST_F(SignInScreenTest, TheFooterAndCardDrawInTheWindowsDarkTheme) {
    SignInScreen* screen = open();
    const QImage image = screen->grab().toImage();
    const QRect card = test::rectIn(screen->landing()->card(), screen);
    EXPECT_EQ(image.pixelColor(card.center()), terminal::argb(window.context->theme().panel()));
    // The consent sentence's text is light on the dark page, not Qt's default black.
    QLabel* consent = screen->findChild<QLabel*>(QStringLiteral("sign-in-consent"));
    const QRect text = test::rectIn(consent, screen);
    int lightPixels = 0;
    for (int x = text.left(); x <= text.right(); ++x) {
        for (int y = text.top(); y <= text.bottom(); ++y) {
            if (QColor(image.pixel(x, y)).lightness() > 120) {
                ++lightPixels;
            }
        }
    }
    EXPECT_GT(lightPixels, 50);
    EXPECT_EQ(consent->palette().color(QPalette::Window),
              window.window.palette().color(QPalette::Window));
}

// The consent sentence of the language shown.
QString consentText() {
    const auto& texts = i18n::t();
    return texts.signIn.agreeBefore() + texts.legal.terms() + texts.signIn.agreeBetween() +
           texts.legal.privacy() +
           texts.signIn.agreeAfter({.age = i18n::Fmt::current().number(13, 0)});
}

// The page's wrapped texts keep their words in the languages written without spaces between
// words ("プ / ライバシーポリシー", "未 / 成年", "隐私政 / 策" no more), and their names and long
// words elsewhere, at the desktop's widths and the phone's: each label's own lines end where its
// language's rule lets a line end.
TEST_F(SignInScreenTest, ThePagesWordsStayWholeInEveryLanguageAndWidth) {
    using i18n::AppLocale;
    SignInScreen* screen = open(1100, 760);
    auto* consent = screen->findChild<terminal::WrappedLabel*>(QStringLiteral("sign-in-consent"));
    ASSERT_NE(consent, nullptr);
    const pm::test::LayoutProbe probe({
        .lineBreaks = pm::test::lineBreaksOfTheShownLanguage,
        .linesOf = pm::test::wrappedLabelLines,
    });
    for (const AppLocale locale : {AppLocale::ja, AppLocale::zhHans, AppLocale::zhHant,
                                   AppLocale::ko, AppLocale::de, AppLocale::fi, AppLocale::ar}) {
        // As the program changes the language: the texts, then a language change to the views.
        pm::test::runTask(i18n::LocaleSettings::instance().setLocale(locale));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&window.window, &change);
        drainEvents();
        EXPECT_EQ(consent->text(), consentText()) << i18n::languageTag(locale).toStdString();
        for (const QSize size :
             {QSize(1100, 760), QSize(1440, 900), QSize(400, 860), QSize(360, 740)}) {
            window.resize(size.width(), size.height());
            const std::string where =
                i18n::languageTag(locale).toStdString() + " at " + std::to_string(size.width());
            EXPECT_GE(consent->shownLines().size(), 2) << where;
            for (const auto& finding : probe.in(window.window)) {
                EXPECT_NE(finding.kind, pm::test::LayoutProbe::Kind::split)
                    << where << ": " << finding.describe();
            }
        }
    }
    pm::test::runTask(i18n::LocaleSettings::instance().setLocale(AppLocale::en));
}

// The sign-in screen's window wired to the local floor server, once the test has given the
// platform the sign-in parts it drives.
class ScreenOnTheFloorTest : public pm::test::AuthTest {
  protected:
    ~ScreenOnTheFloorTest() override { closeWindow(); }

    void openWindow() {
        wire();
        auth::installClientWiring(std::move(wiring));
        window.emplace(false);
        window->scoped.emplace(std::move(platform));
    }

    // Takes the client back and closes the window, once: a fixture whose own members the
    // window's sign-in parts use closes it before they go.
    void closeWindow() {
        if (!window) {
            return;
        }
        drainEvents();
        std::unique_ptr<auth::ClientWiring> back = auth::takeClientWiringForTests();
        processEventsUntil([&] { return back->sessionRestore().isFinished(); });
        back->client().socket().closeAll();
        back.reset();
        window.reset();
        drainEvents();
    }

    std::optional<test::EntryWindow> window;
};

// The real buttons on the local floor server, through the headless browser.
class SignInOnTheFloorTest : public ScreenOnTheFloorTest {
  protected:
    SignInOnTheFloorTest() {
        platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
        openWindow();
    }
};

TEST_F(SignInOnTheFloorTest, AGitHubSignInLeavesTheScreen) {
    auto* screen = window->show(new SignInScreen(new QWidget()), 1000, 900);
    auto* column = qobject_cast<shell::SignInColumn*>(screen->buttons());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->gitHub()->button()->shape(), shell::SignInButtonShape::rectangular);
    EXPECT_FALSE(screen->signedIn());
    column->gitHub()->press();
    ASSERT_TRUE(processEventsUntil([&] { return screen->signedIn(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(screen->landing()->isVisible());
    terminal::SnackBar* bar = terminal::currentSnackBar(window->context->overlays());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("User authenticated."));

    // A classic theme gives pills.
    window->context->setTheme(terminal::test::variantOf(
        window->context->theme(), QStringLiteral("classic"), terminal::ThemeStyle::classic));
    drainEvents();
    EXPECT_EQ(column->gitHub()->button()->shape(), shell::SignInButtonShape::pill);
    EXPECT_EQ(column->apple()->button()->shape(), shell::SignInButtonShape::pill);
}

// How a browser below answers a provider's sign-in page: with the page's Cancel, or with a
// request that the provider refuses (one without its PKCE method, to which GitHub's and Google's
// pages answer "invalid_request"; Apple's answer of another error to the web site's page).
enum class PageAnswer { cancel, refusal };

// The address the browser asks for in place of the sign-in page at `url`.
QUrl answering(const QUrl& url, PageAnswer answer) {
    QUrl asked = url;
    if (answer == PageAnswer::cancel) {
        asked.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&cancel=1"));
    } else if (url.path() == QStringLiteral("/auth/authorize")) {
        const QUrlQuery query(url);
        asked = QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        asked.setQuery(QStringLiteral("state=") +
                       query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded) +
                       QStringLiteral("&error=invalid_scope&error_description=The+scope+is+not+"
                                      "granted+to+this+client."));
    } else {
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("code_challenge_method"));
        asked.setQuery(query);
    }
    return asked;
}

// The web-authentication sheet over a browser that answers the floor's GitHub and Apple pages as
// `answer` says and follows every page that sends it on, to the program's own address.
class AnsweringSheet final : public platform::WebAuthSession {
  public:
    explicit AnsweringSheet(const PageAnswer& answer) : answer_(answer) {}
    QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme) override {
        const QUrl callback =
            co_await platform::followRedirects(network_, answering(url, answer_), callbackScheme);
        co_return callback.toString(QUrl::FullyEncoded);
    }
    void cancel() override {}
    bool waiting() const override { return false; }

  private:
    const PageAnswer& answer_;
    QNetworkAccessManager network_;
};

// A trader's browser in which every Google sign-in is refused: it answers the floor's Google
// page with its Cancel (or as `answer` says), follows Google's answer back to the program's
// loopback receiver, and keeps the page the receiver answers with.
class RefusingBrowser final : public platform::UrlLauncher {
  public:
    bool open(const QUrl& url) override {
        QNetworkReply* reply = network_.get(QNetworkRequest(answering(url, answer)));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            page = reply->readAll();
            reply->deleteLater();
        });
        return true;
    }
    QByteArray page;
    PageAnswer answer = PageAnswer::cancel;

  private:
    QNetworkAccessManager network_;
};

class GoogleRefusedOnTheFloorTest : public ScreenOnTheFloorTest {
  protected:
    GoogleRefusedOnTheFloorTest() {
        platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(browser);
        openWindow();
    }
    ~GoogleRefusedOnTheFloorTest() override { closeWindow(); }

    RefusingBrowser browser;  // outlives the Google component that opens it
};

TEST_F(GoogleRefusedOnTheFloorTest, ARefusedGoogleSignInIsSaidInWords) {
    auto* screen = window->show(new SignInScreen(new QWidget()), 1000, 900);
    auto* column = qobject_cast<shell::SignInColumn*>(screen->buttons());
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return column->google()->ready(); }));
    column->google()->press();
    terminal::SnackBar* bar = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] { return (bar = terminal::currentSnackBar(window->context->overlays())) != nullptr; },
        std::chrono::seconds(10)));
    EXPECT_EQ(bar->text(), QStringLiteral("Google sign-in was cancelled."));
    EXPECT_EQ(bar->background(), window->scheme().error);
    EXPECT_FALSE(screen->signedIn());
    ASSERT_TRUE(processEventsUntil([&] { return !browser.page.isEmpty(); }));
    EXPECT_TRUE(browser.page.contains("<h1>Not signed in</h1>")) << browser.page.toStdString();
    // The button is free for the next try.
    ASSERT_TRUE(processEventsUntil([&] { return column->google()->button()->isEnabled(); }));
}

// The three providers' pages answered with their Cancel, or refusing, on the local floor.
class SaidNoOnTheFloorTest : public ScreenOnTheFloorTest {
  protected:
    SaidNoOnTheFloorTest() {
        platform->webAuth = std::make_unique<AnsweringSheet>(browser.answer);
        platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(browser);
        openWindow();
    }
    ~SaidNoOnTheFloorTest() override { closeWindow(); }

    RefusingBrowser browser;  // outlives the Google component that opens it
};

// A cancel or a refusal on the provider's page is said on the sign-in screen, in one sentence of
// the same form for each provider, and the terminal gets no line of it: the notes behind it go
// to the sign-in category, where they are when it is on.
TEST_F(SaidNoOnTheFloorTest, ACancelOrARefusalIsSaidInOneSentenceAndNotOnTheTerminal) {
    auto* screen = window->show(new SignInScreen(new QWidget()), 1000, 900);
    auto* column = qobject_cast<shell::SignInColumn*>(screen->buttons());
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return column->google()->ready(); }));
    struct Case {
        shell::NativeSignIn* button;
        PageAnswer answer;
        QString shown;
    };
    const QString pkce = QStringLiteral("PKCE with code_challenge_method S256 is required");
    const std::vector<Case> cases = {
        {column->gitHub(), PageAnswer::cancel, "GitHub sign-in was cancelled."},
        {column->google(), PageAnswer::cancel, "Google sign-in was cancelled."},
        {column->apple(), PageAnswer::cancel, "Apple sign-in was cancelled."},
        {column->gitHub(), PageAnswer::refusal, "GitHub did not sign you in: " + pkce + "."},
        {column->google(), PageAnswer::refusal, "Google did not sign you in: " + pkce + "."},
        {column->apple(), PageAnswer::refusal,
         "Apple did not sign you in: The scope is not granted to this client."},
    };
    // Each case's sentence differs from the one before, so that the bar read is its own.
    for (const bool notesOn : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = c.button->objectName().toStdString() +
                                     (c.answer == PageAnswer::cancel ? " cancel" : " refusal") +
                                     (notesOn ? ", notes on" : "");
            browser.answer = c.answer;
            std::optional<pm::test::TerminalLines> terminal;
            terminal.emplace(notesOn ? QStringLiteral("plovermint.signin.debug=true") : QString());
            c.button->press();
            ASSERT_TRUE(
                processEventsUntil([&] { return !c.button->busy(); }, std::chrono::seconds(10)))
                << name;
            const std::vector<pm::test::TerminalLines::Line> lines = terminal->lines();
            const QString said = terminal->all();
            const QStringList notes = terminal->in(QStringLiteral("plovermint.signin"));
            terminal.reset();

            terminal::SnackBar* bar = terminal::currentSnackBar(window->context->overlays());
            ASSERT_NE(bar, nullptr) << name;
            EXPECT_EQ(bar->text(), c.shown) << name;
            EXPECT_EQ(bar->background(), window->scheme().error) << name;
            EXPECT_FALSE(screen->signedIn()) << name;
            if (notesOn) {
                EXPECT_FALSE(notes.isEmpty()) << name << ": " << said.toStdString();
                EXPECT_EQ(notes.size(), static_cast<qsizetype>(lines.size()))
                    << name << ": every line in the category: " << said.toStdString();
            } else {
                EXPECT_TRUE(lines.empty()) << name << ": " << said.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace pm::app::screens
