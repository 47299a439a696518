// The assistant's chat column offscreen, over a chat session that the local model server and the
// local floor server feed: the chips, the header, the composer, the rows of a streamed reply, the
// thinking row, the reading place, consent, and the bot pages' seam.

#include "app/strategy/assistant/ui/strategy_chat.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "../chat_fixture.h"
#include "../kept_chat_fixture.h"
#include "app/i18n/fmt.h"
#include "app/strategy/assistant/chat_store.h"
#include "app/strategy/assistant/consent.h"
#include "app/strategy/assistant/ui/chat_chips.h"
#include "app/strategy/assistant/ui/chat_entry_views.h"
#include "app/strategy/assistant/ui/chat_header.h"
#include "app/strategy/assistant/ui/open_router_dialogs.h"
#include "app/strategy/assistant/ui/strategy_consent_dialog.h"
#include "app/strategy/assistant/ui/user_bubble.h"
#include "app/strategy/ui/strategy_chat_host.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/growing_text_edit.h"
#include "app/terminal/ui/window_context.h"
#include "platform/platform_services.h"
#include "support/http_test_server.h"
#include "support/layout_probe.h"
#include "support/widget_probes.h"

namespace strategy_chat_test {

using pm::app::strategy::StrategyChatEntry;
using pm::app::strategy::StrategyConsent;
using pm::app::strategy::ui::ChatChips;
using pm::app::strategy::ui::StrategyChat;
using pm::test::processEventsUntil;
using pm::test::runTask;
using namespace std::chrono_literals;

// Sent by several tests. It has no newline and no blanks at its ends, so a test can pad it with
// spaces and still compare the bubble's text with it exactly.
const QString kDraftRequest =
    QStringLiteral("Write me a slow momentum bot on all contracts, rebalanced daily.");

// The probe over the chips: a question's own "…" stands for what the trader fills in.
pm::test::LayoutProbe chipProbe() {
    // The exemption asks for an ellipsis followed by a question mark. A text that ends in a bare
    // ellipsis, as one cut for room does, is not exempt and still counts as a finding.
    return pm::test::LayoutProbe({.ownEllipsis = [](const QString& text) {
        return text.endsWith(QStringLiteral("\u2026?"));
    }});
}

// --- The view on the floor ----------------------------------------------------------------------

// The texts a row shows, whichever widgets draw them.
QString shownText(const QWidget* row) {
    // findChildren leaves out the row itself, so a row that is a label is read first. Labels come
    // before edits whatever their place on screen, and hidden ones count too. A row with a single
    // text gives just that text, without a newline.
    QStringList parts;
    if (const auto* label = qobject_cast<const QLabel*>(row)) {
        parts << label->text();
    }
    for (const QLabel* label : row->findChildren<QLabel*>()) {
        parts << label->text();
    }
    for (const QTextEdit* edit : row->findChildren<QTextEdit*>()) {
        parts << edit->toPlainText();
    }
    return parts.join(u'\n');
}

// One StrategyChat in a window of 380 by 520, over the controller, session and router of the base
// fixture. The derived fixtures change the model server's options, the consent or the session
// before their tests run.
class ChatView : public pm::test::ChatOnTheFloor {
  protected:
    explicit ChatView(pm::models::ModelOptions options = pm::test::modelOptions(),
                      bool consented = true)
        : ChatOnTheFloor(std::move(options)), consented_(consented) {}

    // The base comes first, since the view is built from the controller, session and router it
    // provides. Consent is given before the view exists, so a first send starts its turn without a
    // dialog in between.
    void SetUp() override {
        ChatOnTheFloor::SetUp();
        if (consented_) {
            StrategyConsent::give();
        }
        window = std::make_unique<QWidget>();
        window->resize(380, 520);
        // The test's clock stands in for the window's timers and has to be installed before the
        // chat is built under that window. The window is left unstyled, so a test that measures
        // styled chips applies the style itself.
        pm::app::terminal::WindowContext::install(window.get(),
                                                  {.timers = &clock, .styleWindow = false});
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        chat = new StrategyChat({*controller, *session, *router}, window.get());
        layout->addWidget(chat);
        window->show();
        // Tests start with the model list loaded; the header needs it to name the chosen model.
        // The assertion is fatal, so the settling is skipped when the list does not come.
        ASSERT_TRUE(processEventsUntil([&] { return router->models().has_value(); }));
        pm::test::settle();
    }
    // A turn still running is stopped and given ten seconds to end. The window then goes with the
    // chat it owns, while the session, controller and router that the chat refers to are still
    // there; the base takes those down last. The null check covers a set-up that ended early.
    void TearDown() override {
        if (session && session->running()) {
            session->stop();
            processEventsUntil([&] { return !session->running(); }, 10s);
        }
        window.reset();
        ChatOnTheFloor::TearDown();
    }

