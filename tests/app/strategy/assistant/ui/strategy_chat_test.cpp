// The assistant's chat column offscreen, over a chat session that the local model server and the
// local floor server feed: the chips, the header, the composer, the rows of a streamed reply, the
// thinking row, the reading place, consent, and the bot pages' seam.

#include "app/strategy/assistant/ui/strategy_chat.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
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
#include <QWheelEvent>

#include <algorithm>
#include <tuple>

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

using pm::app::strategy::OpenRouterUsage;
using pm::app::strategy::StrategyChatEntry;
using pm::app::strategy::StrategyConsent;
using pm::app::strategy::ui::ChatChip;
using pm::app::strategy::ui::ChatChips;
using pm::app::strategy::ui::ChatCost;
using pm::app::strategy::ui::ChipWindow;
using pm::app::strategy::ui::StrategyChat;
using pm::test::processEventsUntil;
using pm::test::runTask;
using namespace std::chrono_literals;

const QString kDraftRequest =
    QStringLiteral("Write me a slow momentum bot on all contracts, rebalanced daily.");

// --- Presenters ---------------------------------------------------------------------------------

TEST(ChatChipsTable, ReviewsSendAtOnceAndSentenceStartsEndWithASpace) {
    struct Row {
        bool hasBot;
        QString id;
        QString label;
        QString text;
        bool sends;
    };
    const Row rows[] = {
        {true, "review-today", "Review today",
         "Review what my bot did today. What stands out, and what would you change?", true},
        {true, "review-week", "Review this week",
         "Review what my bot did over the last 7 days. What stands out, and what would you "
         "change?",
         true},
        {true, "why-skip", "Why did it skip …?", "Why did my bot skip ", false},
        {true, "what-if", "What would have happened if …?", "What would have happened if ", false},
        {false, "cap", "How much to use?", "Use at most ", false},
        {false, "contracts", "Which contracts?", "Trade ", false},
        {false, "rebalance", "How often to rebalance?", "Rebalance ", false},
        {false, "risk", "How much risk?", "Risk at most ", false},
        {false, "direction", "Long only or long/short?", "Go ", false},
    };
    for (const bool hasBot : {true, false}) {
        std::vector<ChatChip> expected;
        for (const Row& row : rows) {
            if (row.hasBot == hasBot) {
                expected.push_back({row.id, row.label, row.text, row.sends});
            }
        }
        EXPECT_EQ(pm::app::strategy::ui::chatChips(hasBot), expected) << hasBot;
        for (const ChatChip& chip : pm::app::strategy::ui::chatChips(hasBot)) {
            EXPECT_EQ(chip.text.endsWith(u' '), !chip.sendsAtOnce) << chip.id.toStdString();
        }
    }
}

