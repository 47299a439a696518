/*
 * Exercises the shell widget that swaps a desktop and a phone layout by width, and the activity
 * bar that moves the router between branches. The first two tests check plain functions; the
 * others build a shell in a real window over the fixture's router. Clicks go in at the bar and
 * come out as router paths and selected items, while resizes change the shown layout over one
 * floor host. Events are drained after a resize so that the swap is done before anything is read.
 */
#include "app/shell/ui/app_shell.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "app/phone/phone_shell.h"
#include "app/settings/terminal_theme.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/ui/window_context.h"
#include "shell_window_fixture.h"

namespace pm::app::shell {
namespace {

using test::drainEvents;
using test::processEventsUntil;
using test::runTask;

// The bound is exclusive: 839.9 is compact and 840 is not. NaN compares false with every number,
// so a plain less-than test leaves it on the desktop side.
TEST(CompactLayout, BelowEightHundredFortyOnly) {
    const struct {
        double width;
        bool compact;
    } cases[] = {{840, false},
                 {839.9, true},
                 {0, true},
                 {1600, false},
                 {std::numeric_limits<double>::quiet_NaN(), false},
                 {std::numeric_limits<double>::infinity(), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isCompact(c.width), c.compact) << c.width;
    }
    // The compact layout enlarges text by a further tenth, so 1.12 becomes 1.232; the wide one
    // passes the scale through.
    EXPECT_DOUBLE_EQ(layoutTextScale(true, 1.12), 1.12 * 1.1);
    EXPECT_DOUBLE_EQ(layoutTextScale(false, 1.12), 1.12);
}

TEST(BarSections, FivePlusBotsWithAccessAndSettingsApart) {
    const auto plain = barSections(false);
    ASSERT_EQ(plain.size(), 5u);
    const char16_t glyphs[] = {57930, 57599, 58036, 58227, 58774};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(plain[p].branch, p);
        EXPECT_EQ(plain[p].icon, glyphs[p]);
    }
    const auto withBots = barSections(true);
    ASSERT_EQ(withBots.size(), 6u);
    // Position and branch part here: the bots stand at index 5 but open branch 6, because 5
    // belongs to settings, which is kept out of the list. Code that maps an item to a page must
    // read the branch, not the index.
    EXPECT_EQ(withBots[5].branch, 6);
    EXPECT_EQ(withBots[5].icon, 57787);
    EXPECT_EQ(withBots[5].labelKey, QStringLiteral("strategy.title"));
    EXPECT_EQ(settingsSection().branch, 5);
    EXPECT_EQ(settingsSection().icon, 57684);
}

class AppShellTest : public test::ShellInAWindow {
  protected:
    AppShell* makeShell() {
        AppShell::Options options = shellOptions([](int branch, QWidget* parent) {
            auto* page = new QWidget(parent);
            page->setObjectName(QStringLiteral("page-") + QString::number(branch));
            return page;
        });
        options.bar.accountButton = [](std::function<void()> onSettings, QWidget* parent) {
            auto* button = new QPushButton(QStringLiteral("account"), parent);
            button->setObjectName(QStringLiteral("account-button"));
            QObject::connect(button, &QPushButton::clicked, parent, [onSettings] { onSettings(); });
            return button;
        };
        return showShell(std::move(options));
    }

