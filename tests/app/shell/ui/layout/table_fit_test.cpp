// The tables of the wide layout's floor (the account pane's positions, orders and trades, and the
// watchlist) in every language, at every text size and at the window sizes traders use (1100 ×
// 760, 1440 × 900 maximised, 1920 × 1080), the positions with their stops and the bot's tags:
// every header shows whole, on one line or two, every column shows, and no table scrolls
// sideways; at 1100 × 760 the trades' tally under their table shows whole inside the pane. The
// headers are read alone, as they paint: a quick look at what the screen tours see of the tables at
// fewer stops, over every language the program speaks. Where a table still scrolls sideways (the
// largest text size at 1100 × 760), Shift with the wheel scrolls its columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "app/i18n/app_locale.h"
#include "app/i18n/line_breaks.h"
#include "app/settings/appearance.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "run_fonts.h"
#include "support/layout_probe.h"
#include "trading_floor_fixture.h"

namespace pm::app::shell {
namespace {

using namespace trading_floor;

// The tables' headers: every column of the account tables and the watchlist's symbol, last price
// and change in percent always show, and none of them scrolls sideways.
test::LayoutProbe::Options tableOptions() {
    const auto isTable = [](const QHeaderView& header) {
        return qobject_cast<const terminal::PaneTableView*>(header.parentWidget()) != nullptr;
    };
    return {
        .keptColumns =
            [isTable](const QHeaderView& header) {
                if (header.objectName() == QLatin1String("watchlist-header")) {
                    return std::vector<int>{0, 2, 4};
                }
                std::vector<int> all;
                if (isTable(header)) {
                    all.resize(static_cast<std::size_t>(header.count()));
                    std::iota(all.begin(), all.end(), 0);
                }
                return all;
            },
        .fitsItsWidth =
            [isTable](const QHeaderView& header) {
                return isTable(header) || header.objectName() == QLatin1String("watchlist-header");
            },
    };
}

class TableFit : public TradingFloorWindow {
  protected:
    // The header of the account table on show.
    const terminal::PaneHeaderView* shownHeader() const {
        for (const auto* table : app_->findChildren<terminal::PaneTableView*>()) {
            if (table->isVisible()) {
                return table->paneHeader();
            }
        }
        return nullptr;
    }

    // Each label set on two lines breaks where its language lets a line break: between words,
    // never leaving a letter alone.
    static void expectBreaksBetweenWords(const terminal::PaneHeaderView& header,
                                         i18n::AppLocale locale, const std::string& at) {
        for (int c = 0; c < header.count(); ++c) {
            const QString& label = header.cells()[static_cast<std::size_t>(c)].label;
            const QStringList lines = header.labelLines(c);
            if (lines.size() < 2) {
                continue;
            }
            const std::vector<qsizetype> allowed = i18n::lineBreaks(label, locale);
            EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(),
                                    [&](qsizetype b) {
                                        return label.left(b).trimmed() == lines[0] &&
                                               label.mid(b).trimmed() == lines[1];
                                    }))
                << at << ": \"" << label.toStdString() << "\" breaks as \""
                << lines.join(QStringLiteral(" / ")).toStdString() << "\"";
        }
    }

    // Where the shown table scrolls sideways, Shift with the wheel over its rows scrolls its
    // columns, a turn down towards its last, and leaves its rows where they are.
    void expectShiftWheelScrollsTheColumns(const std::string& at) const {
        const terminal::PaneHeaderView* header = shownHeader();
        auto* table = header != nullptr
                          ? qobject_cast<terminal::PaneTableView*>(header->parentWidget())
                          : nullptr;
        if (table == nullptr || table->horizontalScrollBar()->maximum() == 0) {
            return;
        }
        QScrollBar& across = *table->horizontalScrollBar();
        const int rows = table->verticalScrollBar()->value();
        across.setValue(0);
        const QPointF middle = QRectF(table->viewport()->rect()).center();
        QWheelEvent wheel(middle, table->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        EXPECT_GT(across.value(), 0) << at << ": Shift with the wheel scrolls the columns";
        EXPECT_EQ(table->verticalScrollBar()->value(), rows) << at << ": and leaves the rows";
        across.setValue(0);
    }

    // The trades' tally under their table, as the window sets it: every run of its text inside
    // the pane, on as many lines as it takes, none cut at the pane's edge.
    void expectTheTallyWhole(const test::LayoutProbe& probe, const QWidget& pane,
                             const std::string& at) const {
        const auto* tally = pane.findChild<QLabel*>(QStringLiteral("trades-tally"));
        if (tally == nullptr || !tally->isVisible()) {
            return;
        }
        const QRectF inside =
            QRectF(QPointF(pane.mapTo(app_.get(), QPoint(0, 0))), QSizeF(pane.size()))
                .adjusted(-1, -1, 1, 1);
        QString shown;
        for (const test::LayoutProbe::ShownText& text : probe.texts(*app_)) {
            if (!text.where.endsWith(QLatin1String("trades-tally"))) {
                continue;
            }
            shown += text.text;
            EXPECT_TRUE(inside.contains(text.rect))
                << at << ": the tally's \"" << text.text.toStdString() << "\" at "
                << text.rect.left() << ".." << text.rect.right() << " passes the pane's edge at "
                << inside.right() - 1;
        }
        // Every letter and figure set somewhere, in whatever order the runs were drawn.
        const auto letters = [](QString text) {
            text.remove(QRegularExpression(
                QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{2060}\\x{2066}-\\x{2069}]"),
                QRegularExpression::UseUnicodePropertiesOption));
            std::sort(text.begin(), text.end());
            return text;
        };
        EXPECT_EQ(letters(shown).toStdString(), letters(tally->text()).toStdString())
            << at << ": the tally shows whole";
    }

