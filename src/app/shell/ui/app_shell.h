#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/phone/phone_shell.h"
#include "app/settings/terminal_theme.h"
#include "app/shell/floor_host.h"
#include "core/observable.h"

class QStackedWidget;
class QVBoxLayout;

namespace pm::app::auth {
class Identity;
}
namespace pm::app::strategy {
class StrategyController;
}
namespace pm::platform {
class AnimationSetting;
class AssetBundle;
}  // namespace pm::platform

namespace pm::app::shell {

class AccountButton;
class Appearance;
class FloorHost;
class Router;
class TraderPrefs;

// Windows narrower than this show the phone layout.
inline constexpr double kCompactWidth = 840;

// Whether a window of that width is compact: below 840 (a width that is not a number is not).
bool isCompact(double width);
// Whether the widget's window is compact.
bool isCompact(const QWidget* widget);
// The text scale a window uses: the factor times 1.1 in a compact window, else unchanged.
double layoutTextScale(bool compact, double factor);
double layoutTextScale(const QWidget* widget, double factor);

// One section of the activity bar: the Lucide glyph, the text key of its label, and the branch
// it opens.
struct BarSection {
    char16_t icon = 0;
    QString labelKey;
    int branch = 0;
    friend bool operator==(const BarSection&, const BarSection&) = default;
};

// The sections of the bar, top to bottom: trade, heatmap, rivals, ranks, journal, and the bot
// section (opening branch 6) only with strategy access. Position p opens branch p up to 4.
std::vector<BarSection> barSections(bool strategyAccess);
// The settings item below the bar's gap (branch 5).
BarSection settingsSection();

// One tappable item of the bar: a 36 × 32 icon box over its label, 60 wide (wider where its label
// needs it even at the smallest text size, and a label too long for that takes a second line).
// Selected: the box
// in the accent colour with the icon in the heavier face on it, the label in the accent at weight
// 600; else the chart's soft text colour, weight 500. Its sizes never follow the text size.
class BarItem : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kWidth = 60;
    static constexpr int kBoxWidth = 36;
    static constexpr int kBoxHeight = 32;
    static constexpr int kIconSize = 20;
    static constexpr int kLabelGap = 3;
    static constexpr int kLabelPixelSize = 10;
    static constexpr int kBelow = 6;
    // The widest an item grows for its label.
    static constexpr int kMostWidth = 84;

    BarItem(BarSection section, QWidget* parent = nullptr);

    const BarSection& section() const { return section_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setTheme(terminal::TerminalTheme theme);
    // The label in the current language.
    QString label() const;
    // The icon box inside the item.
    QRect boxRect() const;
    // The label's font: 10 pixels (9 where that fits it on one line, else it takes two lines),
    // weight 600 or 500.
    QFont labelFont() const;
    // The item's width: 60, or what its label needs at the smallest size, at most `kMostWidth`.
    int itemWidth() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    BarSection section_;
    bool selected_ = false;
    terminal::TerminalTheme theme_;
};

// The vertical bar of the desktop shell: 64 wide (wider where an item's label needs it) on the
// sunken chrome colour with a border on its end side; from the top the product mark, the sections,
// a gap, the settings item and the account button. It follows the identity (the bot section comes
// and goes with strategy access).
class ActivityBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 64;
    static constexpr int kMarkSize = 36;

    struct Options {
        auth::Identity* identity = nullptr;             // none: the process's
        const platform::AssetBundle* assets = nullptr;  // the mark's image; none: the process's
        // The account button below the settings item; none: the process's account button.
        std::function<QWidget*(std::function<void()> onSettings, QWidget* parent)> accountButton;
    };

    ActivityBar(int currentIndex, std::function<void(int)> onSelect,
                std::function<void()> onSettings, Options options, QWidget* parent = nullptr);
    ~ActivityBar() override;

    void setCurrentIndex(int index);
    int currentIndex() const { return currentIndex_; }
    // The section items, top to bottom, and the settings item.
    const std::vector<BarItem*>& items() const { return items_; }
    BarItem* settingsItem() const { return settings_; }
    QWidget* mark() const { return mark_; }
    QWidget* accountButton() const { return account_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuildSections();
    // As wide as its widest item needs, never below `kWidth`.
    void fitWidth();
    void refresh();
    terminal::TerminalTheme theme() const;

    Options options_;
    auth::Identity& identity_;
    int currentIndex_;
    std::function<void(int)> onSelect_;
    std::function<void()> onSettings_;
    std::vector<BarItem*> items_;
    BarItem* settings_ = nullptr;
    QWidget* mark_ = nullptr;
    QWidget* account_ = nullptr;
    QVBoxLayout* sectionsLayout_ = nullptr;
    bool access_ = false;
    core::ListenerList<>::Handle identityListener_;
};

// The frame of every signed-in page of the main window, inside one floor host: in a wide window
// the activity bar beside the current branch's page, in a compact one the phone shell. The
// window's width picks one on every resize, and crossing 840 keeps the floor's services: the
// phone shell is made when the window narrows below 840 and deleted when it widens again, while
// the desktop layout stays built throughout. Each branch's page is made the first time the branch
// is shown and kept while the shell lives.
class AppShell : public QWidget {
    Q_OBJECT

  public:
    using PageFactory = std::function<QWidget*(int branch, QWidget* parent)>;

    struct Options {
        FloorHostState::Services services;
        auth::Identity* identity = nullptr;  // none: the process's
        Appearance* appearance = nullptr;    // none: the process's
        TraderPrefs* prefs = nullptr;        // none: the process's
        // The branches' pages; none, or a page of none: the app's screens.
        PageFactory pages;
        ActivityBar::Options bar;
        // The push card after an alert; none: the process's.
        std::function<void(QWidget*, const terminal::FloorAlert&)> askForPush;
        // The bot of the bot page and the bot panel; none: the process's.
        strategy::StrategyController* strategy = nullptr;
        // Whether the phone layout animates; none: the desktop's.
        platform::AnimationSetting* animations = nullptr;
    };

    AppShell(Router& router, Options options, QWidget* parent = nullptr);
    ~AppShell() override;

    FloorHost* floorHost() const { return host_; }
    ActivityBar* bar() const { return bar_; }
    // The phone shell while the window is compact, else null.
    phone::PhoneShell* phoneShell() const { return phone_; }
    // The desktop layout (bar and branch page) or the phone shell, whichever is shown.
    QWidget* shownLayout() const;
    QWidget* desktop() const { return desktop_; }
    // The page of a branch, or null before it was first shown (the Bot page: while it is not
    // shown).
    QWidget* page(int branch) const;

    // Switches to the branch; the branch already shown goes back to its first page.
    void go(int branch);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onRoute();
    void disposeBotPageUnless(int branch);
    void pickLayout();
    QWidget* defaultPage(int branch, QWidget* parent);
    strategy::StrategyController& bots() const;

    Router& router_;
    Options options_;
    auth::Identity* identity_ = nullptr;
    FloorHost* host_ = nullptr;
    QStackedWidget* layouts_ = nullptr;
    QWidget* desktop_ = nullptr;
    ActivityBar* bar_ = nullptr;
    QStackedWidget* branches_ = nullptr;
    std::array<QPointer<QWidget>, 7> pages_;
    QPointer<phone::PhoneShell> phone_;
    std::optional<QString> symbol_;
    QPointer<QWidget> watchedWindow_;
    core::ListenerList<>::Handle routerListener_;
};

}  // namespace pm::app::shell