    void resizeTo(int width) {
        window.resize(width, 800);
        drainEvents();
    }
};

TEST_F(AppShellTest, TheLayoutFollowsTheWidthUnderOneFloorHost) {
    AppShell* shell = makeShell();
    resizeTo(840);
    EXPECT_EQ(shell->shownLayout(), shell->desktop());
    FloorHostState& host = shell->floorHost()->state();
    auto* feed = &host.feed();
    auto* desk = &host.desk();
    auto* chat = &host.chat();
    resizeTo(839);
    ASSERT_NE(shell->phoneShell(), nullptr);
    EXPECT_EQ(shell->shownLayout(), shell->phoneShell());
    EXPECT_EQ(host.phoneShell(), shell->phoneShell()) << "the phone shell registered";
    resizeTo(1300);
    EXPECT_EQ(shell->shownLayout(), shell->desktop());
    EXPECT_EQ(&shell->floorHost()->state().feed(), feed);
    EXPECT_EQ(&shell->floorHost()->state().desk(), desk);
    EXPECT_EQ(&shell->floorHost()->state().chat(), chat);
    // The fixture's lists have one entry per object made, so a size of one also rules out a second
    // feed, desk or chat built and dropped during the swaps.
    EXPECT_EQ(feeds.size(), 1u);
    EXPECT_EQ(desks.size(), 1u);
    EXPECT_EQ(chats.size(), 1u);
    EXPECT_EQ(shell->phoneShell(), nullptr) << "the phone shell lives only while compact";
    EXPECT_EQ(host.phoneShell(), nullptr) << "and its registration went with it";
    delete shell;
    EXPECT_FALSE(terminal::FloorServices::current().value());
}

TEST_F(AppShellTest, AWideDesktopStillLetsTheWindowNarrowIntoThePhoneLayout) {
    // A floor page that wants more than 840, as the dock of the real one does.
    AppShell::Options options = shellOptions([](int branch, QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("page-") + QString::number(branch));
        // Only the floor branch asks for a width, 1000; every page asks for a height of 300, which
        // the window must still honour.
        page->setMinimumSize(branch == 0 ? 1000 : 0, 300);
        return page;
    });
    auto* shell = new AppShell(router, std::move(options));
    // A layout on a top-level window turns its content's minimum size into the window's own. If
    // the desktop's width counted in it, the page's 1000 would hold the window there and it could
    // never drop under 840.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(shell);
    window.resize(1200, 800);
    window.show();
    drainEvents();
    ASSERT_EQ(shell->shownLayout(), shell->desktop());
    EXPECT_LT(window.minimumSize().width(), 840) << "the window may narrow below 840";
    EXPECT_GE(window.minimumSize().height(), 300) << "the shown layout's height still counts";
    // Narrowed as far as the desktop lets it: the phone layout comes, and asks for less.
    window.resize(800, 800);
    drainEvents();
    EXPECT_LT(window.width(), 840);
    ASSERT_NE(shell->phoneShell(), nullptr) << "the phone layout came";
    // The first resize may have stopped short at the desktop's own minimum, so only the bound was
    // checked. Asked again with the phone layout shown, 800 must be met exactly.
    window.resize(800, 800);
    drainEvents();
    EXPECT_EQ(window.width(), 800) << "the hidden desktop asks for nothing";
    delete shell;
}

TEST_F(AppShellTest, BarSelectsBranchesKeepsPagesAndOpensSettingsTwoWays) {
    AppShell* shell = makeShell();
    ActivityBar* bar = shell->bar();
    ASSERT_EQ(bar->items().size(), 5u);
    EXPECT_TRUE(bar->items()[0]->selected());
    QWidget* floorPage = shell->page(0);
    ASSERT_NE(floorPage, nullptr);
    EXPECT_EQ(shell->page(1), nullptr) << "branches are not preloaded";

    QTest::mouseClick(bar->items()[3], Qt::LeftButton);
    EXPECT_EQ(router.path(), QStringLiteral("/leaderboard"));
    EXPECT_TRUE(bar->items()[3]->selected());
    EXPECT_FALSE(bar->items()[0]->selected());
    QTest::mouseClick(bar->items()[0], Qt::LeftButton);
    EXPECT_EQ(shell->page(0), floorPage) << "a branch keeps its page";

    QTest::mouseClick(bar->settingsItem(), Qt::LeftButton);
    EXPECT_EQ(router.path(), QStringLiteral("/settings"));
    EXPECT_TRUE(bar->settingsItem()->selected());
    // Leaving settings first makes the last check count: the account button has to bring the
    // router back there by itself.
    router.go(QStringLiteral("/floor"));
    EXPECT_FALSE(bar->settingsItem()->selected());
    auto* account = bar->accountButton();
    QTest::mouseClick(account, Qt::LeftButton);
    EXPECT_EQ(router.currentBranch(), kSettingsBranch) << "the account menu's settings entry";
}

TEST_F(AppShellTest, TheCurrentSectionResetsItsBranch) {
    AppShell* shell = makeShell();
    router.go(QStringLiteral("/floor?symbol=GLD"));
    // Two things are put on the branch, a query and a pushed page. Clicking the section already
    // selected must drop both, so /floor?symbol=GLD with a page on top becomes plain /floor.
    router.pushPage(QStringLiteral("detail"));
    QTest::mouseClick(shell->bar()->items()[0], Qt::LeftButton);
    EXPECT_EQ(router.location(), QUrl(QStringLiteral("/floor")));
    EXPECT_TRUE(router.branch(kFloorBranch).pages.empty());
}

