// The assistant's suggestion chips offscreen: the chips a trader with or without a bot is offered,
// what pressing one does, and the row that shows them whole, with an arrow toward those that do
// not fit, moved by the arrows, the wheel, a drag and the keyboard.

#include "app/strategy/assistant/ui/chat_chips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <tuple>

#include "app/terminal/ui/app_style.h"
#include "support/layout_probe.h"
#include "support/widget_probes.h"

namespace chat_chips_test {

using pm::app::strategy::ui::ChatChip;
using pm::app::strategy::ui::ChatChips;
using pm::app::strategy::ui::ChipWindow;

// The probe over the chips: a question's own "…" stands for what the trader fills in.
pm::test::LayoutProbe chipProbe() {
    return pm::test::LayoutProbe({.ownEllipsis = [](const QString& text) {
        return text.endsWith(QStringLiteral("\u2026?"));
    }});
}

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

}  // namespace chat_chips_test
