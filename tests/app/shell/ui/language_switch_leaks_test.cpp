// Fifty changes of language on the running main window, half of them in the wide layout and half
// in the phone's, each layout's screens and pages all built first and trades on the floor, so that
// every table, card and row has something to make again: every view made again for a language
// gives back all it made for the last one. Under
// LeakSanitizer (the test command's sanitized pass) the process's leak check at the end finds
// nothing: a row or layout item left behind at each change would grow a trader's program with
// every language picked. In a process of its own, so that its leak report is this test's alone.
#include <gtest/gtest.h>

#include "running_window_fixture.h"
#include "screen_tours.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PM_LANGUAGE_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PM_LANGUAGE_LEAK_CHECK 1
#endif
#if PM_LANGUAGE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace pm::app::shell {
namespace {

using i18n::AppLocale;

class RepeatedLanguageSwitch : public RunningMainWindow {
  protected:
    static constexpr int kSwitches = 50;
    static constexpr QSize kPhoneLayout{800, 1000};

    // Picks `locale` as the settings' language box does and waits until the window follows.
    void pick(AppLocale locale) {
        test::runTask(language().pick(locale));
        ASSERT_TRUE(test::processEventsUntil([&] {
            return i18n::LocaleSettings::instance().currentLocale() == locale &&
                   &i18n::Fmt::current() == &i18n::Fmt::forLocale(locale);
        }));
        const QString tag = i18n::languageTag(locale);
        ASSERT_TRUE(test::processEventsUntil([&] { return catalog_->loadedLanguage() == tag; }));
        test::drainEvents();
    }
    // Lets a screen's loads from the floor come in.
    static void settle() {
        test::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
        test::drainEvents();
    }
};

TEST_F(RepeatedLanguageSwitch, FiftyChangesOfLanguageLeaveNothingOfTheWindowBehind) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_NO_FATAL_FAILURE(placeTheTrades());
    const auto unseen = [](const QString&) {};
    test::tourDesktop(*router_, settle, unseen);
    // Every language in turn, English last.
    const auto& all = i18n::allAppLocales();
    for (int i = 1; i <= kSwitches; ++i) {
        if (i == kSwitches / 2 + 1) {
            host_.resize(kPhoneLayout);
            settle();
            phone::PhoneShell* shell = app_->shell()->phoneShell();
            ASSERT_NE(shell, nullptr) << "the second half in the phone's layout";
            test::tourPhone(*shell, settle, unseen);
        }
        const AppLocale locale =
            i == kSwitches ? AppLocale::en : all[static_cast<std::size_t>(i) % all.size()];
        const std::string step = std::to_string(i) + ": " + i18n::languageTag(locale).toStdString();
        ASSERT_NO_FATAL_FAILURE(pick(locale)) << step;
        EXPECT_EQ(host_.layoutDirection(),
                  i18n::Fmt::forLocale(locale).rtl() ? Qt::RightToLeft : Qt::LeftToRight)
            << step;
    }
#if PM_LANGUAGE_LEAK_CHECK
    // What the window made and let go of so far, without waiting for the process's end: the
    // report above names any block lost, with the code that made it.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blocks lost: see the leak report above";
#endif
}

}  // namespace
}  // namespace pm::app::shell
