/*
 * Checks the name step at three depths: the field's filter and the status line's choice of row as
 * plain calls, the screen over a loopback server with scripted replies, and the screen over the
 * local floor server. In the scripted tests a fake clock drives the delay before a check while
 * network replies arrive in real time, so a test first advances the clock and then lets events run
 * until the answer is in. On the floor, a GitHub sign-in and an identity load come first, and the
 * screen opens over that identity. Both fixtures delete the screen before the identity it was
 * given.
 */
#include "app/screens/username_screen.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/auth/auth_fixture.h"
#include "app/auth/identity.h"
#include "app/screens/market_rain.h"
#include "app/screens/settings_screen.h"
#include "app/terminal/ui/icon_label_button.h"
#include "entry_fixture.h"
#include "floor_server/floor_state.h"
#include "platform/headless_web_auth.h"
#include "support/signed_in_client.h"
#include "support/widget_probes.h"

namespace pm::app::screens {
namespace {

using api::UsernameStatus;
using pm::test::drainEvents;
using pm::test::HttpReply;
using pm::test::HttpRequest;
using pm::test::processEventsUntil;

// ---- The name field's filter

struct FilterCase {
    // Printed with each failed expectation, since the cases share one loop.
    const char* name;
    QString input;
    // Counted in UTF-16 units, as QString and QValidator count positions. The filter has to move
    // it back by whatever it drops in front of it: in "ab c" a cursor at 3 has one space before it
    // and ends at 2.
    int cursor;
    QString kept;
    int keptCursor;
};

// Pins the filter's two steps and their order: spaces are dropped first, and only then is the text
// cut to twenty characters as a reader counts them, so that a cluster of several code points is
// one.
TEST(UsernameValidator, DropsEveryScriptSpaceAndKeepsTwentyCharacters) {
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // with a tone
    const QString family = QString::fromUtf8(
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // The last row proves the order of the steps. "a " fifteen times is 30 units, and dropping the
    // spaces leaves 15 letters, which is under the limit. Cutting to twenty first would have left
    // only ten letters.
    const FilterCase cases[] = {
        {"a space", QStringLiteral("ab c"), 3, QStringLiteral("abc"), 2},
        {"a paste with spaces", QStringLiteral("a b\tc\nd"), 7, QStringLiteral("abcd"), 4},
        {"no-break space and byte-order mark", QString::fromUtf16(u"x\u00A0y\uFEFFz"), 5,
         QStringLiteral("xyz"), 3},
        {"other separators", QString::fromUtf16(u"\u2003a\u3000b\u2028c\u1680\u202F\u205F"), 9,
         QStringLiteral("abc"), 3},
        {"a zero-width joiner is no space", QString::fromUtf16(u"a\u200Db"), 3,
         QString::fromUtf16(u"a\u200Db"), 3},
        {"twenty stay", QString(20, u'x'), 20, QString(20, u'x'), 20},
        {"a twenty-first is cut", QString(21, u'x'), 21, QString(20, u'x'), 20},
        {"the cursor before the cut stays", QString(21, u'x'), 3, QString(20, u'x'), 3},
        {"clusters count once", thumbs.repeated(21), 0, thumbs.repeated(20), 0},
        {"joined clusters count once", family.repeated(21), static_cast<int>(family.size() * 21),
         family.repeated(20), static_cast<int>(family.size() * 20)},
        {"spaces go before the count", QStringLiteral("a ").repeated(15), 30,
         QStringLiteral("a").repeated(15), 15},
    };
    const UsernameValidator validator;
    for (const FilterCase& c : cases) {
        // validate() takes the text and the cursor by reference and rewrites them, so each case
        // works on copies.
        QString text = c.input;
        int cursor = c.cursor;
        // The answer is Acceptable even for input that had to be changed: the filter repairs the
        // text and does not refuse it, so a paste with spaces still goes in.
        EXPECT_EQ(validator.validate(text, cursor), QValidator::Acceptable) << c.name;
        EXPECT_EQ(text, c.kept) << c.name;
        EXPECT_EQ(cursor, c.keptCursor) << c.name;
    }
}

TEST(UsernameValidator, TheFieldTakesAPasteWithoutItsSpaces) {
    QLineEdit field;
    // QLineEdit does not take ownership of a validator; the parent given here is what deletes it
    // with the field.
    field.setValidator(new UsernameValidator(&field));
    QTest::keyClicks(&field, QStringLiteral("ab"));
    QTest::keyClick(&field, Qt::Key_Space);
    EXPECT_EQ(field.text(), QStringLiteral("ab")) << "typing a space does nothing";
    // Inserted at the end of "ab", this makes nine units with the cursor at 9. Four spaces go,
    // which leaves "abcde" and the cursor at 5.
    field.insert(QStringLiteral(" c d e "));
    EXPECT_EQ(field.text(), QStringLiteral("abcde"));
    EXPECT_EQ(field.cursorPosition(), 5);
    // setText leaves the cursor at the end, so the next key's character is the twenty-first and is
    // itself the one cut. The text therefore looks untouched.
    field.setText(QString(20, u'q'));
    QTest::keyClick(&field, Qt::Key_Z);
    EXPECT_EQ(field.text(), QString(20, u'q')) << "a 21st character is not taken";
}

// Trouble outranks a verdict, and a verdict outranks the flag for a check under way. The first
// case sets all three and must show the trouble; the third sets a verdict and the flag and must
// show "Available".
TEST(StatusLine, TheFirstMatchingRowDecides) {
    struct Case {
        StatusLine::State state;
        // Empty for the two rows that have neither trouble nor a verdict: the running check and
        // the plain rules.
        std::optional<int> icon;
        QString text;
        StatusLine::Tone tone;
    };
    using T = UsernameTrouble;
    using S = UsernameStatus;
    using Tone = StatusLine::Tone;
    const Case cases[] = {
        {{T::unreachable, S::available, true},
         57463,
         QStringLiteral("Could not reach the exchange. Try again."),
         Tone::error},
        {{T::signOut, std::nullopt, false},
         57463,
         QStringLiteral("Could not sign out. Try again."),
         Tone::error},
        {{std::nullopt, S::available, true}, 57894, QStringLiteral("Available"), Tone::up},
        {{std::nullopt, S::invalid, false},
         57476,
         QString::fromUtf16(u"3\u201320 letters, digits, - or _, starting with a letter or digit."),
         Tone::error},
        {{std::nullopt, S::reserved, false},
         57476,
         QStringLiteral("That name is reserved."),
         Tone::error},
        {{std::nullopt, S::taken, false},
         57476,
         QStringLiteral("Taken. Try another."),
         Tone::error},
        {{std::nullopt, S::objectionable, false},
         57476,
         QStringLiteral("That username isn't allowed."),
         Tone::error},
        {{std::nullopt, S::alreadyNamed, false},
         57894,
         QStringLiteral("You already have a username."),
         Tone::soft},
        {{std::nullopt, std::nullopt, true},
         std::nullopt,
         QString::fromUtf16(u"Checking\u2026"),
         Tone::soft},
        {{std::nullopt, std::nullopt, false},
         std::nullopt,
         QString::fromUtf16(u"3\u201320 letters, digits, - or _."),
         Tone::soft},
    };
    for (const Case& c : cases) {
        const StatusLine::Row row = StatusLine::rowFor(c.state);
        // The expected text serves as the case's label, as it differs from row to row.
        EXPECT_EQ(row.icon, c.icon) << c.text.toStdString();
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.tone, c.tone) << c.text.toStdString();
    }
}

// ---- The screen over a loopback server

QByteArray suggestion(const QString& name) {
    // Bodies are written with the API's own response types, so that the client under test decodes
    // what a real server would send.
    return api::UsernameSuggestUsernameResponse{.value = name}.writeToBuffer();
}
QByteArray verdict(UsernameStatus status) {
    return api::UsernameCheckUsernameResponse{.value = status}.writeToBuffer();
}
// A refusal as the client meets it: an error record whose code names the exception and whose
// payload is the exception's own bytes. The status sits inside that inner record, so both layers
// have to be decoded to tell "taken" from any other failure.
HttpReply refused(UsernameStatus status) {
    api::UsernameRefusedException refusal;
    refusal.status = status;
    return HttpReply::withStatus(400, "",
                                 api::PbRpcError{.code = QStringLiteral("UsernameRefusedException"),
                                                 .payload = refusal.writeToBuffer(),
                                                 .message = QString()}
                                     .writeToBuffer());
}
QString nameIn(const HttpRequest& request) {
    // The claim route reads its body with this as well, which relies on a claim request carrying
    // its name the same way a check request does.
    return api::UsernameCheckUsernameRequest::fromBuffer(request.body).name;
}

// The screen for a signed-in trader, with the server's answers set by the members below. The
// defaults are the good path: "annie" is suggested, every name is available and every claim
// succeeds. A test changes only what it is about.
class UsernameScreenTest : public ::testing::Test {
  protected:
    UsernameScreenTest() {
        remote.signIn(pm::test::kTraderA);
        remote.server.route("/rpc/username/suggestUsername", HttpReply::ok(suggestion("annie")));
        // The handler looks the name up when the request arrives, so a test may fill the two maps
        // after the screen is open. A name in neither map is available at once.
        remote.server.route("/rpc/username/checkUsername", [this](const HttpRequest& request) {
            HttpReply reply = HttpReply::ok(verdict(UsernameStatus::available));
            const QString name = nameIn(request);
            if (const auto found = verdicts.find(name); found != verdicts.end()) {
                reply = HttpReply::ok(verdict(found->second));
            }
            // Looked up apart from the verdict, so a name can be slow, refused or both.
            if (const auto found = delays.find(name); found != delays.end()) {
                reply.delay = found->second;
            }
            return reply;
        });
        // Without a scripted reply the claim succeeds and hands back the name that was asked for.
        remote.server.route("/rpc/username/claimUsername", [this](const HttpRequest& request) {
            return claimReply
                       ? *claimReply
                       : HttpReply::ok(api::UsernameClaimUsernameResponse{.value = nameIn(request)}
                                           .writeToBuffer());
        });
    }
    ~UsernameScreenTest() override {
        // The screen holds on to the identity and the clock, which are members here, so it goes
        // before them. A test that has deleted it already leaves the QPointer null, and deleting
        // null does nothing.
        delete screen_;
        // Replies that a test held back are let go only once the screen is gone, and the events
        // they cause run while the fixture's members still exist.
        remote.server.releaseHeld();
        drainEvents();
    }