    // Searches by object name under the fixture's chat only, so a dialog under the window or a
    // second view in it is not found. Gives null when there is no match.
    template <typename T = QWidget>
    T* find(const QString& key) const {
        return chat->findChild<T*>(key);
    }
    pm::app::terminal::ui::GrowingTextEdit* input() const { return chat->composer(); }
    // Asks whether the widget would show if the window did, so it does not depend on the window
    // itself. A widget that does not exist counts as not shown: a false result does not prove that
    // it is there and hidden.
    bool shown(const QString& key) const {
        const QWidget* widget = find(key);
        return widget != nullptr && widget->isVisibleTo(window.get());
    }
    // A timeout here fails the test but returns only from this helper; the caller's next lines
    // still run. The settling lets the view catch up with the end of the turn before it is
    // inspected.
    void finishTurn() {
        ASSERT_TRUE(processEventsUntil([&] { return !session->running(); }, 60s));
        pm::test::settle();
    }

    // Declared before the platform because members are built in order: the fakes are created in
    // this directory, and it is removed only after they are gone.
    QTemporaryDir directory;
    pm::platform::ScopedPlatformServices platform{
        pm::platform::PlatformServices::createFakes(directory.path())};
    // Owns the chat through Qt's parent link, so the raw pointer below is not to be deleted in
    // TearDown and dangles once the window is reset.
    std::unique_ptr<QWidget> window;
    StrategyChat* chat = nullptr;

  private:
    bool consented_;
};

TEST_F(ChatView, EnterSendsShiftEnterBreaksTheLineAndTheFieldGrowsToSixLines) {
    EXPECT_TRUE(shown("strategy-chat-empty"));
    EXPECT_FALSE(shown("strategy-chat-list"));
    EXPECT_EQ(shownText(find("strategy-chat-empty")),
              "Tell the AI what your bot should do, or start from a question below. It writes "
              "the strategy, checks and backtests it; you decide what to save and when to start.");
    EXPECT_TRUE(shown("strategy-chip-cap")) << "the chips show under the empty chat";
    EXPECT_FALSE(find<QToolButton>("strategy-chat-new")->isEnabled());
    EXPECT_EQ(input()->placeholderText(), "Describe your bot, or ask about it…");

    input()->setFocus();
    // Index 0 holds the height at one line, index 5 at six lines and index 7 at eight, one entry
    // per line typed.
    std::vector<int> heights{input()->height()};
    EXPECT_EQ(input()->shownLines(), 1);
    QTest::keyClicks(input(), "line 1");
    for (int line = 2; line <= 8; ++line) {
        QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(input(), QStringLiteral("line %1").arg(line));
        EXPECT_EQ(input()->shownLines(), std::min(line, 6)) << line;
        heights.push_back(input()->height());
    }
    EXPECT_TRUE(session->entries().empty()) << "Shift+Enter sends nothing";
    EXPECT_EQ(input()->toPlainText().count(u'\n'), 7);
    // Indexes 1 to 5 are lines two to six, each strictly higher than the one before. Indexes 6 and
    // 7 are lines seven and eight, which must keep the height of index 5.
    for (std::size_t i = 1; i < heights.size(); ++i) {
        if (i < 6) {
            EXPECT_GT(heights[i], heights[i - 1]) << i;
        } else {
            EXPECT_EQ(heights[i], heights[5]) << "six lines at most, then it scrolls";
        }
    }

    input()->clear();
    // The blanks around the request are part of the check: the bubble further down must show the
    // request without them, so sending trims the text.
    QTest::keyClicks(input(), "  " + kDraftRequest + "  ");
    QTest::keyClick(input(), Qt::Key_Return);
    // The turn has begun: the bubble at the bottom, the thinking row under it, Stop in place of
    // Send, and the chips and New chat idle; the field stays editable.
    ASSERT_TRUE(session->running());
    // The entry is there as soon as the key click returns, with no wait in between: sending adds
    // the user's message and empties the field before any reply arrives.
    ASSERT_EQ(session->entries().size(), 1u);
    EXPECT_EQ(input()->toPlainText(), "");
    EXPECT_TRUE(shown("strategy-chat-list"));
    EXPECT_FALSE(shown("strategy-chat-empty"));
    EXPECT_TRUE(shown("strategy-chat-thinking"));
    EXPECT_TRUE(shown("strategy-chat-stop"));
    EXPECT_FALSE(shown("strategy-chat-send"));
    EXPECT_FALSE(find("strategy-chip-cap")->isEnabled());
    EXPECT_FALSE(find("strategy-chat-new")->isEnabled());
    EXPECT_TRUE(input()->isEnabled());
    EXPECT_FALSE(input()->isReadOnly());
    QWidget* bubble = chat->rowOf(session->entries()[0]);
    ASSERT_TRUE(bubble);
    EXPECT_EQ(shownText(bubble), kDraftRequest);
    EXPECT_LT(bubble->geometry().bottom(), chat->thinking()->geometry().top());

    // Enter during a turn must be ignored without clearing the field. The same text is checked
    // again after the turn, so the end of a turn must not clear or send it either.
    QTest::keyClicks(input(), "and another");
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_EQ(session->entries().size(), 1u) << "nothing is sent while a turn runs";
    EXPECT_EQ(input()->toPlainText(), "and another");

    finishTurn();
    EXPECT_TRUE(shown("strategy-chat-send"));
    EXPECT_FALSE(shown("strategy-chat-stop"));
    EXPECT_FALSE(shown("strategy-chat-thinking"));
    EXPECT_TRUE(find("strategy-chip-cap")->isEnabled());
    EXPECT_EQ(input()->toPlainText(), "and another") << "the composer's text survives the turn";
}

TEST_F(ChatView, AMessageOfTwoLinesShowsBothFromItsFirstFrame) {
    const QString text =
        QStringLiteral("Make the bot trade only the four largest contracts, rebalanced daily");
    QTest::keyClicks(input(), text);
    QTest::keyClick(input(), Qt::Key_Return);
    ASSERT_TRUE(session->running());
    auto* bubble =
        qobject_cast<pm::app::strategy::ui::UserBubble*>(chat->rowOf(session->entries()[0]));
    ASSERT_TRUE(bubble);
    auto* body = bubble->findChild<QTextEdit*>();
    ASSERT_TRUE(body);
    // Counts the passes in which the bubble was visible. Without it the loop could skip every
    // check and still pass.
    int frames = 0;
    // Each pass of the event loop is a frame the trader may see: from the first one shown, the
    // text is laid out at the width it is shown at, over two lines, and both are drawn.
    for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::processEvents();
        if (!bubble->isVisible()) {
            continue;
        }
        ++frames;
        SCOPED_TRACE(pass);
        const QTextDocument& document = *body->document();
        // A document laid out at another width than its viewport would wrap again in a later
        // frame, and the bubble would jump. The text has no newline, so it is a single block and
        // its two lines come from wrapping alone.
        EXPECT_EQ(document.textWidth(), body->viewport()->width());
        EXPECT_EQ(document.firstBlock().layout()->lineCount(), 2);
        EXPECT_GE(body->height(), document.size().height());
        const QImage image = pm::test::rendered(*bubble);
        // The bubble's own background, sampled four pixels in from its top left corner, is the
        // colour the text's pixels are told apart from.
        const QColor ground =
            image.pixelColor(bubble->bubble()->geometry().topLeft() + QPoint(4, 4));
        // The lower half of the text area, from one pixel under its middle. It is mapped to the
        // bubble because the image was rendered from the bubble; its coordinates are then used as
        // image pixels directly.
        const QRect secondLine(body->mapTo(bubble, QPoint(0, body->height() / 2 + 1)),
                               QSize(body->width(), body->height() / 2 - 1));
        int inked = 0;
        for (int y = secondLine.top(); y <= secondLine.bottom(); ++y) {
            for (int x = secondLine.left(); x <= secondLine.right(); ++x) {
                inked += image.pixelColor(x, y) != ground ? 1 : 0;
            }
        }
        // Pixels that differ from the background are glyphs. The layout checks above can hold
        // while the second line is still blank on screen; this one cannot.
        EXPECT_GT(inked, 20) << "the second line is drawn";
    }
    // At least four of the eight passes must have shown the bubble, so the checks cover its first
    // frames and not just one late one.
    EXPECT_GT(frames, 3);
    finishTurn();
}

