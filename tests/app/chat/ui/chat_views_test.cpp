// The chat panel's parts without the room: the linked ranges of a text, the event sentences and
// their colour, the composer's counter, limit, mention look-up and insertion, and the rows'
// menus and direction, offscreen.
#include <gtest/gtest.h>

#include <QMenu>

#include "../chat_basics.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/chat/ui/chat_composer.h"
#include "app/chat/ui/chat_panel.h"
#include "app/chat/ui/chat_presenter.h"
#include "app/chat/ui/chat_row.h"
#include "app/chat/ui/linked_text.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/trader_prefs.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/window_context.h"
#include "platform/app_lifecycle.h"
#include "support/github_sign_in.h"
#include "support/widget_probes.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace chat_views_test {

using namespace pm;
using namespace pm::app::chat;
using pm::test::runTask;

// Plays the contract catalog: CLD and GLD count as listed, so a word in capitals such as XYZ stays
// plain text.
bool listedSymbol(const QString& symbol) {
    return symbol == u"CLD" || symbol == u"GLD";
}

// A text with the ranges it should give. A span runs from its first UTF-16 unit to one past its
// last, and styles runs in step with spans, so the same index in both describes the same range.
struct RangeCase {
    const char* text;
    std::vector<std::pair<int, int>> spans;
    std::vector<LinkedStyle> styles;
};

TEST(ChatLinkedText, TickersAndMentionsTakeTheirRanges) {
    // In "CLD and $CLD" the second range starts at 8, on the dollar sign, so the sign is part of
    // the link. The second text gives nothing: letters or a digit joined to CLD, a lower-case
    // spelling and an unlisted symbol each rule a ticker out. In the last text the mention wins
    // over the ticker inside it, which would otherwise make a second range.
    const std::vector<RangeCase> cases = {
        {"CLD and $CLD", {{0, 3}, {8, 12}}, {LinkedStyle::link, LinkedStyle::link}},
        {"CLDXYZ CLD1 Cld XYZ", {}, {}},
        {"hey @ann and @bob", {{4, 8}, {13, 17}}, {LinkedStyle::mine, LinkedStyle::mention}},
        {"@CLD rocks", {{0, 4}}, {LinkedStyle::mention}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The handle is given as ANN while the text writes @ann: the two are compared without
        // regard to case, which makes that mention the trader's own and leaves @bob an ordinary
        // one.
        const auto ranges = linkedRanges({.text = QString::fromUtf8(c.text),
                                          .links = {},
                                          .tickers = true,
                                          .mentions = true,
                                          .handle = QStringLiteral("ANN"),
                                          .lists = listedSymbol});
        // Must end the test on a mismatch, because the loop below uses the same index for the
        // ranges, the spans and the styles.
        ASSERT_EQ(ranges.size(), c.spans.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].start, c.spans[i].first);
            EXPECT_EQ(ranges[i].end, c.spans[i].second);
            EXPECT_EQ(ranges[i].style, c.styles[i]);
        }
    }
    const auto dollar = linkedRanges(
        {.text = "$CLD", .links = {}, .tickers = true, .mentions = false, .lists = listedSymbol});
    ASSERT_EQ(dollar.size(), 1u);
    EXPECT_EQ(dollar[0].symbol, QStringLiteral("CLD")) << "the link passes the symbol without $";
    // Without a handle there is no own mention, so even @ann gets the ordinary style. With tickers
    // off the look-up is not needed and may be left empty.
    const auto noHandle = linkedRanges(
        {.text = "@ann", .links = {}, .tickers = false, .mentions = true, .lists = {}});
    EXPECT_EQ(noHandle.at(0).style, LinkedStyle::mention);
}

TEST(ChatLinkedText, AnExplicitLinkTakesItsLabelsFirstFreeOccurrence) {
    // The labels are placed in the order of links. "@CLDfan" takes 0 to 7, so the CLD at 1 is no
    // longer free and the second label moves on to the one at 17. Were the labels placed the other
    // way round, CLD would claim letters of the handle.
    const auto ranges = linkedRanges({.text = "@CLDfan bought 1 CLD at 1.00",
                                      .links = {"@CLDfan", "CLD"},
                                      .tickers = false,
                                      .mentions = false,
                                      .lists = {}});
    ASSERT_EQ(ranges.size(), 2u);
    // link is an index into the links given above, which is how a row knows which of its labels
    // was meant.
    EXPECT_EQ(ranges[0].link, 0);
    EXPECT_EQ(ranges[1].link, 1);
    EXPECT_EQ(ranges[1].start, 17) << "the symbol, not the letters inside the handle";
}