    UsernameScreen* open() {
        auto services = UsernameScreen::Services::over(remote.client, identity,
                                                       [this] { return signOutResult(); });
        // Replaces the timers with the fake clock, so that the delay before a check passes only
        // when a test advances it.
        services.timers = &clock;
        screen_ = window.show(new UsernameScreen(std::move(services)), 1000, 900);
        return screen_;
    }
    // Stands for the program's sign-out with two outcomes: it throws when signing out failed, and
    // it returns false when the trader is signed out but the server was not told. The screen may
    // call only the first a failure.
    QCoro::Task<bool> signOutResult() {
        // Counted before the throw, so a failed attempt counts too.
        ++signOuts;
        if (signOutFails) {
            throw std::runtime_error("chats not deleted");
        }
        co_return false;
    }
    QCoro::Task<api::TraderNameWire> handle() {
        // Counts how often the identity asks for its name. It stays at zero until something loads
        // the identity, which opening the screen does not do.
        ++reloads;
        co_return api::TraderNameWire(who);
    }

    // Runs events in real time until the condition holds, or gives false after five seconds. It
    // does not move the fake clock, so waiting here for a check whose delay has not passed would
    // only time out.
    bool settle(const std::function<bool()>& done) {
        return processEventsUntil(done, std::chrono::seconds(5));
    }
    // Types into the field as the trader would.
    void type(const QString& text) { QTest::keyClicks(screen_->field(), text); }
    // Only lets the waiting check start. Its request and answer still need events to run, so
    // callers settle or drain afterwards.
    void waitOutTheDelay() { clock.advance(UsernameScreen::kCheckDelay); }
    // Counts what the server has received, which comes before the client has the answer. A count
    // of one therefore does not mean that the screen has reacted.
    int requestsTo(const char* method) {
        return static_cast<int>(
            remote.server.requestsTo(QByteArray("/rpc/username/") + method).size());
    }
    QString line() { return screen_->statusLine()->text()->text(); }