TEST_F(ChatView, TheHeaderShowsTheCostOnceThereIsUsageAndNewChatForgetsAnIdleChat) {
    auto* total = find<QLabel>("strategy-chat-total");
    auto* newChat = find<QToolButton>("strategy-chat-new");
    auto* model = find<QToolButton>("strategy-chat-model");
    ASSERT_TRUE(total && newChat && model);
    EXPECT_FALSE(total->isVisibleTo(window.get()));
    EXPECT_EQ(model->accessibleName(), "Claude Sonnet 4.5");

    QTest::keyClicks(input(), kDraftRequest);
    QTest::mouseClick(find<QToolButton>("strategy-chat-send"), Qt::LeftButton);
    ASSERT_TRUE(session->running());
    finishTurn();
    ASSERT_FALSE(session->error()) << session->error()->toStdString();
    // The expected cost comes from the session's own rounds through the function the table test
    // covers, so this test checks only that the header shows it and does not fix an amount.
    const auto expected =
        pm::app::strategy::ui::chatCost(session->rounds(), pm::app::i18n::Fmt::current());
    ASSERT_TRUE(expected);
    EXPECT_TRUE(total->isVisibleTo(window.get()));
    EXPECT_EQ(total->text(), expected->text);
    EXPECT_TRUE(total->text().startsWith(u'$'));
    EXPECT_TRUE(total->toolTip().contains(expected->hover));
    EXPECT_TRUE(expected->hover.startsWith("This chat: "));
    EXPECT_TRUE(newChat->isEnabled());
    EXPECT_EQ(chat->rowCount(), static_cast<int>(session->entries().size()));

    // New chat takes effect within the click: entries, rows and cost are gone at once, and the
    // button disables itself because an empty chat has nothing left to forget.
    QTest::mouseClick(newChat, Qt::LeftButton);
    EXPECT_TRUE(session->entries().empty());
    EXPECT_FALSE(newChat->isEnabled());
    EXPECT_FALSE(total->isVisibleTo(window.get()));
    EXPECT_EQ(chat->rowCount(), 0);
    EXPECT_TRUE(shown("strategy-chat-empty"));
}