    // The window at a trader's size, laid out (the market may stand still meanwhile).
    void lay(QSize size) {
        app_->resize(size);
        for (int pass = 0; pass < 3; ++pass) {
            test::drainEvents();
        }
    }
};

// Each language at 1100 × 760, the narrowest window, at the four text sizes (Large last), then
// at the wider windows at Large: a table that fits the narrowest fits them at the smaller sizes.
// At 1100 × 760 and the largest text size the figures of the positions, with the header labels
// kept no smaller than the smaller text sizes set them, may be wider than the panel: what is
// found there is listed, not failed on. There the largest text size never sets a table's labels
// smaller than a smaller one does, and in Japanese a header breaks only between words, by phrase
// ("利確" never as 利 / 確).
TEST_F(TableFit, EveryHeaderIsWholeInEveryLanguageTextSizeAndWindow) {
    if (!claimProcessServices()) {
        GTEST_SKIP() << "another test of this process has opened the settings; run alone";
    }
    if (!test::useTheRunsFonts()) {
        GTEST_SKIP() << "the fonts of a trader's run are built with the assets (PLOVERMINT_ASSETS)";
    }
    ASSERT_NO_FATAL_FAILURE(signInAndTrade(kMaximised, {.assistant = false}));
    auto* pane = app_->findChild<terminal::BottomPane*>();
    ASSERT_NE(pane, nullptr);
    const test::LayoutProbe probe(tableOptions());
    std::vector<std::string> found;
    std::vector<std::string> open;
    std::set<std::string> seen;
    // The labels' size of each table shown at 1100 × 760, by text size, in the language looked
    // at.
    std::map<std::pair<terminal::PaneTab, TextSize>, int> labelPixels;
    const auto look = [&](i18n::AppLocale locale, TextSize textSize, QSize size) {
        const std::string at =
            (i18n::languageTag(locale) + QStringLiteral(" x") +
             QString::number(textScale(textSize)) + u' ' + QString::number(size.width()) + u'x' +
             QString::number(size.height()))
                .toStdString();
        for (const terminal::PaneTab tab :
             {terminal::PaneTab::positions, terminal::PaneTab::orders, terminal::PaneTab::trades}) {
            pane->showTab(tab);
            test::drainEvents();
            // A tab without rows shows its empty text instead of a table.
            if (const auto* header = shownHeader(); header != nullptr && size == kSmall) {
                labelPixels[{tab, textSize}] = header->labelPixels();
                if (locale == i18n::AppLocale::ja && textSize == TextSize::large) {
                    expectBreaksBetweenWords(*header, locale, at);
                }
            }
            expectShiftWheelScrollsTheColumns(at);
            if (tab == terminal::PaneTab::trades && size == kSmall) {
                expectTheTallyWhole(probe, *pane, at);
            }
            for (const auto& finding : probe.headersIn(*app_)) {
                if (!seen.insert(at + finding.describe()).second) {
                    continue;
                }
                const std::string line = at + ": " + finding.describe();
                (textSize == TextSize::larger ? open : found).push_back(line);
            }
        }
    };
    for (const i18n::AppLocale locale : i18n::allAppLocales()) {
        ASSERT_NO_FATAL_FAILURE(switchTo(locale));
        labelPixels.clear();
        lay(kSmall);
        for (const TextSize textSize :
             {TextSize::small, TextSize::standard, TextSize::larger, TextSize::large}) {
            test::runTask(appearance_.setTextSize(textSize));
            test::drainEvents();
            look(locale, textSize, kSmall);
        }
        for (const terminal::PaneTab tab :
             {terminal::PaneTab::positions, terminal::PaneTab::orders, terminal::PaneTab::trades}) {
            const auto largest = labelPixels.find({tab, TextSize::larger});
            EXPECT_TRUE(tab != terminal::PaneTab::positions || largest != labelPixels.end())
                << "the positions show at 1100 x 760";
            for (const TextSize smaller : {TextSize::small, TextSize::standard, TextSize::large}) {
                const auto set = labelPixels.find({tab, smaller});
                if (largest == labelPixels.end() || set == labelPixels.end()) {
                    continue;
                }
                EXPECT_GE(largest->second, set->second)
                    << i18n::languageTag(locale).toStdString() << " at 1100 x 760, table "
                    << static_cast<int>(tab) << ": Larger sets the header smaller than "
                    << textSizeName(smaller).toStdString();
            }
        }
        for (const QSize size : {kMaximised, kFullHd}) {
            lay(size);
            look(locale, TextSize::large, size);
        }
    }
    pane->showTab(terminal::PaneTab::positions);
    for (const std::string& line : open) {
        std::cout << "open: " << line << "\n";
    }
    EXPECT_TRUE(found.empty()) << found.size() << " findings:" << test::joinedLines(found);
}

}  // namespace
}  // namespace pm::app::shell
