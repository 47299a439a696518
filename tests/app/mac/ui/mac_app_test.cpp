#include "app/mac/ui/mac_app.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/mac/ui/host_view.h"
#include "app/terminal/floor_services.h"
#include "symbol_window_host.h"

namespace pm::test {
namespace {

using app::mac::MacApp;
using app::mac::MacWindows;

class AlwaysFloor final : public app::mac::FloorPresence {
  public:
    bool present() const override { return true; }
    app::terminal::DeskWindow* mainDeskWindow() const override { return nullptr; }
    std::optional<QString> activeSymbol() const override { return std::nullopt; }
};

// Stands for a window's app: shows a text of the current language and counts the changes.
class TextView : public QLabel {
  public:
    TextView(QString name, QWidget* parent) : QLabel(parent) {
        setObjectName(name);
        setText(app::i18n::t().macWindow.openInNewWindow());
    }
    int changes = 0;

  protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            setText(app::i18n::t().macWindow.openInNewWindow());
        }
    }
};

struct Root {
    Root() {
        runTask(windows.start({.messenger = messenger, .registry = registry}));
        frames.frame();
        app.onWindowShown = [this](app::mac::HostView& window, std::int64_t viewId) {
            shown.push_back(viewId);
            EXPECT_NE(window.content(), nullptr);
        };
        app.show();
    }

    TextView* textOf(std::int64_t viewId) const {
        return dynamic_cast<TextView*>(app.appOf(viewId));
    }

    platform::Messenger messenger;
    app::mac::ViewRegistry registry;
    HostWindows hosts{messenger, registry};
    platform::InMemoryPreferencesStore store;
    AlwaysFloor floor;
    HandFrames frames;
    MacWindows windows{{.preferences = store, .floor = floor, .frames = frames}};
    std::vector<std::int64_t> shown;
    MacApp app{
        {.registry = registry,
         .windows = &windows,
         .locales = nullptr,
         .makeMainApp = [](QWidget* parent) -> QWidget* { return new TextView("main", parent); },
         .makeSymbolApp = [](const app::mac::SlotPtr& slot, QWidget* parent) -> QWidget* {
             return new TextView(QString::number(slot->viewId), parent);
         }}};
};

TEST(MacApp, TheMainWindowAloneWithoutSymbolWindows) {
    Root root;
    EXPECT_EQ(root.app.placedViews(), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(root.hosts.main.content(), root.app.appOf(0));
    EXPECT_EQ(root.shown, (std::vector<std::int64_t>{0}));
}

TEST(MacApp, ASlotIsPlacedOnceItsViewIsReportedAndInSlotOrder) {
    Root root;
    // The first window's view comes later than the second's.
    root.hosts.lateIds = {2, 1};
    runTask(root.windows.openSymbol(QString("AAA")));
    runTask(root.windows.openSymbol(QString("BBB")));
    ASSERT_EQ(root.windows.windowSlots().value().size(), 2u);
    EXPECT_EQ(root.app.placedViews(), (std::vector<std::int64_t>{0}));

    EXPECT_EQ(root.hosts.reportView(), 1);  // the second slot's
    drainEvents();
    EXPECT_EQ(root.app.placedViews(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(root.hosts.window(1)->content(), root.app.appOf(1));

    EXPECT_EQ(root.hosts.reportView(), 2);  // the first slot's: placed before the second
    drainEvents();
    EXPECT_EQ(root.app.placedViews(), (std::vector<std::int64_t>{0, 2, 1}));
    EXPECT_EQ(root.shown, (std::vector<std::int64_t>{0, 1, 2}));

    // A window the user closes leaves, its app with it; the others stay as they were.
    QPointer<QWidget> first = root.app.appOf(2);
    QPointer<QWidget> second = root.app.appOf(1);
    root.hosts.userClose(2);
    EXPECT_EQ(root.app.placedViews(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(root.app.appOf(1), second.data());
}

TEST(MacApp, ALanguageChangeReachesEveryWindow) {
    Root root;
    runTask(root.windows.openSymbol(QString("AAA")));
    runTask(root.windows.openSymbol(QString("BBB")));
    drainEvents();
    ASSERT_EQ(root.app.placedViews(), (std::vector<std::int64_t>{0, 1, 2}));

    auto& locales = app::i18n::LocaleSettings::instance();
    runTask(locales.setLocale(app::i18n::AppLocale::de));
    drainEvents();
    for (const std::int64_t viewId : {0, 1, 2}) {
        TextView* view = root.textOf(viewId);
        ASSERT_NE(view, nullptr) << viewId;
        EXPECT_EQ(view->changes, 1) << viewId;
        EXPECT_EQ(view->text(), "In neuem Fenster öffnen") << viewId;
    }
    // A switch to texts built before completes at once; the windows follow on the next turn of
    // the event loop, never inside the call (which may come from a control of theirs).
    runTask(locales.setLocale(app::i18n::AppLocale::en));
    EXPECT_EQ(root.textOf(2)->changes, 1);
    drainEvents();
    EXPECT_EQ(root.textOf(2)->changes, 2);
    EXPECT_EQ(root.textOf(2)->text(), "Open in New Window");
}

TEST(MacApp, ARightToLeftLanguageMirrorsEveryWindow) {
    Root root;
    runTask(root.windows.openSymbol(QString("AAA")));
    drainEvents();
    ASSERT_EQ(root.app.placedViews(), (std::vector<std::int64_t>{0, 1}));
    auto& locales = app::i18n::LocaleSettings::instance();
    const auto directions = [&] {
        std::vector<Qt::LayoutDirection> shown;
        for (const std::int64_t viewId : {0, 1}) {
            shown.push_back(root.textOf(viewId)->layoutDirection());
        }
        return shown;
    };
    EXPECT_EQ(directions(), (std::vector{Qt::LeftToRight, Qt::LeftToRight}));
    runTask(locales.setLocale(app::i18n::AppLocale::ar));
    drainEvents();
    EXPECT_EQ(directions(), (std::vector{Qt::RightToLeft, Qt::RightToLeft}));
    runTask(root.windows.openSymbol(QString("BBB")));
    drainEvents();
    EXPECT_EQ(root.textOf(2)->layoutDirection(), Qt::RightToLeft) << "a window that enters later";
    runTask(locales.setLocale(app::i18n::AppLocale::en));
    drainEvents();
    EXPECT_EQ(directions(), (std::vector{Qt::LeftToRight, Qt::LeftToRight}));
}

}  // namespace
}  // namespace pm::test