TEST(ChatHeaderTable, TheCostShowsOnlyWithUsageAndNewChatNeedsAnIdleChat) {
    const auto& fmt = pm::app::i18n::Fmt::current();
    struct Row {
        std::vector<OpenRouterUsage> rounds;
        std::optional<ChatCost> cost;
    };
    const Row rows[] = {
        {{}, std::nullopt},
        {{OpenRouterUsage{}}, std::nullopt},
        {{{.promptTokens = 10, .completionTokens = 2}}, ChatCost{"$0", "This chat: 10 in · 2 out"}},
        {{{.promptTokens = 0, .completionTokens = 0, .cost = 0.0}},
         ChatCost{"$0", "This chat: 0 in · 0 out"}},
        {{{.promptTokens = 1200, .completionTokens = 30, .cost = 0.01},
          {.promptTokens = 800, .completionTokens = 5}},
         ChatCost{"$0.01", "This chat: 2,000 in · 35 out"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pm::app::strategy::ui::chatCost(row.rounds, fmt), row.cost);
    }
    EXPECT_FALSE(pm::app::strategy::ui::mayStartNewChat(false, 0));
    EXPECT_FALSE(pm::app::strategy::ui::mayStartNewChat(true, 3));
    EXPECT_TRUE(pm::app::strategy::ui::mayStartNewChat(false, 1));
}

TEST(ChatHeaderTable, TheTitleTakesASecondLineBeforeTheModelsNameGivesWay) {
    struct Row {
        int room;
        int width;
    };
    // A title 90 pixels wide on one line whose widest word takes 40.
    const Row rows[] = {{200, 90}, {90, 90}, {89, 89}, {60, 60}, {40, 40}, {39, 40}, {0, 40}};
    for (const Row& row : rows) {
        EXPECT_EQ(pm::app::strategy::ui::chatTitleWidth(row.room, 90, 40), row.width) << row.room;
    }
}

// The header row short of room: the model's whole name first, the title taking a second line
// for it, and only when the title has no narrower line left does the name give way to an
// ellipsis. Its chevron follows the name as the row reads, right to left too.
TEST(ChatHeaderRow, TheModelsNameShowsWholeWhileTheTitleCanTakeASecondLine) {
    using pm::app::strategy::ui::ChatHeader;
    const QString name = QStringLiteral("Claude Sonnet 4.5");
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        pm::app::terminal::applyAppStyle(
            window,
            pm::app::terminal::toMaterialTheme(pm::app::terminal::TerminalTheme::builtInDark()));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = new ChatHeader({}, &window);
        column->addWidget(header);
        column->addStretch(1);
        header->present({.model = name,
                         .cost = ChatCost{QStringLiteral("$0.0229"), QStringLiteral("This chat")},
                         .newChat = true});
        window.resize(800, 120);
        window.show();
        pm::test::settle();
        const std::string rtl = direction == Qt::RightToLeft ? "rtl, " : "";
        auto* title = header->findChild<QLabel*>(QStringLiteral("strategy-chat-title"));
        QToolButton* model = header->modelButton();
        ASSERT_TRUE(title && model);
        const int oneLine = title->height();
        // Just enough for the whole row on one line, then a little less.
        const int whole = header->sizeHint().width();
        EXPECT_EQ(model->text(), name) << rtl << "800 wide";
        const QFontMetrics metrics(title->font());
        int widestWord = 0;
        for (const QString& word : title->text().split(u' ')) {
            widestWord = std::max(widestWord, metrics.size(0, word).width());
        }
        // Less than a line of the widest word, and a pixel or two of its measure, takes.
        const int titleLine = title->width();
        const int squeeze = std::min(20, titleLine - widestWord - 3);
        ASSERT_GT(squeeze, 4) << "a title of more than one word";
        for (const int width : {whole, whole - squeeze}) {
            window.resize(width, 120);
            pm::test::settle();
            const std::string at = rtl + std::to_string(width) + " wide";
            EXPECT_EQ(model->text(), name) << at << ": the whole name";
            EXPECT_EQ(title->height() > oneLine, width < whole) << at << ": the title's lines";
            for (const auto& finding : pm::test::LayoutProbe().in(window)) {
                ADD_FAILURE() << at << ": " << finding.describe();
            }
            // The chevron after the name: the name stands at the row's reading start.
            for (const auto& shown : pm::test::LayoutProbe().texts(window)) {
                if (shown.where.endsWith(QLatin1String("strategy-chat-model"))) {
                    const double middle = model->mapTo(&window, model->rect().center()).x();
                    EXPECT_EQ(shown.rect.center().x() < middle, direction == Qt::LeftToRight)
                        << at << ": the name before its chevron";
                }
            }
        }
        // No line of the title narrower than its widest word: the name gives way at last.
        window.resize(whole - (titleLine - widestWord) - 40, 120);
        pm::test::settle();
        EXPECT_NE(model->text(), name) << rtl << "short of room";
        EXPECT_TRUE(model->text().endsWith(QChar(0x2026))) << model->text().toStdString();
        EXPECT_GE(title->width(), widestWord) << rtl << "short of room";
        EXPECT_EQ(model->accessibleName(), name);
    }
}