    // Declared ahead of the identity, which is built over its session; members go in reverse
    // order, so the session outlives the identity.
    pm::test::SignedInClient remote;
    test::EntryWindow window;
    core::FakeClock clock;
    // Its loader reads `who` and `reloads`, which are declared further down, so nothing may load
    // the identity before the fixture is fully built.
    auth::Identity identity{{.handle = [this] { return handle(); }, .session = remote.session}};
    std::map<QString, UsernameStatus> verdicts;
    std::map<QString, std::chrono::milliseconds> delays;
    // While empty, claims succeed; once set, it answers every claim until a test changes it.
    std::optional<HttpReply> claimReply;
    api::TraderNameWire who;  // what the identity loads
    bool signOutFails = false;
    int signOuts = 0;
    int reloads = 0;
    // Clears itself when the screen is deleted, which lets a test close the screen early without
    // the destructor deleting it twice.
    QPointer<UsernameScreen> screen_;
};

TEST_F(UsernameScreenTest, TheSuggestionComesFirstAndCanBeClaimed) {
    // The delay of 100 ms keeps the answer away long enough for the state before it to be seen.
    remote.server.route("/rpc/username/suggestUsername", [](const HttpRequest&) {
        HttpReply reply = HttpReply::ok(suggestion("annie"));
        reply.delay = std::chrono::milliseconds(100);
        return reply;
    });
    UsernameScreen* screen = open();
    EXPECT_TRUE(screen->suggesting());
    EXPECT_EQ(line(), QString::fromUtf16(u"Checking\u2026"));
    EXPECT_FALSE(screen->suggestAction()->isEnabled());
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    EXPECT_EQ(screen->field()->text(), QStringLiteral("annie"));
    EXPECT_EQ(screen->field()->cursorPosition(), 5);
    EXPECT_EQ(line(), QStringLiteral("Available"));
    EXPECT_EQ(screen->statusLine()->icon()->text(), QString(QChar(StatusLine::kGoodIcon)));
    EXPECT_EQ(screen->statusLine()->colour(), terminal::argb(window.context->theme().chart->up));
    EXPECT_TRUE(screen->canContinue());
    // The server only suggests names that are free, so the screen takes the suggestion as already
    // judged and enables Continue without a round trip.
    EXPECT_EQ(requestsTo("checkUsername"), 0) << "a suggestion needs no check";

    // The lock on the controls has to be in place as soon as the click returns, before any event
    // runs, or a second click or an edit could slip in beside the claim.
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->claiming());
    EXPECT_FALSE(screen->field()->isEnabled());
    EXPECT_FALSE(screen->suggestAction()->isEnabled());
    EXPECT_FALSE(screen->signOutButton()->isEnabled());
    EXPECT_TRUE(screen->continueButton()->busy());
    // `who` is never given a name here, so the identity can only have got "annie" from the claim
    // and not from a reload.
    ASSERT_TRUE(settle([&] { return identity.name().has_value(); }));
    EXPECT_EQ(identity.name(), QStringLiteral("annie"));
    EXPECT_EQ(requestsTo("claimUsername"), 1);
    EXPECT_FALSE(screen->claiming());
}

TEST_F(UsernameScreenTest, AFailedSuggestionLeavesTheFieldEmptyAndTheButtonUsable) {
    remote.server.route("/rpc/username/suggestUsername",
                        HttpReply::withStatus(500, "Internal Server Error"));
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    // With an empty field and a recorded trouble, the trouble is shown and not the rules for a
    // name.
    EXPECT_TRUE(screen->field()->text().isEmpty());
    EXPECT_EQ(line(), QStringLiteral("Could not reach the exchange. Try again."));
    EXPECT_EQ(screen->statusLine()->colour(), window.scheme().error);
    EXPECT_TRUE(screen->suggestAction()->isEnabled());
    remote.server.route("/rpc/username/suggestUsername", HttpReply::ok(suggestion("bert")));
    screen->suggestAction()->trigger();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    EXPECT_EQ(screen->field()->text(), QStringLiteral("bert"));
    EXPECT_EQ(line(), QStringLiteral("Available"));
}

TEST_F(UsernameScreenTest, EditsAreCheckedAfterTheDelayAndEmptyingShowsTheRules) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    // The serial moves with each edit, which is how an answer can be told to belong to an older
    // text.
    const int serial = screen->serial();
    type(QStringLiteral("x"));
    EXPECT_GT(screen->serial(), serial);
    EXPECT_EQ(line(), QString::fromUtf16(u"Checking\u2026"));
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    // One millisecond short of the delay, which this test takes to be 400 ms.
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_EQ(requestsTo("checkUsername"), 0);
    // Moving the cursor while a check waits starts the wait again.
    QTest::keyClick(screen->field(), Qt::Key_Left);
    // By now 798 ms have passed since the letter was typed but only 399 since the cursor moved. No
    // request means that the wait did start again, and the one millisecond that follows completes
    // it.
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_EQ(requestsTo("checkUsername"), 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(settle([&] { return screen->canContinue(); }));
    EXPECT_EQ(requestsTo("checkUsername"), 1);
    EXPECT_EQ(nameIn(remote.server.requestsTo("/rpc/username/checkUsername").front()),
              QStringLiteral("anniex"));

    // Only the cursor moves over a checked name: no check.
    QTest::keyClick(screen->field(), Qt::Key_Home);
    // The text has its verdict already, so the move must neither start a wait nor take Continue
    // away.
    EXPECT_FALSE(screen->checkPending());
    EXPECT_TRUE(screen->canContinue());

    // An empty field goes straight to the rules, without "Checking…" and without a wait.
    screen->field()->clear();
    EXPECT_EQ(line(), QString::fromUtf16(u"3\u201320 letters, digits, - or _."));
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    EXPECT_FALSE(screen->checkPending());
    // Lets the full delay pass to show that no timer was left behind by the cleared text.
    waitOutTheDelay();
    drainEvents();
    EXPECT_EQ(requestsTo("checkUsername"), 1) << "no request for an empty field";
}

TEST_F(UsernameScreenTest, AnAnswerForAnOlderTextIsIgnored) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    // Removes the suggested name, so that what is typed next is the whole text.
    screen->field()->clear();
    delays[QStringLiteral("bob")] = std::chrono::milliseconds(300);
    verdicts[QStringLiteral("bob")] = UsernameStatus::available;
    verdicts[QStringLiteral("bobb")] = UsernameStatus::taken;
    type(QStringLiteral("bob"));
    waitOutTheDelay();
    // The suggestion's request came first, so a second one means that the check for "bob" has
    // reached the server and its answer is now held up for 300 ms.
    ASSERT_TRUE(remote.server.waitForRequests(2));
    // One more letter while the answer for "bob" is on its way; its own answer comes first.
    type(QStringLiteral("b"));
    // "bobb" has no delay set, so its answer overtakes the one for "bob".
    waitOutTheDelay();
    ASSERT_TRUE(settle([&] { return screen->status().has_value(); }));
    EXPECT_EQ(screen->status(), UsernameStatus::taken);
    EXPECT_EQ(line(), QStringLiteral("Taken. Try another."));
    // The late answer for "bob" arrives and changes nothing.
    pm::test::SignedInClient::idle(std::chrono::milliseconds(400));
    // The 400 ms of idling outlast the 300 ms delay. Had the late answer counted, the status would
    // read available and Continue would offer a name that is taken.
    EXPECT_EQ(screen->checkedName(), QStringLiteral("bobb"));
    EXPECT_EQ(screen->status(), UsernameStatus::taken);
    EXPECT_FALSE(screen->canContinue());
}

