// The settings page after the window has been at a phone's width and back, as a trader meets it
// after narrowing the window for a moment: every row comes back exactly as a fresh start at that
// width lays it out, each text at its size and in its place, so that a click where the language
// box was still lands on it.
#include <gtest/gtest.h>

#include <QComboBox>

#include "../main_window_fixture.h"
#include "app/i18n/app_locale.h"
#include "app/phone/phone_shell.h"
#include "app/screens/settings_screen.h"
#include "run_fonts.h"
#include "support/layout_probe.h"

namespace pm::app::shell {
namespace {

using test::processEventsUntil;

class SettingsRoundTrip : public MainWindowOnTheFloor {
  protected:
    void settle() {
        processEventsUntil([] { return false; }, std::chrono::milliseconds(150));
        test::drainEvents();
    }
    // The wide layout holds the window at its least width until the phone's takes over: a
    // phone's size is had on the second ask.
    void resizeTo(QSize size) {
        for (int i = 0; i < 2 && app_->size() != size; ++i) {
            app_->resize(size);
            settle();
        }
        ASSERT_EQ(app_->size(), size);
    }
    QRect shownRect(const QWidget& widget) const {
        return {widget.mapTo(app_.get(), QPoint(0, 0)), widget.size()};
    }
};

TEST_F(SettingsRoundTrip, EveryRowComesBackFromThePhonesWidthAsAFreshStartLaysItOut) {
    if (!claimProcessServices()) {
        GTEST_SKIP() << "another test of this process has opened the settings; run alone";
    }
    if (!test::useTheRunsFonts()) {
        GTEST_SKIP() << "the fonts of a trader's run are built with the assets (PLOVERMINT_ASSETS)";
    }
    constexpr QSize kDesktop{1438, 873};
    open();
    ASSERT_NO_FATAL_FAILURE(signInAsAnnie(kDesktop, [this] { settle(); }));
    router_->goBranch(kSettingsBranch);
    settle();
    auto* language = find<QComboBox>("settings-language");
    ASSERT_NE(language, nullptr);
    const test::LayoutProbe probe;
    const auto fresh = probe.texts(*app_);
    const QRect box = shownRect(*language);

    ASSERT_NO_FATAL_FAILURE(resizeTo({420, 860}));
    ASSERT_NE(app_->shell()->phoneShell(), nullptr);
    ASSERT_TRUE(app_->shell()->phoneShell()->isVisible());
    ASSERT_NO_FATAL_FAILURE(resizeTo(kDesktop));

    const auto found = test::LayoutProbe::unrestored(fresh, probe.texts(*app_), true);
    std::string lines;
    for (const auto& finding : found) {
        lines += "\n  " + finding.describe();
    }
    EXPECT_TRUE(found.empty()) << found.size() << " texts came back otherwise:" << lines;
    EXPECT_EQ(shownRect(*language), box) << "the language box is where it was";
    // What the phone showed was larger: the trip went through another layout of the rows.
    EXPECT_FALSE(fresh.empty());
}

}  // namespace
}  // namespace pm::app::shell