TEST(ChatChipsRow, AReviewChipSendsAndAnotherFillsOnlyWhileEnabled) {
    QStringList sent;
    QStringList filled;
    ChatChips chips({.send = [&](const QString& text) { sent << text; },
                     .prefill = [&](const QString& text) { filled << text; }});
    chips.resize(380, 40);
    chips.present(true, true);
    chips.show();
    auto* review = chips.findChild<QToolButton*>("strategy-chip-review-today");
    auto* skip = chips.findChild<QToolButton*>("strategy-chip-why-skip");
    ASSERT_TRUE(review && skip);
    QTest::mouseClick(review, Qt::LeftButton);
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(sent, QStringList{chips.chips()[0].text});
    EXPECT_EQ(filled, QStringList{"Why did my bot skip "});
    chips.present(true, false);
    EXPECT_FALSE(review->isEnabled());
    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_EQ(sent.size(), 1);
    chips.present(false, true);
    EXPECT_FALSE(chips.findChild<QToolButton*>("strategy-chip-review-today"));
    EXPECT_TRUE(chips.findChild<QToolButton*>("strategy-chip-cap"));
}

// The probe over the chips: a question's own "…" stands for what the trader fills in.
pm::test::LayoutProbe chipProbe() {
    return pm::test::LayoutProbe({.ownEllipsis = [](const QString& text) {
        return text.endsWith(QStringLiteral("\u2026?"));
    }});
}

// The run of whole chips a row shows from a start: every chip fits at once, or the chips that fit
// between the arrows of the ends beyond which others wait; each step shows at least one more.
TEST(ChatChipsTable, AShortRowShowsWholeChipsBetweenTheArrowsOfItsHiddenOnes) {
    const pm::app::strategy::ui::ChipRowMetrics metrics{.margin = 8, .spacing = 6, .arrow = 22};
    // The chips start at 8, 64 and 130 and end at 58, 124 and 200; the row ends at 208.
    const std::vector<int> widths{50, 60, 70};
    struct Row {
        int first;
        int room;
        ChipWindow window;
    };
    const Row rows[] = {
        // Room for the whole row: every chip, no arrow, whatever start is asked for.
        {0, 208, {.first = 0, .last = 2, .span = 208}},
        {2, 400, {.first = 0, .last = 2, .span = 400}},
        // From the first: the chips that fit before the trailing arrow, and a spacing's air.
        {0, 150, {.first = 0, .last = 0, .later = true, .span = 64}},
        {0, 160, {.first = 0, .last = 1, .later = true, .span = 130}},
        // Further on: the leading arrow, and the first chip a spacing after it.
        {1,
         150,
         {.first = 1,
          .last = 1,
          .earlier = true,
          .later = true,
          .offset = 58,
          .lead = 22,
          .span = 72}},
        // The last chips fill the row: no start further on, and no trailing arrow.
        {2, 150, {.first = 2, .last = 2, .earlier = true, .offset = 124, .lead = 22, .span = 84}},
        {9, 150, {.first = 2, .last = 2, .earlier = true, .offset = 124, .lead = 22, .span = 84}},
        {1, 190, {.first = 1, .last = 2, .earlier = true, .offset = 58, .lead = 22, .span = 150}},
        {2, 190, {.first = 1, .last = 2, .earlier = true, .offset = 58, .lead = 22, .span = 150}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pm::app::strategy::ui::chipWindow(widths, row.first, row.room, metrics),
                  row.window)
            << "from " << row.first << " in " << row.room;
    }
    const auto at = [&](int first) {
        return pm::app::strategy::ui::chipWindow(widths, first, 150, metrics);
    };
    EXPECT_EQ(pm::app::strategy::ui::chipWindowAfter(widths, at(0), 150, metrics), at(1));
    EXPECT_EQ(pm::app::strategy::ui::chipWindowAfter(widths, at(1), 150, metrics), at(2));
    EXPECT_EQ(pm::app::strategy::ui::chipWindowAfter(widths, at(2), 150, metrics), at(2));
    EXPECT_EQ(pm::app::strategy::ui::chipWindowBefore(widths, at(2), 150, metrics), at(1));
    EXPECT_EQ(pm::app::strategy::ui::chipWindowBefore(widths, at(0), 150, metrics), at(0));
    EXPECT_EQ(pm::app::strategy::ui::chipWindowShowing(widths, at(0), 2, 150, metrics), at(2));
    EXPECT_EQ(pm::app::strategy::ui::chipWindowShowing(widths, at(2), 0, 150, metrics), at(0));
    EXPECT_EQ(pm::app::strategy::ui::chipWindowShowing(widths, at(1), 1, 150, metrics), at(1));
    // A step on shows the next hidden chip even where a narrow chip leaves first.
    const std::vector<int> narrowThenWide{20, 100, 30};
    const ChipWindow first = pm::app::strategy::ui::chipWindow(narrowThenWide, 0, 150, metrics);
    ASSERT_EQ(first.last, 0);
    EXPECT_GE(pm::app::strategy::ui::chipWindowAfter(narrowThenWide, first, 150, metrics).last, 1);
    // No chips; one chip wider than the row shows from its start, with no arrow.
    EXPECT_EQ(pm::app::strategy::ui::chipWindow({}, 0, 150, metrics), ChipWindow{.span = 150});
    const std::vector<int> wide{300};
    EXPECT_EQ(pm::app::strategy::ui::chipWindow(wide, 0, 150, metrics),
              (ChipWindow{.first = 0, .last = 0, .span = 150}));
}