TEST(ChatLinkedText, DirectionFollowsTheFirstStrongCharacter) {
    EXPECT_EQ(textDirectionOf(QStringLiteral("שלום CLD"), Qt::LeftToRight), Qt::RightToLeft);
    // Digits and spaces have no strong direction, so the first Arabic letter decides although it
    // comes fourth.
    EXPECT_EQ(textDirectionOf(QStringLiteral("12 مرحبا"), Qt::LeftToRight), Qt::RightToLeft);
    EXPECT_EQ(textDirectionOf(QStringLiteral("hi שלום"), Qt::RightToLeft), Qt::LeftToRight);
    // Nothing here is strong, so the fallback in the second argument comes back. The line above
    // shows the opposite: one Latin letter overrides the fallback.
    EXPECT_EQ(textDirectionOf(QStringLiteral("123 !"), Qt::RightToLeft), Qt::RightToLeft);
}

// The least an event carries: who, which symbol and when. Quantity, price, profit and the rest
// stay unset, so a test adds just the fields its sentence depends on and can also see what a
// missing one does.
api::ChatItemWire eventItem(QString kind) {
    api::ChatItemWire item;
    item.id = 1;
    item.kind = std::move(kind);
    item.userId = QStringLiteral("u");
    item.handle = QStringLiteral("ann");
    item.symbol = QStringLiteral("CLD");
    item.atMs = 1;
    return item;
}

TEST(ChatEventText, EachKindHasItsSentence) {
    struct Case {
        // A function rather than a finished item, so that a case can set a few fields on top of
        // eventItem() within the table.
        std::function<api::ChatItemWire()> item;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[] { return eventItem("joined"); }, "@ann joined the floor"},
        {[] {
             auto i = eventItem("buy");
             i.qty = 2;
             i.price = 70.5;
             return i;
         },
         "@ann bought 2 CLD at 70.50"},
        {[] {
             auto i = eventItem("buy");
             i.qty = 2;
             i.price = 70.5;
             // A buy that closed one contract but carries no profit reads the same as a plain buy:
             // a closed quantity alone adds no closing part.
             i.closedQty = 1;
             return i;
         },
         "@ann bought 2 CLD at 70.50"},
        {[] {
             auto i = eventItem("sell");
             i.qty = 3;
             i.price = 71;
             i.closedQty = 3;
             i.pnl = 1.5;
             // The strategy flag turns "@ann" into "@ann's bot", and closedQty together with pnl
             // adds the closing part with a signed amount.
             i.strategy = true;
             return i;
         },
         "@ann's bot sold 3 CLD at 71.00, closing long 3: +1.50 ZLD"},
        {[] {
             auto i = eventItem("liquidated");
             i.price = 60;
             i.closedQty = 4;
             i.pnl = -12;
             i.long_ = false;
             // The flag is set here too, yet a liquidation names the trader and not the bot. long_
             // being false is what makes the sentence say short.
             i.strategy = true;
             return i;
         },
         "@ann was liquidated: CLD short 4 closed at 60.00, -12.00 ZLD"},
        {[] {
             auto i = eventItem("listed");
             // For a listing qty is the number of new stars. One and five are both tried because
             // the noun changes with the number.
             i.qty = 1;
             i.price = 10;
             i.text = QStringLiteral("o/r");
             return i;
         },
         "The scout listed CLD (o/r) at 10.00: 1 new star in 7 days"},
        {[] {
             auto i = eventItem("listed");
             i.qty = 5;
             i.price = 10;
             i.text = QStringLiteral("o/r");
             return i;
         },
         "The scout listed CLD (o/r) at 10.00: 5 new stars in 7 days"},
        {[] {
             auto i = eventItem("delisted");
             // For a delisting the text field holds a reason code, not words to show. "cooled" has
             // its own sentence; the unknown code in the next case falls back to the short one,
             // and its unset price is written as 0.00.
             i.text = QStringLiteral("cooled");
             i.price = 1;
             return i;
         },
         "CLD was delisted: its stars cooled and too few traded it. Positions settled at 1.00"},
        {[] {
             auto i = eventItem("delisted");
             i.text = QStringLiteral("whatever");
             return i;
         },
         "CLD was delisted. Positions settled at 0.00"},
        {[] {
             auto i = eventItem("rankEntered");
             i.rank = 3;
             return i;
         },
         "@ann entered today's top 10 at #3"},
        {[] { return eventItem("somethingNew"); }, "@ann did something new on the floor"},
    };
    // The English format is fixed here so that the expected figures keep a decimal point and two
    // places.
    const app::i18n::Fmt& fmt = app::i18n::Fmt::forLocale(app::i18n::AppLocale::en);
    for (const Case& c : cases) {
        const api::ChatItemWire item = c.item();
        // Just a listing has a repository in its text field. Passing the field on for a delisting
        // would hand over the reason code as if it were a repository.
        const QString repo = item.kind == u"listed" ? item.text.value_or(QString()) : QString();
        EXPECT_EQ(chatEventText(app::i18n::t(), fmt, item, "@ann", repo, "CLD"),
                  QString::fromUtf8(c.text));
    }
}