TEST_F(UsernameScreenTest, SuggestingCancelsAWaitingCheckAndVoidsOneUnderWay) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    type(QStringLiteral("z"));
    EXPECT_TRUE(screen->checkPending());
    remote.server.route("/rpc/username/suggestUsername", HttpReply::ok(suggestion("carla")));
    screen->suggestAction()->trigger();
    // The waiting check is dropped as soon as the suggestion is asked for, not when it arrives.
    EXPECT_FALSE(screen->checkPending());
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    // Advancing past the delay shows that the timer is really gone, and not just reported so.
    waitOutTheDelay();
    drainEvents();
    EXPECT_EQ(requestsTo("checkUsername"), 0);
    EXPECT_EQ(screen->field()->text(), QStringLiteral("carla"));

    // A check already sent when a suggestion starts is ignored.
    delays[QStringLiteral("carlaz")] = std::chrono::milliseconds(200);
    verdicts[QStringLiteral("carlaz")] = UsernameStatus::taken;
    type(QStringLiteral("z"));
    waitOutTheDelay();
    // The check has to be at the server before the next suggestion starts; otherwise this would
    // repeat the case above, where it is dropped while still waiting.
    ASSERT_TRUE(settle([&] { return requestsTo("checkUsername") == 1; }));
    remote.server.route("/rpc/username/suggestUsername", HttpReply::ok(suggestion("dora")));
    screen->suggestAction()->trigger();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    // Idles past the 200 ms delay of the answer for "carlaz". If it were taken, "dora" would be
    // shown as taken.
    pm::test::SignedInClient::idle(std::chrono::milliseconds(300));
    EXPECT_EQ(screen->field()->text(), QStringLiteral("dora"));
    EXPECT_EQ(screen->status(), UsernameStatus::available);
}

