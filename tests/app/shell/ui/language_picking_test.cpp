// The language picked in Settings of the running main window, as a trader picks it: through the
// language box's own list, so that one choice makes the box emit `activated` and then
// `textActivated`, while the page that holds the box (and the whole window) follows the new
// language. The page stays where it is with the same box, the choice is kept, and the window
// speaks the language picked.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <vector>

#include "platform/toolkit_texts.h"
#include "running_window_fixture.h"

namespace pm::app::shell {
namespace {

using i18n::AppLocale;

class LanguagePicking : public RunningMainWindow {
  protected:
    // The switches from English: into Japanese first, then every other language is entered from
    // Japanese or Korean and left for the other of the two, Japanese and Korean are left for
    // each other, English among them. (Every language from every other is 342 switches, each a
    // new language for the whole window: some 36 CPU-seconds; this is a tenth of them.)
    static std::vector<AppLocale> sweep() {
        std::vector<AppLocale> order{AppLocale::ja, AppLocale::ko, AppLocale::ja};
        AppLocale at = AppLocale::ja;
        for (const AppLocale each : i18n::allAppLocales()) {
            if (each == AppLocale::ja || each == AppLocale::ko) {
                continue;
            }
            at = at == AppLocale::ja ? AppLocale::ko : AppLocale::ja;
            order.insert(order.end(), {each, at});
        }
        return order;
    }

    // Every language's texts built but Japanese's, before any window: each switch through the
    // box then takes effect at once, inside the box's signals, as a switch back to a language
    // used before does; the first, into Japanese, waits for its texts to be built.
    static void loadTheTextsButJapanese() {
        auto& locales = i18n::LocaleSettings::instance();
        for (const AppLocale each : i18n::allAppLocales()) {
            if (each != AppLocale::ja) {
                test::runTask(locales.setLocale(each));
            }
        }
        test::runTask(locales.setLocale(AppLocale::en));
        test::drainEvents();
    }
};

TEST_F(LanguagePicking, EveryLanguageOutOfJapaneseAndKoreanThroughTheBoxesOwnList) {
    loadTheTextsButJapanese();
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    const QPointer<screens::SettingsScreen> page = showSettings();
    ASSERT_NE(page, nullptr);
    const QPointer<QComboBox> box = page->languageBox();
    page->scrollArea()->verticalScrollBar()->setValue(120);
    const int scrolled = page->scrollArea()->verticalScrollBar()->value();
    auto& stored = languageStore_;

    AppLocale from = i18n::LocaleSettings::instance().currentLocale();
    for (const AppLocale to : sweep()) {
        const std::string step =
            i18n::languageTag(from).toStdString() + " -> " + i18n::languageTag(to).toStdString();
        ASSERT_NO_FATAL_FAILURE(pickThroughThePopup(*page, entryOf(to))) << step;
        ASSERT_TRUE(page) << step;
        EXPECT_EQ(page->languageBox(), box.data()) << step << ": the page was made again";
        EXPECT_EQ(page->languageBox()->currentIndex(), entryOf(to)) << step;
        EXPECT_EQ(stored.getString(Language::kPreferenceKey), i18n::languageTag(to)) << step;
        const i18n::Translations& texts = i18n::t();
        EXPECT_EQ(page->title()->text(), texts.settings.title()) << step;
        EXPECT_EQ(page->languageBox()->itemText(0), texts.settings.language.system()) << step;
        EXPECT_EQ(host_.layoutDirection(),
                  i18n::Fmt::forLocale(to).rtl() ? Qt::RightToLeft : Qt::LeftToRight)
            << step;
        EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), scrolled) << step;
        EXPECT_EQ(platform::ToolkitTexts::current(), i18n::toQLocale(to))
            << step << ": the toolkit's own texts follow";
        from = to;
    }

    // "System": the choice is removed and the device's language (English here) applies.
    ASSERT_NO_FATAL_FAILURE(pickThroughThePopup(*page, 0));
    EXPECT_EQ(page->languageBox()->currentIndex(), 0);
    EXPECT_FALSE(stored.getString(Language::kPreferenceKey).has_value());
    EXPECT_EQ(page->title()->text(), i18n::t().settings.title());
}

}  // namespace
}  // namespace pm::app::shell