// Where each chip stands in the row's viewport: whole, hidden beyond an end, or cut.
enum class ChipPlace { shown, before, after, cut };

ChipPlace placeOf(const ChatChips& chips, const QToolButton& chip) {
    const QRect at(chip.mapTo(&chips, QPoint(0, 0)), chip.size());
    const QRect shows = chips.viewport()->geometry();
    if (shows.contains(at)) {
        return ChipPlace::shown;
    }
    if (at.intersects(shows)) {
        return ChipPlace::cut;
    }
    const bool leftOf = at.right() < shows.left();
    return leftOf == (chips.layoutDirection() == Qt::LeftToRight) ? ChipPlace::before
                                                                  : ChipPlace::after;
}

// The chips stand in one row that scrolls sideways, each as wide as its label, at 11 points. In a
// column narrower than the row it shows whole chips only, an arrow at each end beyond which
// others wait (pointing their way, named after the chip it brings), and the arrows, the wheel, a
// drag and the keyboard's focus bring the others into view, whole, in either direction.
TEST(ChatChipsRow, AShortRowShowsWholeChipsAndAnArrowTowardTheHiddenOnes) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const bool hasBot : {true, false}) {
            for (const int width : {200, 380, 1200}) {
                QWidget window;
                window.setLayoutDirection(direction);
                pm::app::terminal::applyAppStyle(
                    window, pm::app::terminal::toMaterialTheme(
                                pm::app::terminal::TerminalTheme::builtInDark()));
                auto* column = new QVBoxLayout(&window);
                column->setContentsMargins(0, 0, 0, 0);
                column->addStretch(1);
                int pressed = 0;
                auto* chips = new ChatChips({.send = [&](const QString&) { ++pressed; },
                                             .prefill = [&](const QString&) { ++pressed; }},
                                            &window);
                column->addWidget(chips);
                window.resize(width, 200);
                chips->present(hasBot, true);
                window.show();
                // Focus moves only in the active window.
                window.activateWindow();
                pm::test::settle();
                const std::string at = std::string(direction == Qt::RightToLeft ? "rtl, " : "") +
                                       (hasBot ? "with a bot, " : "without, ") +
                                       std::to_string(width) + " wide";
                const auto buttons = chips->row()->findChildren<QToolButton*>();
                ASSERT_EQ(static_cast<std::size_t>(buttons.size()), chips->chips().size()) << at;
                // Looks the row over as it stands now.
                const auto look = [&](const std::string& when) {
                    const std::string state = at + ", " + when;
                    for (const auto& finding : chipProbe().in(window)) {
                        ADD_FAILURE() << state << ": " << finding.describe();
                    }
                    int shown = 0;
                    int tallest = 0;
                    bool before = false;
                    bool after = false;
                    for (const QToolButton* button : buttons) {
                        const std::string label = state + ": " + button->text().toStdString();
                        EXPECT_GE(button->width(), button->sizeHint().width()) << label;
                        EXPECT_EQ(QFontInfo(button->font()).pixelSize(), 11) << label;
                        EXPECT_NEAR(button->geometry().center().y(),
                                    buttons.front()->geometry().center().y(), 1)
                            << label << ": one row";
                        EXPECT_TRUE(chips->row()->rect().contains(button->geometry())) << label;
                        tallest = std::max(tallest, button->height());
                        EXPECT_TRUE(button->isVisibleTo(&window)) << label;
                        const ChipPlace place = placeOf(*chips, *button);
                        EXPECT_NE(place, ChipPlace::cut) << label;
                        shown += place == ChipPlace::shown ? 1 : 0;
                        before = before || place == ChipPlace::before;
                        after = after || place == ChipPlace::after;
                    }
                    EXPECT_LE(chips->height(), tallest + 8 + 2) << state << ": compact";
                    EXPECT_GE(shown, 1) << state;
                    EXPECT_EQ(chips->shownChips().last - chips->shownChips().first + 1, shown)
                        << state;
                    QToolButton* earlier = chips->earlierArrow();
                    QToolButton* later = chips->laterArrow();
                    EXPECT_EQ(earlier->isVisibleTo(&window), before) << state;
                    EXPECT_EQ(later->isVisibleTo(&window), after) << state;
                    const QRect shows = chips->viewport()->geometry();
                    const bool rtl = direction == Qt::RightToLeft;
                    for (const auto& [arrow, next, trailing] :
                         {std::tuple{earlier, chips->shownChips().first - 1, false},
                          std::tuple{later, chips->shownChips().last + 1, true}}) {
                        if (!arrow->isVisibleTo(&window)) {
                            continue;
                        }
                        EXPECT_TRUE(chips->rect().contains(arrow->geometry())) << state;
                        EXPECT_FALSE(arrow->geometry().intersects(shows)) << state;
                        EXPECT_EQ(arrow->geometry().center().x() > shows.center().x(),
                                  trailing != rtl)
                            << state << ": the arrow stands at the end its chips lie beyond";
                        EXPECT_EQ(arrow->accessibleName(),
                                  chips->chips()[static_cast<std::size_t>(next)].label)
                            << state;
                    }
                };
                look("at rest");
                const ChipWindow start = chips->shownChips();
                EXPECT_EQ(start.first, 0) << at;
                if (width == 1200) {
                    EXPECT_FALSE(start.later) << at << ": every chip fits";
                    continue;
                }
                ASSERT_TRUE(start.later) << at;
                // The trailing arrow brings each hidden chip in, whole, up to the last.
                int steps = 0;
                while (chips->laterArrow()->isVisibleTo(&window) && steps < 10) {
                    const int last = chips->shownChips().last;
                    QTest::mouseClick(chips->laterArrow(), Qt::LeftButton);
                    EXPECT_GT(chips->shownChips().last, last) << at;
                    look("after " + std::to_string(++steps) + " steps on");
                }
                EXPECT_EQ(chips->shownChips().last, static_cast<int>(buttons.size()) - 1) << at;
                while (chips->earlierArrow()->isVisibleTo(&window) && steps > -10) {
                    const int first = chips->shownChips().first;
                    QTest::mouseClick(chips->earlierArrow(), Qt::LeftButton);
                    EXPECT_LT(chips->shownChips().first, first) << at;
                    look("after a step back");
                    --steps;
                }
                EXPECT_EQ(chips->shownChips(), start) << at;
                EXPECT_EQ(pressed, 0) << at << ": the arrows press no chip";

                // The wheel turned down, a notch at a time.
                QWheelEvent wheel(QPointF(10, 10), chips->mapToGlobal(QPointF(10, 10)), QPoint(),
                                  QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QCoreApplication::sendEvent(chips->viewport(), &wheel);
                const ChipWindow turned = chips->shownChips();
                EXPECT_GT(turned.last, start.last) << at << ": the wheel";
                look("after the wheel");
                QWheelEvent back(QPointF(10, 10), chips->mapToGlobal(QPointF(10, 10)), QPoint(),
                                 QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                 false);
                QCoreApplication::sendEvent(chips->viewport(), &back);
                EXPECT_LT(chips->shownChips().first, turned.first) << at << ": the wheel back";
                chips->earlierArrow()->click();
                while (chips->earlierArrow()->isVisibleTo(&window) && steps-- > -20) {
                    chips->earlierArrow()->click();
                }

                // A drag toward the leading end moves the row on, and presses no chip.
                QToolButton* first = buttons.front();
                const int lead = direction == Qt::RightToLeft ? 1 : -1;
                const QPoint from(first->width() / 2, first->height() / 2);
                QTest::mousePress(first, Qt::LeftButton, {}, from);
                QTest::mouseMove(first, from + QPoint(lead * 10, 0));
                QTest::mouseMove(first, from + QPoint(lead * 50, 0));
                QTest::mouseRelease(first, Qt::LeftButton, {}, from + QPoint(lead * 50, 0));
                EXPECT_GT(chips->shownChips().last, start.last) << at << ": a drag";
                EXPECT_EQ(pressed, 0) << at << ": a drag presses no chip";
                look("after a drag");

                // The keyboard: each chip the focus reaches shows whole, the last too.
                ASSERT_EQ(QApplication::activeWindow(), &window) << at;
                buttons.front()->setFocus(Qt::TabFocusReason);
                EXPECT_EQ(chips->shownChips(), start) << at << ": the first chip's focus";
                for (qsizetype i = 1; i < buttons.size(); ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    ASSERT_EQ(QApplication::focusWidget(), buttons[i]) << at;
                    EXPECT_EQ(placeOf(*chips, *buttons[i]), ChipPlace::shown)
                        << at << ": focused " << buttons[i]->text().toStdString();
                    look("with the focus on chip " + std::to_string(i));
                }
            }
        }
    }
}