// A refusal of the claim is shown like the verdict of a check: it blocks Continue, leaves the
// field open for another name and lasts until an edit.
TEST_F(UsernameScreenTest, ARefusedClaimShowsItsVerdictUntilANewNameIsChecked) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return screen->canContinue(); }));
    claimReply = refused(UsernameStatus::taken);
    const int serial = screen->serial();
    // Return in the field claims the name just as Continue does.
    QTest::keyClick(screen->field(), Qt::Key_Return);
    EXPECT_TRUE(screen->claiming());
    ASSERT_TRUE(settle([&] { return !screen->claiming(); }));
    // The text has not changed, so its serial must not either.
    EXPECT_EQ(screen->serial(), serial) << "a claim does not move the serial";
    EXPECT_EQ(line(), QStringLiteral("Taken. Try another."));
    EXPECT_EQ(screen->statusLine()->icon()->text(), QString(QChar(StatusLine::kRefusedIcon)));
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    EXPECT_TRUE(screen->field()->isEnabled());
    EXPECT_FALSE(identity.name().has_value());
    // Of the refusals, being taken tells nothing new about this trader, so the identity is not
    // asked again.
    EXPECT_EQ(reloads, 0);

    type(QStringLiteral("2"));
    waitOutTheDelay();
    ASSERT_TRUE(settle([&] { return screen->canContinue(); }));
    EXPECT_EQ(line(), QStringLiteral("Available"));
}

TEST_F(UsernameScreenTest, AlreadyNamedReloadsTheIdentityAndOtherFailuresAreUnreachable) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return screen->canContinue(); }));
    claimReply = refused(UsernameStatus::alreadyNamed);
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !screen->claiming(); }));
    // This refusal means that the account got its name elsewhere, so what the identity knows is
    // out of date and it is loaded again. `who` still has no name here, which is why the screen
    // stays and shows the line.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(line(), QStringLiteral("You already have a username."));

    type(QStringLiteral("q"));
    waitOutTheDelay();
    ASSERT_TRUE(settle([&] { return screen->canContinue(); }));
    // A reply that is no record of ours counts as unreachable, as a failing server does.
    claimReply = HttpReply::ok("\xFF\xFF\xFF");
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !screen->claiming(); }));
    EXPECT_EQ(line(), QStringLiteral("Could not reach the exchange. Try again."));
    // The same holds for a check: an answer that can't be decoded is recorded as trouble and not
    // as a verdict.
    remote.server.route("/rpc/username/checkUsername", HttpReply::ok("\xFF\xFF"));
    type(QStringLiteral("r"));
    waitOutTheDelay();
    ASSERT_TRUE(settle([&] { return screen->trouble().has_value(); }));
    EXPECT_EQ(line(), QStringLiteral("Could not reach the exchange. Try again."));
}

TEST_F(UsernameScreenTest, TheScreenMayCloseWhileAClaimWaits) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return screen->canContinue(); }));
    claimReply = HttpReply::held();
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    // Waits for the request to arrive, so that the screen is deleted while its claim is truly
    // suspended on the network.
    ASSERT_TRUE(settle([&] { return requestsTo("claimUsername") == 1; }));
    delete screen;
    EXPECT_TRUE(screen_.isNull());
    // The answer now comes for a screen that is gone. Whatever resumes must not touch the screen's
    // memory, nor give the identity a name.
    remote.server.releaseHeld();
    pm::test::SignedInClient::idle(std::chrono::milliseconds(200));
    EXPECT_FALSE(identity.name().has_value());
}