TEST_F(ChatView, AChipThatFillsReplacesTheTextWithTheCaretAtItsEnd) {
    QTest::keyClicks(input(), "something typed");
    // Focus is moved off the field first, so that finding it there afterwards shows that the chip
    // brought it back.
    find("strategy-chat-send")->setFocus();
    QTest::mouseClick(find<QToolButton>("strategy-chip-cap"), Qt::LeftButton);
    EXPECT_EQ(input()->toPlainText(), "Use at most ");
    // "Use at most " has twelve characters with its trailing blank, so position 12 is the end,
    // where the trader goes on typing the amount.
    EXPECT_EQ(input()->textCursor().position(), 12);
    EXPECT_FALSE(input()->textCursor().hasSelection());
    EXPECT_TRUE(input()->hasFocus());
    EXPECT_TRUE(session->entries().empty());
}

TEST_F(ChatView, ConnectWithAKeyAndConsentGivesTrueAndShowsNothing) {
    EXPECT_TRUE(runTask(StrategyChat::connect(window.get(), *router)));
    EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty());
    // Key and consent are both still in place, so the false below comes from the hidden window
    // alone.
    window->hide();
    EXPECT_FALSE(runTask(StrategyChat::connect(window.get(), *router))) << "a view no longer shown";
}

TEST_F(ChatView, WithABotTheReviewsShowAndAReviewChipSendsAtOnce) {
    // The view was built while there was no bot. Starting one here checks that a live chat swaps
    // its empty text and its chips, not just that a new chat picks the right ones.
    controller->edit(
        QStringLiteral("strategy \"Reviewed\"\nuniverse all\nscore close - "
                       "close[1]\npick top 3\nrebalance hourly"));
    runTask(controller->save(QString()));
    runTask(controller->start());
    ASSERT_TRUE(controller->hasBot());
    pm::test::settle();
    EXPECT_EQ(shownText(find("strategy-chat-empty")),
              "Ask the AI to review what your bot did, or to change the strategy. You decide what "
              "to save.");
    // The lookup gives null: the chips for a chat without a bot are removed, not merely hidden.
    EXPECT_FALSE(find("strategy-chip-cap"));
    auto* review = find<QToolButton>("strategy-chip-review-today");
    ASSERT_TRUE(review && review->isVisibleTo(window.get()));

    QTest::keyClicks(input(), "kept as typed");
    QTest::mouseClick(review, Qt::LeftButton);
    ASSERT_TRUE(session->running());
    const auto users = entriesOf<pm::app::strategy::StrategyUserEntry>();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]->text,
              "Review what my bot did today. What stands out, and what would you change?");
    // A review chip sends its own text past the composer and leaves the draft there alone, unlike
    // a chip that fills, which replaces the draft.
    EXPECT_EQ(input()->toPlainText(), "kept as typed");
    finishTurn();
}

TEST_F(ChatView, WithABotEveryChipReadsWholeAboveTheComposer) {
    controller->edit(
        QStringLiteral("strategy \"Reviewed\"\nuniverse all\nscore close - "
                       "close[1]\npick top 3\nrebalance hourly"));
    runTask(controller->save(QString()));
    runTask(controller->start());
    ASSERT_TRUE(controller->hasBot());
    pm::app::terminal::applyAppStyle(*window, pm::app::terminal::toMaterialTheme(
                                                  pm::app::terminal::TerminalTheme::builtInDark()));
    pm::test::settle();
    // The probe goes over the whole window, but only findings on chips fail this test; those on
    // other widgets are passed over.
    for (const auto& finding : chipProbe().in(*window)) {
        if (finding.where.contains(QLatin1String("strategy-chip-"))) {
            ADD_FAILURE() << finding.describe();
        }
    }
    const int composerTop = input()->mapTo(window.get(), QPoint(0, 0)).y();
    const auto buttons = chat->chips()->row()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    for (const QToolButton* button : buttons) {
        EXPECT_TRUE(button->isVisibleTo(window.get()));
        // The button's height taken as a y coordinate is the first pixel below it. In the window's
        // coordinates that must lie above the composer's top edge, so chip and composer cannot
        // overlap.
        EXPECT_LT(button->mapTo(window.get(), QPoint(0, button->height())).y(), composerTop)
            << button->text().toStdString();
    }
}