// --- The view on the floor ----------------------------------------------------------------------

// The texts a row shows, whichever widgets draw them.
QString shownText(const QWidget* row) {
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

class ChatView : public pm::test::ChatOnTheFloor {
  protected:
    explicit ChatView(pm::models::ModelOptions options = pm::test::modelOptions(),
                      bool consented = true)
        : ChatOnTheFloor(std::move(options)), consented_(consented) {}

    void SetUp() override {
        ChatOnTheFloor::SetUp();
        if (consented_) {
            StrategyConsent::give();
        }
        window = std::make_unique<QWidget>();
        window->resize(380, 520);
        pm::app::terminal::WindowContext::install(window.get(),
                                                  {.timers = &clock, .styleWindow = false});
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        chat = new StrategyChat({*controller, *session, *router}, window.get());
        layout->addWidget(chat);
        window->show();
        ASSERT_TRUE(processEventsUntil([&] { return router->models().has_value(); }));
        pm::test::settle();
    }
    void TearDown() override {
        if (session && session->running()) {
            session->stop();
            processEventsUntil([&] { return !session->running(); }, 10s);
        }
        window.reset();
        ChatOnTheFloor::TearDown();
    }

    template <typename T = QWidget>
    T* find(const QString& key) const {
        return chat->findChild<T*>(key);
    }
    pm::app::terminal::ui::GrowingTextEdit* input() const { return chat->composer(); }
    bool shown(const QString& key) const {
        const QWidget* widget = find(key);
        return widget != nullptr && widget->isVisibleTo(window.get());
    }
    void finishTurn() {
        ASSERT_TRUE(processEventsUntil([&] { return !session->running(); }, 60s));
        pm::test::settle();
    }

    QTemporaryDir directory;
    pm::platform::ScopedPlatformServices platform{
        pm::platform::PlatformServices::createFakes(directory.path())};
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
    for (std::size_t i = 1; i < heights.size(); ++i) {
        if (i < 6) {
            EXPECT_GT(heights[i], heights[i - 1]) << i;
        } else {
            EXPECT_EQ(heights[i], heights[5]) << "six lines at most, then it scrolls";
        }
    }

    input()->clear();
    QTest::keyClicks(input(), "  " + kDraftRequest + "  ");
    QTest::keyClick(input(), Qt::Key_Return);
    // The turn has begun: the bubble at the bottom, the thinking row under it, Stop in place of
    // Send, and the chips and New chat idle; the field stays editable.
    ASSERT_TRUE(session->running());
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
        EXPECT_EQ(document.textWidth(), body->viewport()->width());
        EXPECT_EQ(document.firstBlock().layout()->lineCount(), 2);
        EXPECT_GE(body->height(), document.size().height());
        const QImage image = pm::test::rendered(*bubble);
        const QColor ground =
            image.pixelColor(bubble->bubble()->geometry().topLeft() + QPoint(4, 4));
        const QRect secondLine(body->mapTo(bubble, QPoint(0, body->height() / 2 + 1)),
                               QSize(body->width(), body->height() / 2 - 1));
        int inked = 0;
        for (int y = secondLine.top(); y <= secondLine.bottom(); ++y) {
            for (int x = secondLine.left(); x <= secondLine.right(); ++x) {
                inked += image.pixelColor(x, y) != ground ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 20) << "the second line is drawn";
    }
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

    QTest::mouseClick(newChat, Qt::LeftButton);
    EXPECT_TRUE(session->entries().empty());
    EXPECT_FALSE(newChat->isEnabled());
    EXPECT_FALSE(total->isVisibleTo(window.get()));
    EXPECT_EQ(chat->rowCount(), 0);
    EXPECT_TRUE(shown("strategy-chat-empty"));
}

TEST_F(ChatView, AChipThatFillsReplacesTheTextWithTheCaretAtItsEnd) {
    QTest::keyClicks(input(), "something typed");
    find("strategy-chat-send")->setFocus();
    QTest::mouseClick(find<QToolButton>("strategy-chip-cap"), Qt::LeftButton);
    EXPECT_EQ(input()->toPlainText(), "Use at most ");
    EXPECT_EQ(input()->textCursor().position(), 12);
    EXPECT_FALSE(input()->textCursor().hasSelection());
    EXPECT_TRUE(input()->hasFocus());
    EXPECT_TRUE(session->entries().empty());
}

TEST_F(ChatView, ConnectWithAKeyAndConsentGivesTrueAndShowsNothing) {
    EXPECT_TRUE(runTask(StrategyChat::connect(window.get(), *router)));
    EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty());
    window->hide();
    EXPECT_FALSE(runTask(StrategyChat::connect(window.get(), *router))) << "a view no longer shown";
}

