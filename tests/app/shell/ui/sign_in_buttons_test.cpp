/*
 * Presses the column's three sign-in buttons with synthetic mouse clicks and checks their state,
 * the callbacks, the painted colours and the layout. The fixture hands the column scripted flows:
 * a click starts a coroutine that stays suspended on a completer until the test finishes or fails
 * it, and draining the events then lets the column react. The callbacks write to fixture members
 * that the tests read. Google's button also waits for a completer of its own, so a test that needs
 * it enabled completes that one first. One test runs the GitHub flow through a browser sheet
 * instead.
 */
#include "app/shell/ui/sign_in_buttons.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "api/generated/records.h"
#include "app/auth/sign_in_flows.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "platform/asset_bundle.h"
#include "platform/url_launcher.h"
#include "platform/web_auth_session.h"
#include "support/log_capture.h"
#include "support/open_calls.h"
#include "support/run_task.h"

namespace pm::app::shell {
namespace {

// A logo that fills its whole box, so that a probe anywhere in it sees the tint.
const QByteArray kSquare = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M0 0h24v24H0z"/></svg>)");

// Turns the completer's shared task into the task type the column's options ask for. It is taken
// by value so that it lives in the coroutine's frame; a reference would dangle, since the lambda
// passes a temporary.
QCoro::Task<bool> awaitFlow(core::SharedTask<bool> result) {
    co_return co_await result;
}

// One provider's flow, finished by the test.
struct ScriptedFlow {
    // The body runs before the members are destroyed, so the check still sees the completer of the
    // last call.
    ~ScriptedFlow() { pm::test::failIfOpen(pending); }

    int calls = 0;
    // Empty until the first call, then replaced at each later one, so finish() and fail() act on
    // the latest call.
    std::optional<core::Completer<bool>> pending;