TEST_F(ChatView, TheConnectCardGivesWayToTheColumnOnceAKeyIsKeptWithItsChipsWhole) {
    // A store of its own, so the second router starts without a key while the fixture's router
    // keeps the one it has. Both stores are declared before the router that is given them and so
    // outlive it.
    pm::platform::InMemorySecureKeyValueStorage noKey;
    pm::platform::InMemoryPreferencesStore noChoice;
    pm::platform::DeploymentSettings settings;
    settings.openRouterApiUrl = models.apiUrl();
    settings.openRouterWebUrl = models.url();
    settings.webUrl = server.url();
    pm::app::strategy::OpenRouter fresh({
        .http = routerHttp,
        .keychain = noKey,
        .preferences = noChoice,
        .sheet = [](QUrl, QString) -> QCoro::Task<QString> { co_return QString(); },
        .launcher = launcher,
        .random = *random,
        .settings = settings,
    });
    auto freshSession = makeSession(fresh);
    auto* other = new StrategyChat({*controller, *freshSession, fresh}, window.get());
    window->layout()->addWidget(other);
    ASSERT_TRUE(processEventsUntil([&] { return fresh.loaded(); }));
    pm::test::settle();
    auto* card = other->findChild<pm::app::strategy::ui::OpenRouterConnectCard*>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisibleTo(window.get()));
    EXPECT_FALSE(other->header()->isVisibleTo(window.get()));

    // The key is handed over directly, without the browser sheet. The view must move from the card
    // to the column in place, without being rebuilt.
    runTask(fresh.useKey(pm::test::kTestKey));
    pm::test::settle();
    EXPECT_FALSE(card->isVisibleTo(window.get()));
    EXPECT_TRUE(other->header()->isVisibleTo(window.get()));
    EXPECT_EQ(other->header()->modelButton()->accessibleName(), "Choose a model")
        << "no model chosen and no list loaded";
    // The chips, made once the column shows, stand in a row as high as they are, as after a
    // start with the key kept.
    auto* chips = other->findChild<ChatChips*>();
    ASSERT_NE(chips, nullptr);
    const auto buttons = chips->row()->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.empty());
    for (const QToolButton* button : buttons) {
        EXPECT_TRUE(button->isVisibleTo(window.get())) << button->text().toStdString();
        EXPECT_GE(button->height(), button->sizeHint().height()) << button->text().toStdString();
        // The row scrolls sideways, never up and down: every chip shows its whole height.
        const QRect shown = button->geometry().translated(chips->widget()->pos());
        // A button's geometry is relative to its parent; adding the position of the scrolled
        // widget gives its place in the viewport. Both bottoms are the last pixel inside their
        // rectangles, so equal values still show the chip whole.
        EXPECT_TRUE(shown.top() >= 0 && shown.bottom() <= chips->viewport()->rect().bottom())
            << button->text().toStdString() << " shows whole in the row's height";
    }
    EXPECT_GE(chips->height(), buttons.front()->sizeHint().height());
    // The window outlives this test body, but the session and router here do not. The view goes
    // first, so that it never refers to either after they are destroyed.
    delete other;
}

TEST_F(ChatView, AFailedTurnShowsItsErrorLineInTheFallingColour) {
    // The test counts on nothing listening on port 1 of the loopback address: the connection fails
    // and the turn ends with an error, without the model server taking part.
    auto nowhere = makeRouter(QUrl(QStringLiteral("http://127.0.0.1:1/api/v1/")));
    auto failing = makeSession(*nowhere);
    auto* view = new StrategyChat({*controller, *failing, *nowhere}, window.get());
    window->layout()->addWidget(view);
    pm::test::settle();
    auto* error = view->findChild<QLabel*>("strategy-chat-error");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isVisibleTo(window.get()));
    QTest::keyClicks(view->composer(), "Anything <b>at all</b>");
    QTest::keyClick(view->composer(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return !failing->running(); }, 20s));
    pm::test::settle();
    ASSERT_TRUE(failing->error());
    EXPECT_TRUE(error->isVisibleTo(window.get()));
    EXPECT_EQ(error->text(), *failing->error());
    // Plain text keeps any markup in an error on screen as typed characters. Left to detect the
    // format itself, a label could render a message holding tags such as the bold ones sent above.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(error->palette().color(QPalette::WindowText),
              pm::app::terminal::argb(pm::app::terminal::WindowContext::themeOf(view).chart->down));
    delete view;
}

// The same view with no consent given in SetUp, so the first send has to ask for it.
class UnconsentedChatView : public ChatView {
  protected:
    UnconsentedChatView() : ChatView(pm::test::modelOptions(), false) {}
};

