#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/strategy/ui/bot_views.h"
#include "app/terminal/ui/wrapped_label.h"
#include "core/clock.h"
#include "core/observable.h"

class QMenu;
class QVBoxLayout;

// What the running bot is doing and why, over the process's bot: when the server last checked it
// and what comes next, the version that trades, the last rebalance's picks and card, and the
// rebalance-now button and menu. Each view listens to the controller while it lives and redraws
// from it; none keeps state of its own, and none calls the server except through the controller.
namespace pm::app::strategy {

class StrategyController;

// Phrases in one line that breaks only between them, each but the last followed by " ·". Read
// aloud as one text, the phrases joined with the separator.
class BotPhrases : public terminal::WrappedLabel {
    Q_OBJECT

  public:
    // None: the soft text colour at 11.
    explicit BotPhrases(QStringList phrases = {},
                        std::optional<terminal::TextStyle> style = std::nullopt,
                        QWidget* parent = nullptr);

    const QStringList& phrases() const { return phrases_; }
    void setPhrases(const QStringList& phrases);

    // Asks for the width of all its phrases on one line (beside other items of a flow), still
    // wrapping between them where it is given less.
    void setOneLineHint(bool oneLine);
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();

    QStringList phrases_;
    std::optional<terminal::TextStyle> style_;
    bool oneLineHint_ = false;
};

// "Checked 3 min ago · next check in 12 min · next rebalance 14:00", redrawn every 15 seconds
// for the relative times and whenever the controller changes.
class BotHeartbeat : public BotPhrases {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kRedrawInterval{15};

    explicit BotHeartbeat(StrategyController& controller,
                          std::optional<terminal::TextStyle> style = std::nullopt,
                          QWidget* parent = nullptr);
    explicit BotHeartbeat(StrategyController& controller, QWidget* parent)
        : BotHeartbeat(controller, std::nullopt, parent) {}

    bool redrawing() const { return redraw_.isActive(); }

  private:
    void redraw();

    StrategyController& controller_;
    core::ListenerList<>::Handle listener_;
    core::Timer redraw_;
};

// "v5", or "v4 trading · v5 from 14:00" with the waiting version in the warning colour and a
// tooltip that tells what waiting means. Empty without a saved version.
class BotVersionLabel : public terminal::WrappedLabel {
    Q_OBJECT

  public:
    // None: the number style at 11 in the soft text colour.
    explicit BotVersionLabel(StrategyController& controller,
                             std::optional<terminal::TextStyle> style = std::nullopt,
                             QWidget* parent = nullptr);
    explicit BotVersionLabel(StrategyController& controller, QWidget* parent)
        : BotVersionLabel(controller, std::nullopt, parent) {}

    const QStringList& parts() const { return parts_; }

  private:
    void refresh();

    StrategyController& controller_;
    std::optional<terminal::TextStyle> style_;
    QStringList parts_;
    core::ListenerList<>::Handle listener_;
};

// The last rebalance's picks, one row each: a dot in the pick's state colour, the symbol and why
// it stands as it does; the rule expressions behind the reasons are the sentence's tooltip. A
// click on a row opens its contract through `onSymbol`.
class BotPickList : public QWidget {
    Q_OBJECT

  public:
    BotPickList(StrategyController& controller, std::function<void(const QString&)> onSymbol,
                QWidget* parent = nullptr);
    ~BotPickList() override;

    // "Nothing picked at the last rebalance."; hidden while there are picks.
    QLabel* emptyText() const { return empty_; }
    // The shown rows ("bot-pick-<i>"), in the order of the picks.
    std::size_t rowCount() const { return shown_; }
    QWidget* rowView(std::size_t index) const;
    QString rowSentence(std::size_t index) const;

  private:
    void refresh();

    StrategyController& controller_;
    std::function<void(const QString&)> onSymbol_;
    QVBoxLayout* column_;
    QLabel* empty_;
    std::vector<QWidget*> rows_;
    std::size_t shown_ = 0;
    core::ListenerList<>::Handle listener_;
};

// The newest rebalance of today: when it ran (and whether by hand), what it did, and which
// contracts wait or were skipped and why. Hidden while today has no rebalance.
class LastRebalanceCard : public BotCard {
    Q_OBJECT

  public:
    explicit LastRebalanceCard(StrategyController& controller, QWidget* parent = nullptr);

    BotCaption* caption() const { return caption_; }
    QLabel* sentence() const { return sentence_; }
    // The waiting, then the skipped lines that are shown.
    std::vector<QLabel*> lines() const;

  private:
    void refresh();

    StrategyController& controller_;
    BotCaption* caption_;
    QLabel* sentence_;
    QVBoxLayout* lines_;
    std::vector<QLabel*> lineViews_;
    std::size_t shownLines_ = 0;
    core::ListenerList<>::Handle listener_;
};

// "Rebalance now" ("Apply v5 now" while v5 waits), outlined, with its icon; asks before it
// rebalances, and is disabled while the bot is busy.
class RebalanceNowButton : public QPushButton {
    Q_OBJECT

  public:
    explicit RebalanceNowButton(StrategyController& controller, QWidget* parent = nullptr);

  private:
    void refresh();

    StrategyController& controller_;
    core::ListenerList<>::Handle listener_;
};

// The "More actions" menu of a running bot, whose one item rebalances now (after asking). Shown
// only while the bot runs and the feature is open; disabled while the bot is busy.
class BotMoreMenu : public QToolButton {
    Q_OBJECT

  public:
    static constexpr int kItemHeight = 48;

    explicit BotMoreMenu(StrategyController& controller, QWidget* parent = nullptr);

    QMenu* actions() const { return menu_; }
    // The menu's row, 48 high.
    QWidget* rebalanceItem() const { return item_; }

  private:
    void refresh();

    StrategyController& controller_;
    QMenu* menu_;
    QWidget* item_;
    QLabel* itemLabel_;
    core::ListenerList<>::Handle listener_;
};

}  // namespace pm::app::strategy