    // The function captures this, so the flow must not move and must outlive the column that holds
    // the function.
    std::function<QCoro::Task<bool>()> function() {
        return [this] {
            ++calls;
            pending.emplace();
            return awaitFlow(pending->future());
        };
    }
    // Needs a call first, because pending is dereferenced unchecked. Draining lets the waiting
    // coroutine run on, so the caller can assert straight away.
    void finish(bool value) {
        pending->complete(value);
        test::drainEvents();
    }
    // E is deduced from the argument, so the exception pointer keeps the concrete type. Passed as
    // a base class the error would be sliced, and the column could no longer tell a GitHub
    // verification error from a plain runtime_error.
    template <typename E>
    void fail(E error) {
        pending->completeError(std::make_exception_ptr(std::move(error)));
        test::drainEvents();
    }
};

// Reports success without opening anything, so the session goes on waiting as if a browser were
// showing the page.
struct NoBrowser final : platform::UrlLauncher {
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The GitHub flow's use of the sheet: a closed sheet ends the flow in false.
QCoro::Task<bool> throughSheet(platform::WebAuthSession* sheet) {
    // Each std::exception from the sheet, a cancellation included, becomes false, so the column
    // sees a flow that ended quietly and not an error. The sheet's answer itself is not used.
    try {
        auto answer = sheet->authenticate(QUrl(QStringLiteral("https://github.test/login")),
                                          QStringLiteral("plovermint"));
        co_await std::move(answer);
    } catch (const std::exception&) {
        co_return false;
    }
    co_return true;
}

// Paints the widget afresh and reads one pixel. The point counts image pixels, which are the
// widget's coordinates at a device pixel ratio of 1.
QColor pixelAt(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

class SignInButtonsTest : public ::testing::Test {
  protected:
    // All three brands get the same full square, so the pixel at a logo's centre shows the tint
    // and not a gap in a drawing.
    SignInButtonsTest() {
        for (const char* brand : {"github", "google", "apple"}) {
            assets.files.insert(QStringLiteral("icons/brands/%1.svg").arg(QLatin1String(brand)),
                                kSquare);
        }
    }

    // Each call replaces the window and destroys the former one with its column, so pointers from
    // an earlier make() are dead afterwards. With a sheet, GitHub's flow runs through it and the
    // scripted gitHub flow stays untouched.
    SignInColumn* make(SignInButtonShape shape = SignInButtonShape::pill,
                       platform::WebAuthSession* sheet = nullptr) {
        window = std::make_unique<QWidget>();
        context = &terminal::WindowContext::install(window.get());
        auto* column = new SignInColumn(
            [this] { ++successes; },
            [this](const auth::SignInFailure& failure) {
                errors.append(failure.message);
                whole.append(failure.whole);
            },
            shape,
            {.google = google.function(),
             .gitHub =
                 sheet ? std::function<QCoro::Task<bool>()>([sheet] { return throughSheet(sheet); })
                       : gitHub.function(),
             .apple = apple.function(),
             .googleReady = [this] { return googleReady.future(); },
             .sheet = sheet,
             .assets = &assets},
            window.get());
        window->resize(400, 300);
        window->show();
        // The window has no layout, so the column has to be given its size here.
        column->resize(column->sizeHint());
        return column;
    }
    ~SignInButtonsTest() override { pm::test::failIfOpen(googleReady); }
    // Sends real mouse events, which a disabled button ignores; the tests rely on this to show
    // that a press has no effect.
    static void click(NativeSignIn* sign) { QTest::mouseClick(sign->button(), Qt::LeftButton); }

    platform::InMemoryAssetBundle assets;
    ScriptedFlow google, gitHub, apple;
    core::Completer<void> googleReady;
    int successes = 0;
    QStringList errors;
    QList<bool> whole;  // each error's: said as it is, not after "Authentication failed: "
    // Declared after the assets, the flows and the lists, so it is destroyed before them: the
    // column holds functions and callbacks that refer to them.
    std::unique_ptr<QWidget> window;
    terminal::WindowContext* context = nullptr;
};

TEST_F(SignInButtonsTest, TheColumnHoldsTheThreeProvidersInOrder) {
    auto* column = make();
    EXPECT_EQ(column->gitHub()->button()->look().label, QStringLiteral("Continue with GitHub"));
    EXPECT_EQ(column->google()->button()->look().label, QStringLiteral("Continue with Google"));
    EXPECT_EQ(column->apple()->button()->look().label, i18n::t().signIn.continueWithApple());
    EXPECT_LT(column->gitHub()->y(), column->google()->y());
    // Boxes are stacked by box height plus spacing, not by button height; the box and its button
    // have separate heights.
    EXPECT_EQ(column->google()->y() - column->gitHub()->y(),
              SignInColumn::kBoxHeight + SignInColumn::kSpacing);
    EXPECT_LT(column->google()->y(), column->apple()->y());
    for (auto* sign : {column->gitHub(), column->google(), column->apple()}) {
        EXPECT_EQ(sign->height(), SignInColumn::kBoxHeight);
        EXPECT_EQ(sign->button()->height(), SignInButton::kHeight);
        EXPECT_GE(sign->button()->width(), SignInButton::kMinWidth);
        EXPECT_LE(sign->button()->width(), SignInButton::kMaxWidth);
        EXPECT_EQ(sign->button()->accessibleName(), sign->button()->look().label);
    }
    EXPECT_FALSE(column->cancel()->isVisible()) << "no sheet is open";
}

TEST_F(SignInButtonsTest, ASecondPressDoesNothingAndTheOthersStayUsable) {
    auto* column = make();
    // Without this Google's button would be disabled for its own reason, and the check that it
    // stays usable beside a busy GitHub would fail.
    googleReady.complete();
    test::drainEvents();

    click(column->gitHub());
    click(column->gitHub());
    EXPECT_EQ(gitHub.calls, 1);
    EXPECT_TRUE(column->gitHub()->busy());
    EXPECT_FALSE(column->gitHub()->button()->isEnabled());
    EXPECT_TRUE(column->google()->button()->isEnabled());
    EXPECT_TRUE(column->apple()->button()->isEnabled());

    // Both flows are now open at once. Apple's ends in false and GitHub's in true, so the single
    // success can come from GitHub's alone.
    click(column->apple());
    EXPECT_EQ(apple.calls, 1);
    apple.finish(false);
    gitHub.finish(true);
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(column->gitHub()->busy());
    EXPECT_TRUE(column->gitHub()->button()->isEnabled());

    // This second flow is still open when the test ends; the ScriptedFlow destructor hands it to
    // failIfOpen.
    click(column->gitHub());
    EXPECT_EQ(gitHub.calls, 2) << "usable again once the flow ended";
}

// False is the quiet end of a flow: no success and no error, but the button must still be freed.
TEST_F(SignInButtonsTest, AFlowThatEndsInFalseCallsNoCallback) {
    auto* column = make();
    click(column->gitHub());
    gitHub.finish(false);
    click(column->apple());
    apple.finish(false);
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(column->apple()->busy());
}

// The same runtime_error type is treated differently by provider: from GitHub it is only logged,
// from Apple its text is shown. Errors of a known type are shown for both.
TEST_F(SignInButtonsTest, FailuresShowWhatTheMappingKnowsAndEveryAppleError) {
    test::LogCapture log;
    auto* column = make();
    click(column->gitHub());
    gitHub.fail(std::runtime_error("socket closed"));
    EXPECT_TRUE(errors.isEmpty()) << "an unknown error is only logged";
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Sign-in failed: socket closed")).size() == 1);
    EXPECT_TRUE(column->gitHub()->button()->isEnabled());

    click(column->gitHub());
    gitHub.fail(api::GitHubAccessTokenVerificationException{});
    // Stops the test here if nothing was reported, since front() on an empty list is not allowed.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(
        QStringLiteral("An error occurred while verifying the GitHub access token.")));
    // What the screen shows is no line of the terminal's: the error behind it is a note of the
    // sign-in category, which is off.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("did not verify")).isEmpty())
        << log.lines().join("|").toStdString();

