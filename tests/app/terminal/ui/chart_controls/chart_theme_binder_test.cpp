#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/shell/appearance.h"
#include "app/terminal/ui/chart_controls/chart_theme_binder.h"
#include "chart/chart_controller.h"
#include "core/clock.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::app::terminal::ui {
namespace {

using test::runTask;

class ChartThemeBinderTest : public ::testing::Test {
  protected:
    ChartThemeBinderTest() {
        window.resize(1200, 600);
        child = new QWidget(&window);
    }
    ~ChartThemeBinderTest() override {
        delete binder;
        controller.dispose();
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::en));
        runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
    }
    ChartThemeBinder& bind() {
        binder = new ChartThemeBinder(
            {.controller = &controller, .widget = child, .appearance = &appearance});
        return *binder;
    }

    platform::InMemoryPreferencesStore store;
    shell::Appearance appearance{{.preferences = store}};
    core::FakeClock clock;
    chart::ChartController controller{clock};
    QWidget window;
    QWidget* child = nullptr;
    ChartThemeBinder* binder = nullptr;
};

TEST_F(ChartThemeBinderTest, InstallsOnceForAnUnchangedKeyAndFollowsTheLanguage) {
    auto& b = bind();
    EXPECT_EQ(b.installs(), 1);
    EXPECT_EQ(controller.theme()->format->group, QStringLiteral(","));
    const chart::ChartThemePtr first = controller.theme();
    b.apply();
    EXPECT_EQ(b.installs(), 1);
    EXPECT_EQ(controller.theme(), first) << "an unchanged key installs no theme";

    i18n::Fmt::setCurrent(i18n::Fmt::forLocale(i18n::AppLocale::de));
    runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::de));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(child, &change);
    EXPECT_EQ(b.installs(), 2);
    EXPECT_EQ(controller.theme()->format->group, QStringLiteral("."));
    EXPECT_EQ(controller.theme()->format->decimal, QStringLiteral(","));
}

TEST_F(ChartThemeBinderTest, TextSizeRebuildsAndCompactLimitsTheLayout) {
    auto& b = bind();
    const double title = controller.theme()->legendTitleSize;
    runTask(appearance.setTextSize(shell::TextSize::larger));
    EXPECT_EQ(b.installs(), 2);
    EXPECT_GT(controller.theme()->legendTitleSize, title);
    EXPECT_TRUE(controller.showTradeChips());
    EXPECT_EQ(controller.maxPaneStudies(), std::nullopt);

    window.resize(700, 600);
    QResizeEvent resize(child->size(), child->size());
    QCoreApplication::sendEvent(child, &resize);
    EXPECT_FALSE(controller.showTradeChips());
    EXPECT_EQ(controller.maxPaneStudies(), 1);
    EXPECT_EQ(b.installs(), 3) << "the compact text scale is 1.1 times larger";

    window.resize(1200, 600);
    QCoreApplication::sendEvent(child, &resize);
    EXPECT_TRUE(controller.showTradeChips());
    EXPECT_EQ(controller.maxPaneStudies(), std::nullopt);
}

}  // namespace
}  // namespace pm::app::terminal::ui