TEST_F(ChatView, WithABotTheReviewsShowAndAReviewChipSendsAtOnce) {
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
        EXPECT_LT(button->mapTo(window.get(), QPoint(0, button->height())).y(), composerTop)
            << button->text().toStdString();
    }
}

TEST_F(ChatView, TheConnectCardGivesWayToTheColumnOnceAKeyIsKeptWithItsChipsWhole) {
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
        EXPECT_TRUE(shown.top() >= 0 && shown.bottom() <= chips->viewport()->rect().bottom())
            << button->text().toStdString() << " shows whole in the row's height";
    }
    EXPECT_GE(chips->height(), buttons.front()->sizeHint().height());
    delete other;
}

TEST_F(ChatView, AFailedTurnShowsItsErrorLineInTheFallingColour) {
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
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(error->palette().color(QPalette::WindowText),
              pm::app::terminal::argb(pm::app::terminal::WindowContext::themeOf(view).chart->down));
    delete view;
}

class UnconsentedChatView : public ChatView {
  protected:
    UnconsentedChatView() : ChatView(pm::test::modelOptions(), false) {}
};

TEST_F(UnconsentedChatView, DeclinedConsentKeepsTheTextAndAgreeingSendsIt) {
    QTest::keyClicks(input(), kDraftRequest);
    QTest::keyClick(input(), Qt::Key_Return);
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
    ASSERT_TRUE(processEventsUntil([&] {
        dialog = window->findChild<pm::app::strategy::ui::StrategyConsentDialog*>();
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->findChild<QPushButton*>("strategy-consent-agree"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return session->running(); }));
    EXPECT_EQ(input()->toPlainText(), "");
    EXPECT_TRUE(StrategyConsent::given());
    finishTurn();
}

// --- A reply that streams one chunk per step of the model server's clock -------------------------

pm::models::ModelOptions steppedStream() {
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
        models.steppedClock()->advance(20ms);
        processEventsUntil([] { return false; }, 10ms);
        clock.advance(50ms);
        pm::test::drainEvents();
    }
    bool pumpUntil(const std::function<bool()>& done, int steps = 3000) {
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
        EXPECT_EQ(thinking, session->running() && !session->streaming());
        if (session->streaming()) {
            streamedWithoutThinking = !thinking;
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
    ASSERT_TRUE(pumpUntil([&] { return session->streaming() && bar->maximum() > 40; }));

    // Five pixels up: the text streamed below moves nothing in view.
    bar->setValue(bar->maximum() - 5);
    const int held = bar->value();
    const std::vector<StrategyChatEntry> entries = session->entries();
    QWidget* inView = chat->rowOf(entries[entries.size() - 2]);
    const QPoint before = inView->mapTo(chat->list()->viewport(), QPoint(0, 0));
    const int extent = bar->maximum();
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > extent + 10 || !session->streaming(); }));
    ASSERT_GT(bar->maximum(), extent) << "the reply grew";
    EXPECT_EQ(bar->value(), held);
    EXPECT_EQ(inView->mapTo(chat->list()->viewport(), QPoint(0, 0)), before);

    // Four pixels up: the newest text stays in view.
    bar->setValue(bar->maximum() - 4);
    const int nearExtent = bar->maximum();
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > nearExtent + 10 || !session->running(); }));
    ASSERT_GT(bar->maximum(), nearExtent);
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(pumpUntil([&] { return !session->running(); }));
}