// A profit pulls the soft colour 55 % of the way to the up or down colour, channel by channel.
// With no pnl the soft colour comes back unchanged.
TEST(ChatEventText, APnlTonesTheSentence55PercentTowardItsSide) {
    const QColor soft(100, 100, 100), up(0, 200, 0), down(200, 0, 0);
    auto item = eventItem("sell");
    EXPECT_EQ(chatEventColour(item, soft, up, down), soft);
    // Zero counts as the up side. Red goes from 100 to 100 - 55 = 45 and green from 100 to 100 +
    // 55 = 155; the tolerance of 0.01 leaves room for rounding to whole channel steps.
    item.pnl = 0;
    const QColor towardUp = chatEventColour(item, soft, up, down);
    EXPECT_NEAR(towardUp.redF(), (100 + (0 - 100) * 0.55) / 255.0, 0.01);
    EXPECT_NEAR(towardUp.greenF(), (100 + (200 - 100) * 0.55) / 255.0, 0.01);
    item.pnl = -1;
    EXPECT_GT(chatEventColour(item, soft, up, down).red(), soft.red());
    // The tone depends on the kind alone, without an item or its profit.
    EXPECT_EQ(chatEventTone("rankUp"), ChatEventTone::rank);
    EXPECT_EQ(chatEventTone("delisted"), ChatEventTone::soft);
}

// --- The composer --------------------------------------------------------------------------------

class Composer : public ::testing::Test {
  protected:
    // The callbacks capture the fixture and read its flags when they are called, so a test can
    // change refuse or hold between two steps without building a new composer.
    ChatComposer composer{{
        .send = [this](QString text) -> QCoro::Task<api::ChatItemWire> {
            // Recorded before the refusal, so a refused text still shows up in sent and a test can
            // see exactly what was handed over.
            sent.push_back(text);
            if (refuse) {
                throw api::ChatRefusedException();
            }
            co_return api::ChatItemWire{};
        },
        .handles = [this](QString prefix) -> QCoro::Task<std::vector<QString>> {
            lookedUp.push_back(prefix);
            if (hold) {
                // Leaves the look-up waiting until the test completes holding, which gives it time
                // to edit in between. Without hold the answer is there at once.
                const core::SharedTask<std::vector<QString>> held = holding.future();
                co_return co_await held;
            }
            co_return answer;
        },
        .timers = clock,
    }};
    // Replaces the whole text and puts the caret at its end, as if it had been typed up to there.
    // Equal start and end mean a caret; different ones mean a selection.
    void type(const QString& text) { composer.edit(text, int(text.size()), int(text.size())); }

    core::FakeClock clock;
    std::vector<QString> sent;
    std::vector<QString> lookedUp;
    std::vector<QString> answer;
    bool refuse = false;
    bool hold = false;
    core::Completer<std::vector<QString>> holding;
};

TEST_F(Composer, AnAnswerThatArrivesAfterAnotherEditIsDropped) {
    hold = true;
    // The look-up for "bo" goes out after the 200 ms wait and stays open. The next edit moves the
    // caret past the mention to the x, so the names that then arrive belong to a question nobody
    // is asking any more.
    type("@bo");
    clock.advance(std::chrono::milliseconds(200));
    ASSERT_EQ(lookedUp, std::vector<QString>{"bo"});
    type("@bob x");
    holding.complete(std::vector<QString>{"bob", "bobby"});
    clock.settle();
    EXPECT_TRUE(composer.suggestions().empty());
}