TEST_F(UsernameScreenTest, SigningOutFailsOnlyOnAnError) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    QPushButton* signOut = screen->findChild<QPushButton*>(QStringLiteral("username-sign-out"));
    ASSERT_EQ(signOut, screen->signOutButton());
    EXPECT_EQ(signOut->text(), QStringLiteral("Sign out"));
    EXPECT_GE(signOut->height(), 44);
    QTest::mouseClick(signOut, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(signOuts, 1);
    // The sign-out returned false here, which the screen has to treat as done.
    EXPECT_FALSE(screen->trouble().has_value()) << "a server that was not told is no failure";
    signOutFails = true;
    QTest::mouseClick(signOut, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(screen->trouble(), UsernameTrouble::signOut);
    EXPECT_EQ(line(), QStringLiteral("Could not sign out. Try again."));
}

// As the screen shows it, at the desktop's width and the phone's, "Sign out" keeps as much room
// after its icon as every icon button, where the icon touched the label.
TEST_F(UsernameScreenTest, SignOutKeepsItsIconApartFromItsLabel) {
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    QPushButton* signOut = screen->signOutButton();
    // The rain's quotes, moving behind the button, would read as its ink.
    MarketRain* rain = screen->findChild<MarketRain*>();
    ASSERT_NE(rain, nullptr);
    rain->hide();
    for (const int width : {1000, 360}) {
        // Names the width in each failure inside the loop.
        SCOPED_TRACE(width);
        window.resize(width, 900);
        // Paints at once, so that the picture measured next shows the button at its new size.
        signOut->repaint();
        // Measured in a picture of the whole window, where the button appears with everything
        // drawn around and behind it. There is no value when the icon and the label can't both be
        // found.
        const std::optional<int> gap =
            pm::test::iconLabelGapIn(pm::test::onScreen(*signOut->window()), *signOut);
        ASSERT_TRUE(gap.has_value()) << "the button shows its icon and its label";
        EXPECT_GE(*gap, terminal::IconLabelPlacement::kIconGap);
        EXPECT_TRUE(pm::test::iconBesideLabelInTheMiddle(*signOut));
    }
}

// ---- On the local floor server

QCoro::Task<bool> signedOut() {
    // The screen needs a sign-out to be given one, but no test on the floor presses it.
    co_return true;
}

// The account's GitHub handle from the floor, counting the answers.
QCoro::Task<QString> countedHandle(api::Client& client, int* answers) {
    // The count moves only after the answer is in: a call that fails throws here and is not
    // counted.
    QString handle = co_await client.username.gitHubHandle();
    ++*answers;
    co_return handle;
}

floor::FloorOptions approving(const QString& handle) {
    floor::FloorOptions options = pm::test::floorOptions();
    // The handle is fixed in the options the server starts with, so a fixture has to know it at
    // construction.
    options.approveAs = handle;
    return options;
}

// The name step over a real floor server, with no scripted replies and no fake clock, so a check's
// delay passes in real time. A test signs in first and then opens the screen, because the identity
// exists only after signInWithGitHub().
class UsernameOnTheFloorTest : public pm::test::AuthTest {
  protected:
    // The floor's GitHub stand-in signs in as `handle`.
    explicit UsernameOnTheFloorTest(const QString& handle = QStringLiteral("ann"))
        : AuthTest(approving(handle)), handle_(handle) {
        platform->webAuth = std::make_unique<platform::HeadlessWebAuthSession>();
        wire();
    }

    // Signs in with GitHub as the floor's approved trader, whose handle another trader holds
    // already when `taken`; the identity then loads.
    void signInWithGitHub(bool taken) {
        // An optional turns into a bool only when asked explicitly, so this calls the overload
        // below and not itself.
        signInWithGitHub(taken ? std::optional<QString>(handle_) : std::nullopt);
    }
    // The same, where another trader holds `held` already.
    void signInWithGitHub(const std::optional<QString>& held) {
        if (held) {
            // The other trader has a Google account, which makes it a different account from the
            // GitHub one even where the names are equal.
            floor::Trader& other =
                server.state().auth.traderFor("google", *held, *held + "@google.local");
            // Claimed before the sign-in, since a free handle becomes the floor name without a
            // name step and the clash would never arise.
            server.state().traderIdentity.claim(other, *held);
        }
        pm::test::runTask(wiring->flows().signInWithGitHub());
        identity_.emplace(auth::Identity::Dependencies{
            .handle = [this] { return wiring->client().exchange.handle(); },
            .session = wiring->session()});
        // Runs until the load is finished, so that a test can read the name right after signing
        // in.
        pm::test::runTask(identity_->ensureLoaded());
    }
    // The name step over the floor, once its suggestion and the handle's verdict are in.
    UsernameScreen* openSettled() {
        screen_ = window.show(new UsernameScreen(UsernameScreen::Services::over(
                                  wiring->client(), *identity_, [] { return signedOut(); })),
                              1000, 900);
        UsernameScreen* screen = screen_;
        // The suggestion and the verdict on the handle are separate answers that may come in
        // either order, so both are awaited. This is an EXPECT because googletest's ASSERT macros
        // can't be used in a function that returns a value.
        EXPECT_TRUE(processEventsUntil(
            [&] { return !screen->suggesting() && screen->handleVerdict().has_value(); },
            std::chrono::seconds(5)));
        return screen;
    }
    QString intro() const {
        return screen_->findChild<QLabel*>(QStringLiteral("username-intro"))->text();
    }
    // The account line of Settings over the floor, once the floor has told it the handle.
    QString accountLine() {
        // Remembers the count so that only an answer to the new row's own question ends the wait,
        // not one from an earlier call.
        const int before = handleAnswers_;
        auto* row = window.show(
            new AccountRow(*identity_, {},
                           [this] { return countedHandle(wiring->client(), &handleAnswers_); }),
            1000, 900);
        EXPECT_TRUE(
            processEventsUntil([&] { return handleAnswers_ > before; }, std::chrono::seconds(5)));
        // The counter moves before the handle is handed back to the row, so the label is read only
        // after the remaining events have run.
        drainEvents();
        return row->floorNameLabel()->text();
    }
    ~UsernameOnTheFloorTest() override {
        delete screen_;
        drainEvents();
        // Dropped here, while the wiring whose session and client it uses still exists in the base
        // fixture.
        identity_.reset();
    }

    QString handle_;
    int handleAnswers_ = 0;
    std::optional<auth::Identity> identity_;
    test::EntryWindow window;
    QPointer<UsernameScreen> screen_;
};

// With nobody holding "ann", the name is there as soon as the identity has loaded; the test opens
// no name screen at all.
TEST_F(UsernameOnTheFloorTest, AFreeGitHubHandleIsTheFloorNameWithoutANameStep) {
    signInWithGitHub(false);
    EXPECT_TRUE(identity_->github());
    EXPECT_EQ(identity_->name(), QStringLiteral("ann"));
    EXPECT_EQ(accountLine(), QStringLiteral("Signed in with GitHub. Your GitHub handle is your "
                                            "floor name."));
}

TEST_F(UsernameOnTheFloorTest, TheFloorsSuggestionVerdictsAndClaim) {
    signInWithGitHub(true);
    EXPECT_FALSE(identity_->name().has_value());
    UsernameScreen* screen = openSettled();
    EXPECT_FALSE(screen->field()->text().isEmpty());
    EXPECT_NE(screen->field()->text(), QStringLiteral("ann")) << "a free name is suggested";
    EXPECT_EQ(screen->status(), UsernameStatus::available);

    // Relies on the edit clearing the old verdict at once; otherwise the wait would end on the
    // verdict of the name before. When no answer comes in five seconds it gives nothing, and the
    // comparison at the call fails.
    const auto verdictOf = [&](const QString& name) {
        screen->field()->setText(name);
        return processEventsUntil([&] { return screen->status().has_value(); },
                                  std::chrono::seconds(5))
                   ? screen->status()
                   : std::nullopt;
    };
    // Two characters, one below the least allowed.
    EXPECT_EQ(verdictOf(QStringLiteral("ab")), UsernameStatus::invalid);
    EXPECT_EQ(
        screen->statusLine()->text()->text(),
        QString::fromUtf16(u"3\u201320 letters, digits, - or _, starting with a letter or digit."));
    EXPECT_EQ(verdictOf(QStringLiteral("admin")), UsernameStatus::reserved);
    // A name that reads as a held one, by case or by "-" against "_", is taken: the other
    // trader's, a simulated trader's.
    for (const QString& lookAlike : {QStringLiteral("ANN"), QStringLiteral("Ann"),
                                     QStringLiteral("sim_coin"), QStringLiteral("SIM_Coin")}) {
        EXPECT_EQ(verdictOf(lookAlike), UsernameStatus::taken) << lookAlike.toStdString();
        EXPECT_EQ(screen->statusLine()->text()->text(), QStringLiteral("Taken. Try another."));
        EXPECT_FALSE(screen->continueButton()->isEnabled());
    }
    // "Suggest another" proposes a free name, which reads as none held.
    screen->suggestAction()->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->suggesting(); }, std::chrono::seconds(5)));
    // Made from the GitHub handle: "ann" is held, so a 1 is put after it.
    EXPECT_EQ(screen->field()->text(), QStringLiteral("ann1"));
    EXPECT_EQ(screen->statusLine()->text()->text(), QStringLiteral("Available"));
    // Typed over the suggestion, so that the claim below proves that the field's own text is sent
    // and not the name last suggested.
    EXPECT_EQ(verdictOf(QStringLiteral("floor_ace")), UsernameStatus::available);
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(
        processEventsUntil([&] { return identity_->name().has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(identity_->name(), QStringLiteral("floor_ace"));
}

// Why a GitHub account's handle is not its floor name, and the free name made from it.
struct HandleCase {
    // Becomes part of the test's name through the function at the end of the suite, so it must be
    // unique and keep to letters, digits and underscores.
    const char* name;  // of the test
    const char* handle;
    // Null does not mean that the handle is free: "sim_coin" is taken with no holder set here,
    // because a simulated trader's name already reads the same.
    const char* heldByAnother;  // the name another trader holds, or none
    UsernameStatus verdict;
    // The whole text expected, line breaks included. For a taken handle the sentence stands alone;
    // for an invalid or reserved one the rule it broke follows on a line of its own.
    QString intro;
    // What the field must hold on opening, which the test then claims without editing.
    QString proposal;
};

// googletest finds this through the type's namespace and uses it to print a parameter; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const HandleCase& c, std::ostream* os) {
    *os << c.name;
}

class GitHubHandleOnTheFloorTest : public UsernameOnTheFloorTest,
                                   public ::testing::WithParamInterface<HandleCase> {
  protected:
    // The parameter is set before googletest builds the fixture, so it can be read here in time
    // for the server's options.
    GitHubHandleOnTheFloorTest() : UsernameOnTheFloorTest(QString::fromUtf8(GetParam().handle)) {}
};

const QString kTakenIntro = QStringLiteral(
    "Your GitHub handle is taken on the floor, so choose another for the floor and "
    "the leaderboards. It can't be changed later.");
// Used for a reserved handle as well as a malformed one; the line added after it tells them apart.
const QString kInvalidIntro = QStringLiteral(
    "Your GitHub handle isn't a valid name on the floor, so choose another for the floor and the "
    "leaderboards. It can't be changed later.");

// The proposals are in lower case and keep as much of the handle as the rules allow. "Ann" gives
// "ann1", and "ab", too short at two characters, gives "ab_trader". The handle of 24 characters
// has a space and goes past the limit of twenty, so its space becomes an underscore and its last
// part is left off.
INSTANTIATE_TEST_SUITE_P(
    Handles, GitHubHandleOnTheFloorTest,
    ::testing::Values(
        HandleCase{"Taken", "ann", "ann", UsernameStatus::taken, kTakenIntro,
                   QStringLiteral("ann1")},
        // A handle that only reads as a held name is taken as well.
        HandleCase{"TakenInAnotherCase", "Ann", "ann", UsernameStatus::taken, kTakenIntro,
                   QStringLiteral("ann1")},
        HandleCase{"TakenWithADashForTheUnderscore", "ann_b", "Ann-B", UsernameStatus::taken,
                   kTakenIntro, QStringLiteral("ann_b1")},
        HandleCase{"ASimulatedTradersLookAlike", "sim_coin", nullptr, UsernameStatus::taken,
                   kTakenIntro, QStringLiteral("sim_coin1")},
        HandleCase{"TooShort", "ab", nullptr, UsernameStatus::invalid,
                   kInvalidIntro + QString::fromUtf16(u"\n3\u201320 letters, digits, - or _, "
                                                      u"starting with a letter or digit."),
                   QStringLiteral("ab_trader")},
        HandleCase{"Reserved", "admin", nullptr, UsernameStatus::reserved,
                   kInvalidIntro + QStringLiteral("\nThat name is reserved."),
                   QStringLiteral("admin1")},
        HandleCase{"WithSpacesAndTooLong", "Rosa Luxemburg-Kowalczyk", nullptr,
                   UsernameStatus::invalid,
                   kInvalidIntro + QString::fromUtf16(u"\n3\u201320 letters, digits, - or _, "
                                                      u"starting with a letter or digit."),
                   QStringLiteral("rosa_luxemburg")}),
    [](const ::testing::TestParamInfo<HandleCase>& info) { return std::string(info.param.name); });

TEST_P(GitHubHandleOnTheFloorTest, TheNameStepSaysWhyAndProposesAFreeNameFromTheHandle) {
    const HandleCase& c = GetParam();
    signInWithGitHub(c.heldByAnother ? std::optional(QString::fromUtf8(c.heldByAnother))
                                     : std::nullopt);
    // Stops the test here, because an identity that already has a name would have no reason for a
    // name step.
    ASSERT_FALSE(identity_->name().has_value()) << "the handle is no floor name";
    UsernameScreen* screen = openSettled();
    // The verdict on the handle is kept apart from the status of the field: the handle may be
    // taken while the proposal in the field is available.
    EXPECT_EQ(screen->handleVerdict(), c.verdict);
    EXPECT_EQ(intro(), c.intro);
    EXPECT_EQ(screen->field()->text(), c.proposal);
    EXPECT_EQ(screen->statusLine()->text()->text(), QStringLiteral("Available"));
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(
        processEventsUntil([&] { return identity_->name().has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(identity_->name(), c.proposal) << "the proposal is free to claim";
    // Settings does not call the handle the floor name: it names the handle beside the name.
    EXPECT_EQ(accountLine(), QStringLiteral("Signed in with GitHub as ") +
                                 QString::fromUtf8(c.handle) +
                                 QStringLiteral(". Your username is your floor name."));
}

TEST_F(UsernameScreenTest, OnlyAGitHubAccountWithAnAnsweredVerdictIsToldWhy) {
    const QString plain =
        QStringLiteral("Your name on the floor and the leaderboards. It can't be changed later.");
    // The identity has not been loaded yet and so does not count as a GitHub account, which is why
    // no verdict on a handle is asked for.
    UsernameScreen* screen = open();
    ASSERT_TRUE(settle([&] { return !screen->suggesting(); }));
    EXPECT_EQ(requestsTo("checkGitHubHandle"), 0) << "a Google account has no handle";
    EXPECT_EQ(screen->introText(), plain);
    // Closes the first screen, so that the second opens over the identity as it is after the load.
    delete screen;

    // Set before the load, since the loader copies `who` at the moment it is asked.
    who.github = true;
    pm::test::runTask(identity.ensureLoaded());
    remote.server.route("/rpc/username/checkGitHubHandle",
                        HttpReply::withStatus(500, "Internal Server Error"));
    screen = open();
    ASSERT_TRUE(
        settle([&] { return requestsTo("checkGitHubHandle") == 1 && !screen->suggesting(); }));
    // The count above only says that the request reached the server. Running the remaining events
    // lets the failed answer reach the screen before it is judged.
    drainEvents();
    EXPECT_FALSE(screen->handleVerdict().has_value());
    EXPECT_EQ(screen->introText(), plain) << "no answer, no reason";
    EXPECT_TRUE(screen->canContinue()) << "the name step works the same";
}

}  // namespace
}  // namespace pm::app::screens
