// Every language, picked while the main window runs, shows on the floor and the settings page
// exactly what a new start of the window in that language shows: the same texts and figures in
// the same colours and sizes (the ticket, the chart's legend, figures and axes, the watchlist,
// the account pane, the contracts' names, the floor chat's lines, the settings rows, tooltips,
// accessible names and the menus). The market stands still meanwhile, so any difference is the
// window's.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "api/client.h"
#include "app/terminal/ui/status_bar.h"
#include "language_tour.h"
#include "running_window_fixture.h"
#include "support/screen_texts.h"

namespace pm::app::shell {
namespace {

using i18n::AppLocale;
using test::ScreenTexts;

class LanguageSweep : public RunningMainWindow {
  protected:
    // Lets the window's posted work run (a page shown, a layout, a chart recorded).
    static void settle() {
        test::processEventsUntil([] { return false; }, std::chrono::milliseconds(10));
        test::drainEvents();
    }

    // The status bar's "Last data just now", "Last data 3s ago", ...: how old the last frame
    // is, which two looks a moment apart may tell differently. Left out by its place on the
    // bar, whatever runs of script its text was set in ("最後資料：", "3 ", "秒前").
    std::vector<ScreenTexts::TimedText> timedTexts() {
        std::vector<ScreenTexts::TimedText> timed;
        for (const auto* bar : host_.findChildren<terminal::FloorStatusBar*>()) {
            if (const std::optional<QRectF> age = bar->line().lastData; age && bar->isVisible()) {
                timed.push_back({.widget = bar,
                                 .box = *age,
                                 .placeholder = QStringLiteral("<the last data's age>")});
            }
        }
        return timed;
    }

    // The settings page, then the floor, as the window shows them.
    std::vector<ScreenTexts::Entry> look() {
        std::vector<ScreenTexts::Entry> seen;
        const auto take = [&](const QString& where) {
            settle();
            for (ScreenTexts::Entry entry : ScreenTexts::of(host_, timedTexts())) {
                // The exchange's clock under the chart shows the time to the second.
                if (entry.where.endsWith(QStringLiteral("/exchange-clock"))) {
                    continue;
                }
                entry.where = where + QStringLiteral(": ") + entry.where;
                seen.push_back(std::move(entry));
            }
        };
        // A notice of a moment (an order's) is no view of the window.
        terminal::WindowContext::of(&host_).overlays().dismissToast();
        test::processEventsUntil(
            [&] { return host_.findChild<QWidget*>(QStringLiteral("toast")) == nullptr; });
        showSettings();
        take(QStringLiteral("settings"));
        router_->goBranch(kFloorBranch);
        take(QStringLiteral("floor"));
        return seen;
    }

    // The figures among `seen` written the way another language writes them: a number with
    // the other decimal separator ("74.52" in German, "74,52" in English) that the language's
    // own format cannot read as one.
    static std::vector<std::string> foreignFigures(const std::vector<ScreenTexts::Entry>& seen,
                                                   AppLocale locale) {
        const i18n::Fmt& fmt = i18n::Fmt::forLocale(locale);
        const bool comma = fmt.decimalSeparator() == u",";
        // Digits with single separators between them.
        static const QRegularExpression token(
            QStringLiteral("\\d(?:[.,\\x{00A0}\\x{202F}' ]?\\d)*"));
        // The language's own: whole digits, bare or in its groups, then its decimals.
        const QString primary = QString::number(fmt.primaryGroupSize());
        const QString secondary = QString::number(fmt.secondaryGroupSize());
        const QString group = QRegularExpression::escape(fmt.groupSeparator());
        const QRegularExpression own(
            QStringLiteral("^(?:\\d+|\\d{1,%1}(?:%2\\d{%1})*%2\\d{%3})(?:%4\\d+)?$")
                .arg(secondary, group, primary,
                     QRegularExpression::escape(fmt.decimalSeparator())));
        // Whole digits and decimals behind the other separator.
        const QRegularExpression other(comma ? QStringLiteral("^\\d+\\.\\d+$")
                                             : QStringLiteral("^\\d+,\\d+$"));
        std::vector<std::string> found;
        for (const ScreenTexts::Entry& entry : seen) {
            auto tokens = token.globalMatch(entry.text);
            while (tokens.hasNext()) {
                const QString figure = tokens.next().captured();
                if (!own.match(figure).hasMatch() && other.match(figure).hasMatch()) {
                    found.push_back(entry.describe());
                    break;
                }
            }
        }
        return found;
    }

    void waitForTheCatalogIn(AppLocale locale) {
        const QString tag = i18n::languageTag(locale);
        ASSERT_TRUE(test::processEventsUntil([&] { return catalog_->loadedLanguage() == tag; }));
    }
};

TEST_F(LanguageSweep, EachLanguagePickedWhileRunningShowsWhatANewStartInItShows) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_NO_FATAL_FAILURE(placeTheTrades());
    // From here on the market stands still: the window starts again to show it as the floor
    // holds it, without the notices of the orders.
    ASSERT_NO_FATAL_FAILURE(restart());

    std::vector<AppLocale> order(i18n::allAppLocales().begin() + 1, i18n::allAppLocales().end());
    order.push_back(AppLocale::en);
    for (const AppLocale locale : order) {
        const std::string tag = i18n::languageTag(locale).toStdString();
        screens::SettingsScreen* page = showSettings();
        ASSERT_NE(page, nullptr) << tag;
        ASSERT_NO_FATAL_FAILURE(pickThroughThePopup(*page, entryOf(locale))) << tag;
        ASSERT_NO_FATAL_FAILURE(waitForTheCatalogIn(locale)) << tag;
        const std::vector<ScreenTexts::Entry> switched = look();

        ASSERT_NO_FATAL_FAILURE(restart()) << tag;
        const std::vector<ScreenTexts::Entry> fresh = look();

        const std::vector<std::string> differences = ScreenTexts::differences(fresh, switched);
        EXPECT_TRUE(differences.empty())
            << tag << ": switched (+) against a new start (-):" << test::joinedLines(differences);
        const std::vector<std::string> foreign = foreignFigures(switched, locale);
        EXPECT_TRUE(foreign.empty())
            << tag << ": figures in another language's format:" << test::joinedLines(foreign);
    }
}

}  // namespace
}  // namespace pm::app::shell