TEST_F(Composer, TheCounterAndTheLimitCountUtf16Units) {
    // The counter shows what is left of 280, starting at 240 units: 280 - 240 = 40. At 239 it is
    // still empty, and at the limit it reads 0 instead of vanishing.
    const std::vector<std::pair<int, QString>> counts = {{239, ""}, {240, "40"}, {280, "0"}};
    for (const auto& [length, counter] : counts) {
        type(QString(length, u'a'));
        EXPECT_EQ(composer.counter(), counter) << length;
    }
    type(QString(281, u'a'));
    EXPECT_EQ(composer.text().size(), 280) << "input past 280 is dropped";
    // A pair that would straddle the limit goes whole.
    const QString before = QString(279, u'a');
    type(before);
    // The emoji takes two UTF-16 units, so the text is 279 + 2 = 281 long. A cut at 280 would keep
    // half of the pair, which is no valid character; dropping both leaves 279.
    const QString withPair = before + QStringLiteral("\U0001F600");
    // edit() returns the state it kept, which can be shorter than what was passed in, so the input
    // field has to take its text from the result.
    const auto kept = composer.edit(withPair, int(withPair.size()), int(withPair.size()));
    EXPECT_EQ(kept.text, before);
}

TEST_F(Composer, TheLookUpWaitsForTheLastChangeAndALateAnswerIsDropped) {
    answer = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};
    type("@");
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(lookedUp.empty()) << "an @ alone looks nothing up";
    type("@a");
    clock.advance(std::chrono::milliseconds(150));
    // The wait starts again here. At the next check 300 ms have passed since "@a" but just 150
    // since "@an"; the further 50 complete the 200, and the one look-up made is for "an".
    type("@an");
    clock.advance(std::chrono::milliseconds(150));
    EXPECT_TRUE(lookedUp.empty()) << "typing on restarts the wait";
    clock.advance(std::chrono::milliseconds(50));
    ASSERT_EQ(lookedUp, std::vector<QString>{"an"});
    // Nine names came back, and the list is cut to eight.
    EXPECT_EQ(composer.suggestions().size(), 8u);

    // A caret inside a mention looks up the characters before it; a range clears the list.
    composer.edit("@annie hi", 3, 3);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(lookedUp.back(), QStringLiteral("an"));
    // From 1 to 4 is a selection, not a caret, so there is no mention being typed and nothing to
    // suggest.
    composer.edit("@annie hi", 1, 4);
    EXPECT_TRUE(composer.suggestions().empty());
    EXPECT_FALSE(composer.typed());
}

TEST_F(Composer, InsertingAHandleReplacesTheTypedMentionUnlessItWouldPass280) {
    // The caret at 6 stands right after "@an". Those three characters, from 3 on, give way to
    // "@annie " with a space of its own, seven characters, so the caret lands at 10. The space
    // that was already there stays, hence the two in a row.
    composer.edit("hi @an there", 6, 6);
    ASSERT_TRUE(composer.insert("annie"));
    EXPECT_EQ(composer.text(), QStringLiteral("hi @annie  there"));
    EXPECT_EQ(composer.selectionStart(), 10);
    // 277 units stand before the @, which leaves three for the mention: "@a" fits, "@abcd" does
    // not. A refused insertion changes nothing, rather than cutting the handle short.
    const QString full = QString(276, u'a') + QStringLiteral(" @a");
    type(full);
    EXPECT_FALSE(composer.insert("abcd")) << "the text would be 281 long";
    EXPECT_EQ(composer.text(), full);
}

TEST_F(Composer, SendingTrimsRefusesBlankTextAndKeepsTheTextOnAFailure) {
    type("   ");
    runTask(composer.send());
    EXPECT_TRUE(sent.empty());
    type("  hello  ");
    refuse = true;
    // send() catches the refusal itself and keeps it in error(); if it escaped, runTask would
    // throw it here. The typed text stays with its outer spaces, although the trimmed form was
    // sent, so that the trader can simply try again.
    runTask(composer.send());
    EXPECT_EQ(sent, std::vector<QString>{"hello"});
    ASSERT_TRUE(composer.error().has_value());
    EXPECT_EQ(composer.text(), QStringLiteral("  hello  "));
    refuse = false;
    // The second try sends the same text, and success clears both the error and the input.
    runTask(composer.send());
    EXPECT_FALSE(composer.error().has_value());
    EXPECT_TRUE(composer.text().isEmpty());
}

// --- Rows ----------------------------------------------------------------------------------------