TEST_F(UnconsentedChatView, DeclinedConsentKeepsTheTextAndAgreeingSendsIt) {
    QTest::keyClicks(input(), kDraftRequest);
    QTest::keyClick(input(), Qt::Key_Return);
    // Guards against a dialog that is deleted when it closes: the pointer then turns null, and the
    // wait below ends on either a null or a hidden dialog.
    QPointer<pm::app::strategy::ui::StrategyConsentDialog> dialog;
    ASSERT_TRUE(processEventsUntil([&] {
        dialog = window->findChild<pm::app::strategy::ui::StrategyConsentDialog*>();
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->findChild<QPushButton*>("strategy-consent-decline"), Qt::LeftButton);
    processEventsUntil([&] { return !dialog || !dialog->isVisible(); });
    pm::test::settle();
    EXPECT_EQ(input()->toPlainText(), kDraftRequest);
    EXPECT_TRUE(session->entries().empty());

    QTest::keyClick(input(), Qt::Key_Return);
    // The search runs anew on each pass and asks for a visible dialog, so a declined one still
    // waiting to be deleted does not end the wait.
    ASSERT_TRUE(processEventsUntil([&] {
        dialog = window->findChild<pm::app::strategy::ui::StrategyConsentDialog*>();
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->findChild<QPushButton*>("strategy-consent-agree"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return session->running(); }));
    // The field is emptied only once the message is really sent; after the refusal above it still
    // held the whole request.
    EXPECT_EQ(input()->toPlainText(), "");
    EXPECT_TRUE(StrategyConsent::given());
    finishTurn();
}

// --- A reply that streams one chunk per step of the model server's clock -------------------------

pm::models::ModelOptions steppedStream() {
    // Twelve characters for each 20 ms of the server's stepped clock: a reply of 120 characters
    // takes ten steps, and nothing streams until a test advances that clock.
    pm::models::ModelOptions options = pm::test::modelOptions();
    options.chunkIntervalMs = 20;
    options.chunkChars = 12;
    return options;
}

class StreamedChatView : public ChatView {
  protected:
    StreamedChatView() : ChatView(steppedStream()) {}

    // One chunk from the model server, then the session's 50 ms notification.
    void pump() {
        // The order matters. The server's clock releases a chunk, then the event loop runs for 10
        // ms of real time, with a condition that is never met, so the chunk can arrive. Only then
        // does the fixture's clock fire the notification, which would otherwise go out without it.
        models.steppedClock()->advance(20ms);
        processEventsUntil([] { return false; }, 10ms);
        clock.advance(50ms);
        pm::test::drainEvents();
    }
    bool pumpUntil(const std::function<bool()>& done, int steps = 3000) {
        // The condition is tested before each step and once after the last, so one that already
        // holds costs no step. The default of 3000 steps is 60 seconds of the server's clock, but
        // about 30 seconds of real waiting.
        for (int i = 0; i < steps; ++i) {
            if (done()) {
                return true;
            }
            pump();
        }
        return done();
    }
    void sendFromComposer(const QString& text) {
        QTest::keyClicks(input(), text);
        QTest::keyClick(input(), Qt::Key_Return);
    }
};

TEST_F(StreamedChatView, RowsAreMadeOncePerEntryAndTheThinkingRowGivesWayToText) {
    // The row first seen for each entry, by the entry's identity. emplace does not overwrite, so a
    // row rebuilt later for the same entry differs from the kept one and fails the comparison.
    std::map<const void*, QWidget*> made;
    std::set<QString> streamedTexts;
    int checks = 0;
    bool thinkingBeforeText = false;
    bool streamedWithoutThinking = false;
    // Checked at each of the session's notifications, after the view has heard it.
    const auto listening = session->addListener([&] {
        ++checks;
        const std::vector<StrategyChatEntry> entries = session->entries();
        EXPECT_EQ(chat->rowCount(), static_cast<int>(entries.size()));
        for (const StrategyChatEntry& entry : entries) {
            QWidget* row = chat->rowOf(entry);
            ASSERT_TRUE(row);
            const auto [at, fresh] = made.emplace(pm::app::strategy::ui::entryIdentity(entry), row);
            EXPECT_EQ(at->second, row) << "a row is made once per entry";
        }
        const bool thinking = !chat->thinking()->isHidden();
        // The rule for the thinking row: it shows exactly while a turn runs and no text is
        // streaming, so never together with a growing reply and never after the turn.
        EXPECT_EQ(thinking, session->running() && !session->streaming());
        if (session->streaming()) {
            streamedWithoutThinking = !thinking;
            // A set keeps distinct texts only, so its size counts how often the reply's row really
            // changed, not how often it was looked at.
            streamedTexts.insert(shownText(chat->rowOf(entries.back())));
        } else if (thinking && streamedTexts.empty()) {
            thinkingBeforeText = true;
        }
    });
    sendFromComposer(kDraftRequest);
    ASSERT_TRUE(pumpUntil([&] { return !session->running(); }));
    EXPECT_FALSE(session->error()) << session->error().value_or("").toStdString();
    EXPECT_TRUE(thinkingBeforeText);
    EXPECT_TRUE(streamedWithoutThinking);
    EXPECT_GT(streamedTexts.size(), 3u) << "the streaming reply's row grew in place";
    EXPECT_GT(checks, 10);
    EXPECT_TRUE(chat->thinking()->isHidden());
}

TEST_F(StreamedChatView, ScrolledAwayTheRowsStayNearTheBottomTheListFollows) {
    window->resize(380, 300);  // a short list, so that the chat outgrows it
    pm::test::settle();
    QScrollBar* bar = chat->list()->verticalScrollBar();
    sendFromComposer(kDraftRequest);
    // The scroll range must exceed 40 pixels before the test starts, so that moving a few pixels
    // off the bottom is possible and the reply is still streaming.
    ASSERT_TRUE(pumpUntil([&] { return session->streaming() && bar->maximum() > 40; }));

    // Five pixels up: the text streamed below moves nothing in view.
    bar->setValue(bar->maximum() - 5);
    const int held = bar->value();
    const std::vector<StrategyChatEntry> entries = session->entries();
    // The entry just above the streaming reply. Its row would move in the viewport if the list
    // scrolled or if anything above it changed height, so it stands for all that is being read.
    QWidget* inView = chat->rowOf(entries[entries.size() - 2]);
    const QPoint before = inView->mapTo(chat->list()->viewport(), QPoint(0, 0));
    const int extent = bar->maximum();
    // Waits for more than ten pixels of growth or the end of the stream. The assertion after it is
    // fatal because, without growth, an unmoved scroll bar would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > extent + 10 || !session->streaming(); }));
    ASSERT_GT(bar->maximum(), extent) << "the reply grew";
    EXPECT_EQ(bar->value(), held);
    EXPECT_EQ(inView->mapTo(chat->list()->viewport(), QPoint(0, 0)), before);

    // Four pixels up: the newest text stays in view.
    bar->setValue(bar->maximum() - 4);
    const int nearExtent = bar->maximum();
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > nearExtent + 10 || !session->running(); }));
    ASSERT_GT(bar->maximum(), nearExtent);
    // With the case before, this fixes the limit: five pixels from the bottom the list stays put,
    // four pixels from it the list follows to the new end.
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(pumpUntil([&] { return !session->running(); }));
}