    click(column->gitHub());
    gitHub.fail(auth::ProviderAnswerError(QStringLiteral("GitHub sign-in was cancelled.")));
    click(column->apple());
    apple.fail(auth::AppleWebSignInException(QStringLiteral("Apple said no")));
    click(column->apple());
    apple.fail(std::runtime_error("anything"));
    EXPECT_EQ(errors.mid(1),
              (QStringList{QStringLiteral("GitHub sign-in was cancelled."),
                           QStringLiteral("Apple said no"), QStringLiteral("anything")}));
    // One flag for each shown error, in the order of errors. The unknown GitHub error left no
    // entry, so five failures give four flags: the verification error and Apple's plain one are
    // not whole, the other two are.
    EXPECT_EQ(whole, (QList<bool>{false, true, true, false}));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("was cancelled")).isEmpty());
    EXPECT_EQ(successes, 0);
}

// The preparation alone decides whether the button can be pressed: before it completes a click
// starts no flow, afterwards the first click starts one.
TEST_F(SignInButtonsTest, GoogleWaitsForItsPreparation) {
    auto* column = make();
    auto* button = column->google()->button();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(pixelAt(button, button->logoRect().center()), SignInButton::kDisabledLogo)
        << "the logo is grey";
    click(column->google());
    EXPECT_EQ(google.calls, 0);

    googleReady.complete();
    test::drainEvents();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(pixelAt(button, button->logoRect().center()), QColor(0x42, 0x85, 0xF4))
        << "the brand's blue";
    click(column->google());
    EXPECT_EQ(google.calls, 1);
    google.finish(true);
    EXPECT_EQ(successes, 1);
}

TEST_F(SignInButtonsTest, AFailedPreparationIsReportedOnceAndKeepsGoogleDisabled) {
    auto* column = make();
    googleReady.completeError(std::make_exception_ptr(std::runtime_error("signIn.notConfigured")));
    test::drainEvents();
    EXPECT_EQ(errors, QStringList{QStringLiteral("signIn.notConfigured")});
    EXPECT_FALSE(column->google()->button()->isEnabled());
    // Pressing the disabled button must neither start the flow nor report the preparation's error
    // a second time.
    click(column->google());
    EXPECT_EQ(google.calls, 0);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(column->gitHub()->button()->isEnabled());
}

TEST_F(SignInButtonsTest, CornersFollowTheShape) {
    // Probed at (3, 3): outside a 20-pixel corner, inside a 4-pixel one.
    const QColor gitHubColour(0x24, 0x29, 0x2F);
    auto* pill = make(SignInButtonShape::pill)->gitHub()->button();
    // With a radius of 20 the corner's centre is (20, 20) and (3, 3) lies about 24 away, so
    // outside. With 4 it is about 1.4 from (4, 4), so inside, while (0, 0) at about 5.7 is
    // outside.
    EXPECT_NE(pixelAt(pill, {3, 3}), gitHubColour);
    EXPECT_EQ(pixelAt(pill, {1, SignInButton::kHeight / 2}), gitHubColour);
    EXPECT_EQ(pixelAt(pill, {20, 1}), gitHubColour);

    // This destroys the first window, so pill must not be used from here on.
    auto* square = make(SignInButtonShape::rectangular)->gitHub()->button();
    EXPECT_EQ(pixelAt(square, {3, 3}), gitHubColour);
    EXPECT_NE(pixelAt(square, {0, 0}), gitHubColour) << "still a rounded corner";
}