class Rows : public ::testing::Test, protected test::ChatBasics {
  protected:
    // A message counts as the trader's own by this user id, not by the handle.
    const QUuid kMe = QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-0000000000aa}"));
    // The body runs after the members are built, so the controller already exists when the sign-in
    // and the handle arrive. The name "ann" is what makes @ann the trader's own mention in the
    // last test.
    Rows() {
        runTask(session.updateSignedInUser(
            pm::test::dayLongGithubSignIn(clock.nowMilliseconds(), kMe)));
        identity.named(QStringLiteral("ann"));
    }
    // Gives a message whose handle is bob whoever the user is, so a test chooses between own and
    // other by the user id. The ids count up from 1, which keeps the rows' object names apart.
    api::ChatItemWire message(QString user, QString text) {
        api::ChatItemWire item;
        item.id = ++ids;
        item.kind = QStringLiteral("message");
        item.userId = std::move(user);
        item.handle = QStringLiteral("bob");
        item.text = std::move(text);
        item.atMs = 1;
        return item;
    }
    // The menu's texts in the order shown, so that comparing the list also checks the order.
    static QStringList entries(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
        }
        return texts;
    }

    // The room's stream is made empty and delivers no frame, which keeps the panel in its
    // connecting state.
    ChatController chat{{.room = [] { return core::Stream<api::ChatFrameWire>(); },
                         .connection = {},
                         .caller = caller,
                         .prefs = prefs,
                         .identity = identity,
                         .preferences = preferences,
                         .signIn = {.signingOut = &signingOut, .session = &session},
                         .clock = clock}};
    int ids = 0;
    // Declared before catalog, whose initialiser dereferences it: members are built in the order
    // they are declared. The fixed seed makes runs repeatable.
    std::unique_ptr<core::RandomSource> random = core::RandomSource::seeded(3);
    app::terminal::ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return api::CatalogWire{}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .language = nullptr,
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
    platform::FakeAppLifecycle lifecycle;
    core::Observable<std::optional<std::int64_t>> keyView;
};

TEST_F(Rows, ThePanelWaitsForTheRoomAndShowsAtMostFourTouchSuggestionRows) {
    std::vector<QString> nine;
    for (int i = 1; i <= 9; ++i) {
        nine.push_back(QStringLiteral("bob%1").arg(i));
    }
    // Answers with the same nine names whatever prefix is asked for, one more than the composer
    // keeps.
    caller.replies.insert(QStringLiteral("chat/handles"), [nine](const QByteArray&) {
        return api::ChatHandlesResponse{.value = nine}.writeToBuffer();
    });
    ChatPanel panel({.chat = chat,
                     .onSymbol = {},
                     .touch = true,
                     .catalog = &catalog,
                     .lifecycle = &lifecycle,
                     .keyView = &keyView,
                     .isWindowOf = [](std::int64_t, const QWidget*) { return true; },
                     .timers = &clock,
                     .openTrader = {}});
    panel.resize(400, 600);
    panel.show();
    EXPECT_EQ(panel.findChild<QLabel*>("chat-online")->text(), QStringLiteral("connecting"));
    EXPECT_EQ(panel.findChild<QLabel*>("chat-empty")->text(),
              QStringLiteral("Connecting to the floor chat…"));

    auto* input = panel.findChild<QPlainTextEdit*>("chat-input");
    QTest::keyClicks(input, "@b");
    clock.advance(std::chrono::milliseconds(200));
    // The fake clock starts the look-up, but its reply comes through the event loop, so the test
    // has to keep that running until the list is filled.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return panel.composer().suggestions().size() == 8; }));
    auto* list = panel.findChild<QScrollArea*>("chat-suggestions");
    EXPECT_FALSE(list->isHidden());
    // The list holds eight rows yet is four high; the others are reached by scrolling. bob8 exists
    // as a button and bob9 was cut off before any was made.
    EXPECT_EQ(list->height(), 4 * ChatPanel::kTouchSuggestionRow);
    EXPECT_NE(panel.findChild<QToolButton*>("chat-suggestion-bob8"), nullptr);
    EXPECT_EQ(panel.findChild<QToolButton*>("chat-suggestion-bob9"), nullptr);

    auto* counter = panel.findChild<QLabel*>("chat-counter");
    // The text is "@b", two characters. isHidden() reads the label's own state, whereas
    // isVisible() would also depend on its parents.
    EXPECT_TRUE(counter->isHidden()) << "no counter below 240 characters";
    // With "@b" in front this would make 302 characters; the field itself ends at 280, so the cut
    // made by the composer has reached the widget.
    QTest::keyClicks(input, QString(300, u'a'));
    EXPECT_EQ(input->toPlainText().size(), ChatComposer::kMaxLength);
    EXPECT_EQ(panel.composer().counter(), QStringLiteral("0"));
    EXPECT_FALSE(counter->isHidden());
    EXPECT_EQ(counter->text(), QStringLiteral("0"));
}