// --- A gateway that streams prose and then calls a tool in one round ---------------------------

QByteArray streamEvent(const char* json) {
    // One server-sent event: a data line closed by a blank line. The JSON must stay on one line,
    // since a line break inside it would end the data field.
    return QByteArray("data: ") + json + "\n\n";
}

// The body opens with a comment line, which a reader of the stream skips, and ends with the marker
// that closes it. It is a fixed reply, so no clock has to be stepped.
pm::test::HttpReply scriptedStream(const QList<QByteArray>& events) {
    pm::test::HttpReply reply =
        pm::test::HttpReply::ok(": scripted\n\n" + events.join() + "data: [DONE]\n\n");
    reply.headers = {{"Content-Type", "text/event-stream"}};
    return reply;
}

class ProseThenToolChatView : public ChatView {
  protected:
    void SetUp() override {
        // The replies go out in order, one per request. The first streams prose, calls a tool and
        // finishes for that call; the session runs the tool and asks again, which fetches the
        // second, where the turn ends.
        gateway.routeSequence(
            "/api/v1/chat/completions",
            {scriptedStream({
                 streamEvent(
                     R"({"choices":[{"delta":{"content":"Let me look at the contracts."}}]})"),
                 streamEvent(R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_1",)"
                             R"("type":"function","function":{"name":"list_contracts",)"
                             R"("arguments":"{}"}}]}}]})"),
                 streamEvent(R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"),
                 streamEvent(R"({"choices":[],"usage":{"prompt_tokens":5,"completion_tokens":3}})"),
             }),
             scriptedStream({
                 streamEvent(R"({"choices":[{"delta":{"content":"There are some."}}]})"),
                 streamEvent(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})"),
             })});
        ChatView::SetUp();
    }
    std::unique_ptr<pm::app::strategy::OpenRouter> scriptedRouter() {
        return makeRouter(gateway.url("/api/v1/"));
    }

    pm::test::HttpTestServer gateway;
};

TEST_F(ProseThenToolChatView, TheThinkingRowComesBackForTheToolsAfterAStreamedRound) {
    auto scripted = scriptedRouter();
    auto scriptedSession = makeSession(*scripted);
    auto* view = new StrategyChat({*controller, *scriptedSession, *scripted}, window.get());
    window->layout()->addWidget(view);
    pm::test::settle();
    // What the thinking row showed at each of the session's notifications, with whether the
    // chat held a reply's text by then.
    std::vector<std::pair<bool, bool>> seen;
    const auto listening = scriptedSession->addListener([&] {
        const auto entries = scriptedSession->entries();
        const bool replied = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
            return std::holds_alternative<
                std::shared_ptr<pm::app::strategy::StrategyAssistantEntry>>(entry);
        });
        // The pair is whether the thinking row showed and whether a reply was already in the chat.
        // True and true can only occur after the prose of the first round, while the tool step
        // runs.
        seen.emplace_back(!view->thinking()->isHidden(), replied);
        EXPECT_EQ(!view->thinking()->isHidden(),
                  scriptedSession->running() && !scriptedSession->streaming());
    });
    QTest::keyClicks(view->composer(), "How many contracts are there?");
    QTest::keyClick(view->composer(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return !scriptedSession->running(); }, 20s));
    ASSERT_FALSE(scriptedSession->error()) << scriptedSession->error().value_or("").toStdString();
    const auto thinkingAfterText =
        std::find(seen.begin(), seen.end(), std::pair<bool, bool>{true, true});
    EXPECT_TRUE(seen.front().first) << "thinking before any text";
    EXPECT_NE(thinkingAfterText, seen.end()) << "and again during the tool step";
    EXPECT_TRUE(view->thinking()->isHidden());
    delete view;
}

// --- A long chat restored from its file ---------------------------------------------------------

