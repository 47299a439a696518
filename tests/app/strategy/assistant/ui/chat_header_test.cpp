// The assistant's chat header offscreen: the chat's cost, New chat, and the row short of room,
// where the title takes a second line before the model's name gives way.

#include "app/strategy/assistant/ui/chat_header.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/strategy/assistant/open_router_values.h"
#include "app/terminal/ui/app_style.h"
#include "support/layout_probe.h"
#include "support/widget_probes.h"

namespace chat_header_test {

using pm::app::strategy::OpenRouterUsage;
using pm::app::strategy::ui::ChatCost;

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

}  // namespace chat_header_test