TEST_F(Rows, OwnAndOthersMessagesOfferTheirMenusAndEventsNone) {
    ChatRow own(message(kMe.toString(QUuid::WithoutBraces), "mine"), chat, {});
    // The temporary menu lives until the end of the full expression, long enough for entries() to
    // read it.
    EXPECT_EQ(entries(own.makeMenu().get()), (QStringList{"View profile", "Delete"}));
    const std::unique_ptr<QMenu> menu = own.makeMenu();
    // The menu is never shown, so its style has to be applied by hand before the heights of its
    // entries mean anything.
    menu->ensurePolished();
    for (QAction* action : menu->actions()) {
        EXPECT_EQ(menu->actionGeometry(action).height(), ChatRow::kMenuItemHeight);
    }

    ChatRow other(message("u-bob", "theirs"), chat, {});
    EXPECT_EQ(entries(other.makeMenu().get()),
              (QStringList{"View profile", "Mute @bob", "Report"}));
    // The choice goes to the controller, not into the row. The next makeMenu() builds a new menu
    // from the muted list, which is why its entry now reads Unmute.
    other.choose(ChatRow::MenuChoice::mute, false);
    EXPECT_TRUE(chat.muted().contains("u-bob"));
    EXPECT_EQ(entries(other.makeMenu().get()),
              (QStringList{"View profile", "Unmute @bob", "Report"}));

    api::ChatItemWire event = message("u-bob", "");
    // Changing the kind is enough to turn the message into an event: the row then writes the
    // event's sentence and has neither a menu nor the button that opens one, although the user is
    // somebody else.
    event.kind = QStringLiteral("joined");
    ChatRow eventRow(event, chat, {});
    EXPECT_EQ(eventRow.makeMenu(), nullptr);
    EXPECT_EQ(eventRow.moreButton(), nullptr);
    EXPECT_EQ(eventRow.text()->text(), QStringLiteral("@bob joined the floor"));
}

TEST_F(Rows, AHebrewMessageIsLaidOutRightToLeftAndTheNameIsPlainText) {
    // The first strong character is Hebrew, so the tags and the Latin symbol after it do not
    // change the direction. Angle brackets are ordinary characters that end a word, so CLD between
    // them still counts as a ticker.
    api::ChatItemWire item = message("u-bob", QStringLiteral("שלום <b>CLD</b>"));
    item.handle = QStringLiteral("<i>bob</i>");
    ChatRow row(item, chat, {.lists = listedSymbol});
    row.resize(400, 60);
    row.show();
    EXPECT_EQ(row.text()->textDirection(), Qt::RightToLeft);
    auto* name = row.findChild<QLabel*>(QStringLiteral("chat-name-%1").arg(item.id));
    ASSERT_NE(name, nullptr);
    // A QLabel left on its automatic format would take this handle for rich text and show bob in
    // italics, hiding the tags the trader really wrote.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("@<i>bob</i>"));
    ASSERT_EQ(row.text()->ranges().size(), 1u) << "the ticker inside the markup-like text links";
}

TEST_F(Rows, TheTradersOwnMentionIsDrawnOnTheAccent) {
    // Draws one message offscreen and counts the pixels that match the accent exactly. Blended
    // pixels at the edges of letters do not count, so a large number means a filled area.
    const auto accentPixels = [&](const QString& text) {
        ChatRow row(message("u-bob", text), chat, {});
        row.resize(400, 60);
        row.show();
        test::settle();
        const QImage image = test::rendered(row);
        const QRgb accent =
            app::terminal::argb(app::terminal::WindowContext::themeOf(&row).chrome.accent).rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixel(x, y) == accent ? 1 : 0;
            }
        }
        return count;
    };
    const int mine = accentPixels("hey @ann look");
    const int theirs = accentPixels("hey @cat look");
    EXPECT_GT(mine, 100) << "the mention's cell is filled with the accent";
    // The two messages are equally long and differ in the handle alone. Comparing them discounts
    // accent pixels that a row may have elsewhere.
    EXPECT_GT(mine, 3 * theirs);
}

}  // namespace chat_views_test
