/*
 * Checks how registered objects get and lose their ids, and how a host view lays out a bar over
 * its content. The registry tests follow ids through registration, removal and the death of a
 * registered object, counting the change signal along the way. The layout test shows a real widget
 * and then swaps its content while the bar stays.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "app/mac/ui/host_view.h"
#include "app/mac/view_registry.h"

using pm::app::mac::HostView;
using pm::app::mac::ViewRegistry;

TEST(ViewRegistry, GivesTheMainViewZeroAndNeverReusesAnId) {
    ViewRegistry registry;
    QSignalSpy changed(&registry, &ViewRegistry::viewsChanged);
    QObject main;
    auto first = std::make_unique<QObject>();
    QObject second;
    EXPECT_EQ(registry.registerView(&main), ViewRegistry::kMainViewId);
    EXPECT_EQ(registry.registerView(first.get()), 1);
    registry.unregisterView(1);
    EXPECT_EQ(registry.view(1), nullptr);
    EXPECT_EQ(registry.registerView(&second), 2);
    EXPECT_EQ(registry.view(0), &main);
    EXPECT_EQ(registry.view(2), &second);
    registry.unregisterView(1);  // twice: nothing more happens
    // Three registrations and the first removal make four signals; the second removal of id 1 adds
    // none.
    EXPECT_EQ(changed.count(), 4);
}

TEST(ViewRegistry, ADestroyedViewLeavesOnItsOwn) {
    ViewRegistry registry;
    auto view = std::make_unique<QObject>();
    const auto id = registry.registerView(view.get());
    // The spy starts after the registration, so the one signal it counts comes from the view's
    // destruction.
    QSignalSpy changed(&registry, &ViewRegistry::viewsChanged);
    view.reset();
    EXPECT_EQ(registry.view(id), nullptr);
    EXPECT_TRUE(registry.ids().empty());
    EXPECT_EQ(changed.count(), 1);
}

TEST(HostView, KeepsTheMenuBarAboveTheContentAndReplacesEither) {
    HostView view;
    view.resize(400, 300);
    auto* content = new QLabel(QStringLiteral("content"));
    view.setContent(content);
    auto* bar = new QLabel(QStringLiteral("bar"));
    bar->setFixedHeight(30);
    view.setMenuBar(bar);
    view.show();
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(content->geometry().top(), 30);
    // QRect::bottom() is top + height - 1, so content from 30 in a view 300 high ends at 299.
    EXPECT_EQ(content->geometry().bottom(), 299);

    const QPointer<QLabel> old = content;
    auto* next = new QLabel(QStringLiteral("next"));
    view.setContent(next);
    // No event loop runs between the call and this check, so the old content must be deleted
    // inside setContent itself.
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(view.content(), next);
    view.setContent(nullptr);
    EXPECT_EQ(view.content(), nullptr);
    EXPECT_EQ(view.menuBar(), bar);
}
