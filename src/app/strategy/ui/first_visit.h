#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "api/generated/records.h"
#include "core/observable.h"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace pm::app::strategy {

class BotCaption;
class RuleText;
class StrategyController;

// The rule keys a starter's card lists, in no particular order: what it trades, how it ranks,
// how many it holds, when it rebalances, when it enters and when it stops.
bool isTemplateCardRule(const QString& key);

// One starter: its name, its main rules as sentences, its sample backtest ("No backtest
// today." without one) and Use this.
class TemplateCard : public QWidget {
    Q_OBJECT

  public:
    TemplateCard(api::StrategyTemplateWire strategyTemplate, std::function<void()> onUse,
                 QWidget* parent = nullptr);

    const api::StrategyTemplateWire& strategyTemplate() const { return template_; }
    // The rules listed, in the template's order.
    const std::vector<api::StrategyRuleWire>& listedRules() const { return listed_; }
    QLabel* nameLabel() const { return name_; }
    // "No backtest today."; null when the template has a backtest.
    QLabel* noBacktestLabel() const { return noBacktest_; }
    QPushButton* useButton() const { return use_; }

  private:
    void refreshLook();

    api::StrategyTemplateWire template_;
    std::function<void()> onUse_;
    std::vector<api::StrategyRuleWire> listed_;
    std::vector<RuleText*> sentences_;
    QLabel* name_;
    QLabel* noBacktest_ = nullptr;
    QPushButton* use_;
};

// A way to start: an icon, a title and a line of detail on a rounded surface; a tap anywhere on
// it calls onTap. The highlighted card has an accent border and icon.
class ActionCard : public QAbstractButton {
    Q_OBJECT

  public:
    struct Options {
        char16_t icon = 0;
        std::function<QString()> title;
        std::function<QString()> detail;
        std::function<void()> onTap;
        bool highlighted = false;
    };

    explicit ActionCard(Options options, QWidget* parent = nullptr);

    bool highlighted() const { return options_.highlighted; }
    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refreshLook();

    Options options_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* detail_;
};

struct FirstVisitOptions {
    // The phone's form: the ways to start above the starters, a smaller title.
    bool compact = false;
    // After Build with AI switched to composing.
    std::function<void()> onChat;
    // After Write it yourself switched to composing.
    std::function<void()> onWrite;
};

// What a trader without a bot sees: the server's starters and the two other ways to start, each
// switching the controller into composing. Follows the controller.
class FirstVisit : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxContentWidth = 1200;

    FirstVisit(StrategyController& controller, FirstVisitOptions options,
               QWidget* parent = nullptr);
    explicit FirstVisit(StrategyController& controller, QWidget* parent = nullptr)
        : FirstVisit(controller, FirstVisitOptions{}, parent) {}

    void refresh();
    // The phone's bottom safe-area inset; the compact list ends 24 below it.
    void setBottomInset(int inset);

    bool compact() const { return options_.compact; }
    QLabel* titleLabel() const { return title_; }
    BotCaption* startersCaption() const { return caption_; }
    // Shown while the starters load.
    QProgressBar* loadingBar() const { return loadingBar_; }
    // "The starters could not be loaded." with Retry.
    QWidget* failureRow() const { return failureRow_; }
    QPushButton* retryButton() const { return retry_; }
    // The starters' cards in the server's order.
    const std::vector<TemplateCard*>& cards() const { return cards_; }
    ActionCard* buildWithAiCard() const { return buildWithAi_; }
    ActionCard* writeOwnCard() const { return writeOwn_; }

  private:
    void refreshLook();
    void refreshStarters();
    void writeOwn();
    QCoro::Task<void> buildWithAi();

    StrategyController& controller_;
    FirstVisitOptions options_;
    QLabel* title_;
    QLabel* subtitle_;
    BotCaption* caption_;
    QBoxLayout* starters_;
    QVBoxLayout* compactColumn_ = nullptr;
    QProgressBar* loadingBar_;
    QWidget* failureRow_;
    QLabel* failureText_;
    QPushButton* retry_;
    std::vector<TemplateCard*> cards_;
    // The templates the cards were made from, to leave them alone while they stay the same.
    std::vector<api::StrategyTemplateWire> shown_;
    ActionCard* buildWithAi_;
    ActionCard* writeOwn_;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::strategy
