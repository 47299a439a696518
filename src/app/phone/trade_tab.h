#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/phone/phone_shell.h"
#include "chart/chart_intent.h"
#include "core/stream.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pm::chart {
class ChartGestures;
}
namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::phone {

class PhoneHeader;
class TradeActions;

// The Trade tab's views, in the order of the bar's buttons and of the view stack.
enum class TradeView { chart, book, quote, chat };
inline constexpr std::array<TradeView, 4> kTradeViews{TradeView::chart, TradeView::book,
                                                      TradeView::quote, TradeView::chat};
// "chart", "book", "quote", "chat".
QString tradeViewName(TradeView view);
// The view's Lucide code point and its label in the current language.
struct TradeViewLook {
    char16_t icon = 0;
    QString label;
};
TradeViewLook tradeViewLook(TradeView view);

// One button of the view bar ("trade-view-<name>"): a 20-point glyph, 44 wide; the current one
// in the chrome text colour over a 2-pixel accent underline, the others in the soft colour.
class ViewTab : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kWidth = 44;
    static constexpr int kIconSize = 20;
    static constexpr int kUnderline = 2;

    ViewTab(TradeView view, QWidget* parent);
    TradeView view() const { return view_; }
    void refresh();
    QSize sizeHint() const override { return {kWidth, 44}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

  private:
    TradeView view_;
};

// The 45-high bar over the views: the chart's controls (scrolling sideways) or the view's label,
// a divider, then the four view buttons.
class TradeBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 45;

    TradeBar(terminal::SymbolDesk& desk, std::function<void(TradeView)> onChoose, QWidget* parent);

    void setView(TradeView view);
    TradeView view() const { return view_; }
    ViewTab* button(TradeView view) const { return buttons_[static_cast<std::size_t>(view)]; }
    QLabel* label() const { return label_; }
    QWidget* controls() const { return controls_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();

    terminal::SymbolDesk& desk_;
    TradeView view_ = TradeView::chart;
    QScrollArea* controlsArea_ = nullptr;
    QWidget* controls_ = nullptr;
    QLabel* label_ = nullptr;
    std::array<ViewTab*, 4> buttons_{};
};

// "chart-full-screen": a 44 x 44 area holding a 32-pixel raised circle with the enter or exit
// glyph.
class FullScreenButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kArea = 44;
    static constexpr int kCircle = 32;
    static constexpr int kIconSize = 16;
    static constexpr char16_t kEnter = 57619;
    static constexpr char16_t kExit = 57627;

    explicit FullScreenButton(QWidget* parent);
    void setOn(bool on);
    bool on() const { return on_; }
    QSize sizeHint() const override { return {kArea, kArea}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retitle();
    bool on_ = false;
};

// The interactive chart of the desk filling the view, with the live chip over the full-screen
// button at its bottom end corner, inside the plot (clear of both axes).
class ChartView : public QWidget {
    Q_OBJECT

  public:
    ChartView(terminal::SymbolDesk& desk, std::function<void(bool)> onFullScreen, QWidget* parent);

    chart::ChartGestures* gestures() const { return gestures_; }
    FullScreenButton* fullScreenButton() const { return button_; }
    QWidget* liveChip() const { return live_; }
    void setFullScreen(bool on);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();

    terminal::SymbolDesk& desk_;
    chart::ChartGestures* gestures_ = nullptr;
    QWidget* live_ = nullptr;
    FullScreenButton* button_ = nullptr;
};

// The phone's trading screen on the floor's desk: the header and view bar (hidden in full
// screen), one of four views built on first use and kept, and the buy/sell strip (an empty strip
// of the bottom inset under the chat). A new chat request shows the chat and ends full screen;
// a back key ends full screen and never leaves the tab.
class TradeTab : public PhoneTabPage {
    Q_OBJECT

  public:
    explicit TradeTab(QWidget* parent = nullptr);
    ~TradeTab() override;

    void refresh(const PhoneFloor& floor, const PhoneRequests& requests) override;
    bool goBack() override;

    TradeView view() const { return view_; }
    bool fullScreen() const { return fullScreen_; }
    bool built(TradeView view) const { return views_[static_cast<std::size_t>(view)] != nullptr; }
    // The view's widget once built, else null.
    QWidget* viewWidget(TradeView view) const { return views_[static_cast<std::size_t>(view)]; }
    void choose(TradeView view);
    void setFullScreen(bool on);

    PhoneHeader* header() const { return header_; }
    TradeBar* bar() const { return bar_; }
    TradeActions* actions() const { return actions_; }
    QWidget* chatStrip() const { return chatStrip_; }
    ChartView* chartView() const;

  private:
    void build(const PhoneFloor& floor);
    QWidget* makeView(TradeView view);
    void takeChatRequest(const PhoneRequests& requests);
    void onIntent(const chart::ChartIntent& intent);
    void openSymbol(const QString& symbol);
    void relayout();

    // The floor host's, which outlives the shell and its tabs.
    terminal::SymbolDesk* desk_ = nullptr;
    terminal::AccountFeed* feed_ = nullptr;
    terminal::SymbolDesk* tradeDesk_ = nullptr;
    chat::ChatController* chat_ = nullptr;
    TradeView view_ = TradeView::chart;
    bool fullScreen_ = false;
    std::optional<std::uint64_t> seenChat_;
    bool endFullScreenPending_ = false;
    QVBoxLayout* column_ = nullptr;
    PhoneHeader* header_ = nullptr;
    TradeBar* bar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::array<QWidget*, 4> views_{};
    std::array<QWidget*, 4> placeholders_{};
    TradeActions* actions_ = nullptr;
    QWidget* chatStrip_ = nullptr;
    core::StreamSubscription intents_;
};

}  // namespace pm::app::phone