TEST_F(AppShellTest, TheBotSectionComesWithStrategyAccessAndOpensBots) {
    AppShell* shell = makeShell();
    ActivityBar* bar = shell->bar();
    ASSERT_EQ(bar->items().size(), 5u);
    grantBots = true;
    // Access is read on the reload, so the grant has to be set before it. The bar is the same
    // object throughout and gains its sixth item in place.
    runTask(identity.reload());
    ASSERT_TRUE(identity.hasStrategyAccess());
    ASSERT_EQ(bar->items().size(), 6u);
    QTest::mouseClick(bar->items()[5], Qt::LeftButton);
    EXPECT_EQ(router.path(), QStringLiteral("/bot"));
    EXPECT_TRUE(bar->items()[5]->selected());
}

TEST_F(AppShellTest, BarLabelsKeepTheirSizeWhateverTheTextSize) {
    AppShell* shell = makeShell();
    BarItem* item = shell->bar()->items()[0];
    const int before = item->labelFont().pixelSize();
    const QSize size = item->size();
    // Text can grow in two ways, by the appearance setting and by the shell's own font; both are
    // applied before the item is measured again.
    runTask(appearance.setTextSize(TextSize::larger));
    QFont big = shell->font();
    big.setPixelSize(40);
    shell->setFont(big);
    EXPECT_EQ(item->labelFont().pixelSize(), before);
    EXPECT_EQ(before, BarItem::kLabelPixelSize);
    EXPECT_EQ(item->size(), size);
    EXPECT_EQ(shell->bar()->width(), ActivityBar::kWidth);
}

// A label wider than the item even at the smallest text size widens the item and stays on one
// line, its words whole; one wider than the widest item takes a second line.
TEST_F(AppShellTest, ALongLabelWidensItsItemBeforeItTakesASecondLine) {
    AppShell* shell = makeShell();
    const auto itemOf = [&](const char* label) {
        auto* item = new BarItem(
            {.icon = 0xe1f4, .labelKey = QString::fromLatin1(label), .branch = 5}, shell->bar());
        item->setSelected(true);
        return item;
    };
    BarItem* one = itemOf("Einstellungen");
    EXPECT_GE(one->labelFont().pixelSize(), static_cast<int>(terminal::kSmallestTextPixels));
    const double oneLine = one->sizeHint().height();
    BarItem* wide = itemOf("Einstellungseinstellungen");
    // Font widths differ between machines, so the need is measured. The one-line check runs only
    // when the label plus 2 pixels fits the widest item; with a wider font it is skipped rather
    // than failed.
    const double need = QFontMetricsF(wide->labelFont()).horizontalAdvance(wide->label());
    if (need + 2 <= BarItem::kMostWidth) {
        EXPECT_GE(wide->width(), need) << "wide enough for its label on one line";
        EXPECT_EQ(wide->sizeHint().height(), oneLine);
    }
    BarItem* longer = itemOf("Einstellungseinstellungseinstellungen");
    EXPECT_EQ(longer->width(), BarItem::kMostWidth);
    EXPECT_GT(longer->sizeHint().height(), oneLine) << "a second line";
    // An integer rectangle's centre rounds down: a box 48 wide starting at 0 has its centre at 23,
    // against 24.0 for half the width, hence the tolerance of 1.
    EXPECT_NEAR(longer->boxRect().center().x(), longer->width() / 2.0, 1)
        << "the box stays centred";
    EXPECT_EQ(shell->bar()->width(), ActivityBar::kWidth)
        << "the bar follows its own sections, not these";
}

TEST_F(AppShellTest, TheSelectedItemIsFilledWithTheAccent) {
    AppShell* shell = makeShell();
    drainEvents();
    BarItem* selected = shell->bar()->items()[0];
    BarItem* plain = shell->bar()->items()[1];
    const QImage on = selected->grab().toImage();
    const QImage off = plain->grab().toImage();
    const auto theme = terminal::WindowContext::themeOf(selected);
    const QPoint corner = selected->boxRect().topLeft() + QPoint(4, 16);
    // Taking rgb() on both sides makes alpha opaque, so just the colour channels are compared.
    EXPECT_EQ(on.pixelColor(corner).rgb(), QColor::fromRgba(theme.chrome.accent).rgb());
    EXPECT_NE(off.pixelColor(corner).rgb(), QColor::fromRgba(theme.chrome.accent).rgb());
}

}  // namespace
}  // namespace pm::app::shell