// --- A gateway that streams prose and then calls a tool in one round ---------------------------

QByteArray streamEvent(const char* json) {
    return QByteArray("data: ") + json + "\n\n";
}

pm::test::HttpReply scriptedStream(const QList<QByteArray>& events) {
    pm::test::HttpReply reply =
        pm::test::HttpReply::ok(": scripted\n\n" + events.join() + "data: [DONE]\n\n");
    reply.headers = {{"Content-Type", "text/event-stream"}};
    return reply;
}

class ProseThenToolChatView : public ChatView {
  protected:
    void SetUp() override {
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
    void SetUp() override {
        ChatView::SetUp();
        std::vector<StrategyChatEntry> entries;
        for (int i = 0; i < 200; ++i) {
            entries.push_back(std::make_shared<pm::app::strategy::StrategyUserEntry>(
                pm::app::strategy::StrategyUserEntry{.text = QStringLiteral("Message %1").arg(i)}));
        }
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
    std::unique_ptr<pm::app::strategy::StrategyChatSession> kept;
};

TEST_F(RestoredChatView, RowsAreMadeNearTheViewAndScrollingUpMakesOlderOnesInPlace) {
    const std::vector<StrategyChatEntry> entries = kept->entries();
    QScrollBar* bar = chat->list()->verticalScrollBar();
    EXPECT_GT(chat->rowCount(), 5);
    EXPECT_LT(chat->rowCount(), 60) << "only the rows near the view";
    EXPECT_FALSE(chat->rowOf(entries.front()));
    const QWidget* newest = chat->rowOf(entries.back());
    ASSERT_TRUE(newest);
    EXPECT_EQ(bar->value(), bar->maximum()) << "it opens at the newest entry";
    EXPECT_LE(inView(newest).y() + newest->height(), chat->list()->viewport()->height());

    int made = chat->rowCount();
    for (int step = 0; step < 50 && made < 200; ++step) {
        SCOPED_TRACE(step);
        bar->setValue(0);
        std::size_t oldest = 0;
        while (!chat->rowOf(entries[oldest])) {
            ++oldest;
        }
        const QWidget* top = chat->rowOf(entries[oldest]);
        const QPoint before = inView(top);
        ASSERT_TRUE(processEventsUntil([&] { return chat->rowCount() > made; }));
        pm::test::settle();
        EXPECT_EQ(inView(top), before) << "what is in view stays where it is";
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
    EXPECT_EQ(&placed->session(), &pm::app::strategy::StrategyChatSession::of(*controller));
    placed->show();
    EXPECT_TRUE(processEventsUntil([&] {
        return placed->findChild<QWidget*>("strategy-chat-list") != nullptr &&
               placed->findChild<pm::app::strategy::ui::OpenRouterConnectCard*>()->isVisible();
    })) << "the connect card while no key is kept";
    QWidget hidden;
    EXPECT_FALSE(runTask(pm::app::strategy::chat_host::connect(&hidden)));
    delete made;
}

}  // namespace strategy_chat_test