class RestoredChatView : public ChatView {
  protected:
    // The file is written before the session that reads it is made. The fixture's first chat is
    // then replaced, so find, input and chat work on the restored view, while finishTurn still
    // watches the base's idle session.
    void SetUp() override {
        ChatView::SetUp();
        std::vector<StrategyChatEntry> entries;
        for (int i = 0; i < 200; ++i) {
            entries.push_back(std::make_shared<pm::app::strategy::StrategyUserEntry>(
                pm::app::strategy::StrategyUserEntry{.text = QStringLiteral("Message %1").arg(i)}));
        }
        // Built from the host and the signed-in user's id. The session gets the same sign-in, and
        // a key that differed would leave the chat below empty and the wait for 200 entries
        // failing.
        const QString key = pm::app::strategy::strategyChatKey(
            client.host(), manager.current()->authUserId.toString(QUuid::WithoutBraces));
        store.files.write(key, QString::fromStdString(pm::app::strategy::encodeKeptChat(
                                   entries, pm::core::Json::array(), {}, {}, "Closed.")));
        kept = std::make_unique<pm::app::strategy::StrategyChatSession>(
            pm::app::strategy::StrategyChatSession::Dependencies{.controller = *controller,
                                                                 .openRouter = *router,
                                                                 .clock = clock,
                                                                 .store = &store,
                                                                 .signIn = &signedIn});
        delete chat;
        chat = new StrategyChat({*controller, *kept, *router}, window.get());
        window->layout()->addWidget(chat);
        // The session fills its entries while events are processed, so rows cannot be counted
        // straight after the view is made.
        ASSERT_TRUE(processEventsUntil([&] { return kept->entries().size() == 200u; }));
        pm::test::settle();
    }
    void TearDown() override {
        window.reset();  // the view before its session, the session before its controller
        kept.reset();
        pm::test::awaitChatFiles();
        ChatView::TearDown();
    }

    // Where a row's top is in the list's view.
    QPoint inView(const QWidget* row) const {
        return row->mapTo(chat->list()->viewport(), QPoint(0, 0));
    }

    QTemporaryDir files;
    pm::test::CountingChatStore store{files.path() + QStringLiteral("/strategy_chat")};
    pm::app::strategy::StrategyChatSignIn signedIn =
        pm::app::strategy::StrategyChatSignIn::of(client, manager);
    // Declared after the store and the sign-in whose addresses it is given, so it would be
    // destroyed before them even without the reset in TearDown.
    std::unique_ptr<pm::app::strategy::StrategyChatSession> kept;
};

TEST_F(RestoredChatView, RowsAreMadeNearTheViewAndScrollingUpMakesOlderOnesInPlace) {
    const std::vector<StrategyChatEntry> entries = kept->entries();
    QScrollBar* bar = chat->list()->verticalScrollBar();
    EXPECT_GT(chat->rowCount(), 5);
    // Of 200 entries fewer than 60 have rows, so a caller of rowOf must expect null for an entry
    // far from the view, as the oldest one shows here.
    EXPECT_LT(chat->rowCount(), 60) << "only the rows near the view";
    EXPECT_FALSE(chat->rowOf(entries.front()));
    const QWidget* newest = chat->rowOf(entries.back());
    ASSERT_TRUE(newest);
    EXPECT_EQ(bar->value(), bar->maximum()) << "it opens at the newest entry";
    EXPECT_LE(inView(newest).y() + newest->height(), chat->list()->viewport()->height());

    int made = chat->rowCount();
    // Each round scrolls to the very top, which makes the view build older rows. The limit of 50
    // rounds ends the loop if the rows stop coming, and the count after it then fails.
    for (int step = 0; step < 50 && made < 200; ++step) {
        SCOPED_TRACE(step);
        bar->setValue(0);
        std::size_t oldest = 0;
        // Finds the oldest entry that has a row. The loop ends because the newest entry has one,
        // as asserted above.
        while (!chat->rowOf(entries[oldest])) {
            ++oldest;
        }
        const QWidget* top = chat->rowOf(entries[oldest]);
        const QPoint before = inView(top);
        ASSERT_TRUE(processEventsUntil([&] { return chat->rowCount() > made; }));
        pm::test::settle();
        EXPECT_EQ(inView(top), before) << "what is in view stays where it is";
        // Rows added above push the content down, and the bar has to move by the same amount: with
        // 300 pixels of new rows it goes from 0 to 300, and the row that was on top keeps its
        // place.
        EXPECT_GT(bar->value(), 0);
        made = chat->rowCount();
    }
    ASSERT_EQ(made, 200);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QWidget* row = chat->rowOf(entries[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(shownText(row), QStringLiteral("Message %1").arg(i));
        if (i > 0) {
            EXPECT_LT(chat->rowOf(entries[i - 1])->y(), row->y()) << "oldest at the top";
        }
    }
}

// --- The bot pages' seam ------------------------------------------------------------------------

TEST_F(ChatView, TheSeamMakesTheChatOfTheControllersSession) {
    // The process's gateway over this test's platform: no key is kept there.
    QWidget* made = pm::app::strategy::chat_host::makeChat(*controller, window.get());
    auto* placed = qobject_cast<StrategyChat*>(made);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->objectName(), "strategy-chat");
    // Compares addresses: the seam must use the one session that belongs to the controller, so
    // that a page built again comes back to the same chat.
    EXPECT_EQ(&placed->session(), &pm::app::strategy::StrategyChatSession::of(*controller));
    placed->show();
    EXPECT_TRUE(processEventsUntil([&] {
        return placed->findChild<QWidget*>("strategy-chat-list") != nullptr &&
               placed->findChild<pm::app::strategy::ui::OpenRouterConnectCard*>()->isVisible();
    })) << "the connect card while no key is kept";
    QWidget hidden;
    // This widget is never shown, so connecting gives false, as it does for a view that has been
    // hidden.
    EXPECT_FALSE(runTask(pm::app::strategy::chat_host::connect(&hidden)));
    delete made;
}

}  // namespace strategy_chat_test