TEST_F(SignInButtonsTest, TheAppleButtonIsWhiteOnADarkThemeAndBlackOnALightOne) {
    auto* column = make();
    auto* button = column->apple()->button();
    EXPECT_EQ(column->appleStyle(), AppleButtonStyle::white);
    EXPECT_EQ(pixelAt(button, {2, SignInButton::kHeight / 2}), QColor(Qt::white));
    EXPECT_EQ(pixelAt(button, button->logoRect().center()), QColor(Qt::black)) << "black logo";

    // The theme changes on the living window: the same column and button must restyle themselves,
    // as nothing is made anew. The first half relies on the context starting with a dark theme.
    context->setTheme(terminal::TerminalTheme::builtIn(Brightness::light));
    EXPECT_EQ(column->appleStyle(), AppleButtonStyle::black);
    EXPECT_EQ(pixelAt(button, {2, SignInButton::kHeight / 2}), QColor(Qt::black));
    EXPECT_EQ(pixelAt(button, button->logoRect().center()), QColor(Qt::white)) << "white logo";
}

TEST_F(SignInButtonsTest, TheSheetsCancelEndsTheFlowInFalse) {
    NoBrowser browser;
    // The clock is not advanced, so nothing that depends on time can end the flow before the
    // cancel button does.
    core::FakeClock clock;
    platform::BrowserWebAuthSession sheet(browser, clock);
    auto* column = make(SignInButtonShape::pill, &sheet);
    EXPECT_FALSE(column->cancel()->isVisible());

    click(column->gitHub());
    test::drainEvents();
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(column->gitHub()->busy());
    ASSERT_TRUE(column->cancel()->isVisible()) << "offered while the browser is open";
    EXPECT_EQ(column->cancel()->text(), i18n::t().common.cancel());
    EXPECT_EQ(column->cancel()->accessibleName(), i18n::t().common.cancel());

    // The press ends the sheet's wait with an exception, throughSheet turns that into false, and
    // the column frees the button without calling back.
    QTest::mouseClick(column->cancel(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(sheet.waiting());
    EXPECT_FALSE(column->gitHub()->busy());
    EXPECT_FALSE(column->cancel()->isVisible());
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(errors.isEmpty());
}

// A label longer than its button's room is never cut: its words wrap onto a second line and the
// button (and its box) grows to hold them, the logo beside them, the boxes below moving down;
// right to left the logo stands at the label's right.
TEST_F(SignInButtonsTest, ALabelTooLongForOneLineWrapsAndItsButtonGrows) {
    auto* column = make();
    const QString label =
        QStringLiteral("Continue with Apple, in as many words as a language needs");
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // Set on the window, the direction reaches the column and its buttons by inheritance.
        window->setLayoutDirection(direction);
        auto* button = column->apple()->button();
        button->setLook(SignInButtonLook::apple(AppleButtonStyle::white, label), kSquare);
        // As the card's layout lays it out: as high as it asks at that width, once its buttons
        // know their width.
        for (int pass = 0; pass < 2; ++pass) {
            // The height is read before the new width applies, so the first pass may use the
            // height for the old width. The second reads it again with the wrapped label at the
            // width now in force.
            column->resize(SignInButton::kMinWidth, column->sizeHint().height());
            test::drainEvents();
        }
        ASSERT_EQ(button->width(), SignInButton::kMinWidth);
        EXPECT_GT(button->height(), SignInButton::kHeight) << "a second line";
        // The box keeps its fixed surplus over the button, however many lines the button holds.
        EXPECT_EQ(column->apple()->height(),
                  button->height() + SignInColumn::kBoxHeight - SignInButton::kHeight);
        // QRect::bottom() is the last row inside, so 1 is added to reach the first row below: a
        // box at 0 with height 40 has bottom 39. The same holds for right() further down.
        EXPECT_EQ(column->apple()->y(),
                  column->google()->geometry().bottom() + 1 + SignInColumn::kSpacing)
            << "the box below the others";
        EXPECT_EQ(column->height(), column->sizeHint().height());
        const QRect text = button->labelRect();
        const QRect logo = button->logoRect();
        EXPECT_TRUE(button->rect().contains(text));
        EXPECT_GE(text.height(), 2 * QFontMetrics(button->labelFont()).lineSpacing());
        // Measures the shown label again with wrapping inside its own box; text that did not fit
        // would come out larger than the box.
        EXPECT_EQ(QFontMetrics(button->labelFont())
                      .boundingRect(text, Qt::AlignCenter | Qt::TextWordWrap, button->shownLabel())
                      .size(),
                  text.size())
            << "its lines fit its box";
        if (direction == Qt::RightToLeft) {
            EXPECT_EQ(logo.left(), text.right() + 1 + SignInButton::kLogoGap);
        } else {
            EXPECT_EQ(text.left(), logo.right() + 1 + SignInButton::kLogoGap);
        }
        EXPECT_EQ(pixelAt(button, logo.center()), QColor(Qt::black)) << "the logo drawn there";
    }
}

}  // namespace
}  // namespace pm::app::shell
