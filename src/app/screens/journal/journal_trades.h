#pragma once

#include <QColor>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QTimeZone>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "api/generated/records.h"
#include "app/settings/terminal_theme.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pm::app::i18n {
class Fmt;
}
namespace pm::app::terminal {
class ContractCatalog;
class RowTag;
}  // namespace pm::app::terminal

namespace pm::app::screens::journal {

// The texts and colours of one line of the trades table: a trade, or one of its fills.
struct TradeCells {
    QString fills;  // the fill count; empty on a fill line or without fills
    QString closed;
    QString symbol;  // the symbol, or on a fill line "lot <opened>"
    QString side;
    QColor sideColour;
    QString qty;
    QString entry;
    QString exit;
    QString gross;
    QColor grossColour;
    QString fees;
    QString net;
    QColor netColour;
};

// The price decimals of the symbol: its tick size's when the catalog knows it, else 2.
int priceDecimalsOf(const terminal::ContractCatalog& catalog, const QString& symbol);
TradeCells tradeCells(const api::TradeWire& trade, int decimals, const QTimeZone& zone,
                      const terminal::TerminalTheme& theme, const i18n::Fmt& viewFmt);
TradeCells fillCells(const api::TradeFillWire& fill, int decimals, const QTimeZone& zone,
                     const terminal::TerminalTheme& theme, const i18n::Fmt& viewFmt);
// Whether the trade opens to show its fills.
bool hasFills(const api::TradeWire& trade);

struct TradesOptions {
    // "Why?" of a bot trade.
    std::function<void(const api::TradeWire&)> onWhy;
    // The zone the times are shown in; none: the device's.
    std::optional<QTimeZone> zone;
    // None: the app's catalog.
    const terminal::ContractCatalog* catalog = nullptr;
};

// "Why?": a compact text button, at least 32 high.
class WhyButton : public QPushButton {
    Q_OBJECT

  public:
    explicit WhyButton(QWidget* parent = nullptr);
    void retranslate();
};

// Two texts on one line, the left taking the free space, 12 apart; stacked (the right one at the
// end) when they do not fit.
class SplitLine : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kGap = 12;

    explicit SplitLine(QWidget* parent = nullptr);
    void set(const QString& left, const QString& right, const QFont& font, const QColor& leftColour,
             const QColor& rightColour);
    bool stacked() const { return stackedAt(width()); }
    bool stackedAt(int width) const;
    QLabel* left() const { return left_; }
    QLabel* right() const { return right_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();
    QLabel* left_;
    QLabel* right_;
};

class TradeLine;
class TradeBlock;

// The day's trades on the desktop: 11 columns, 1,064 wide, scrolling sideways with their header.
// Lines are keyed by trade and updated in place; the open fills are kept across refreshes.
class TradesTable : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::array<int, 11> kColumns{96, 96, 96, 100, 64, 92, 92, 104, 84, 104, 136};
    static constexpr int kWidth = 1064;
    static constexpr int kHeaderHeight = 30;
    static constexpr int kLineHeight = 34;
    static constexpr int kFillHeight = 28;
    static constexpr int kSide = 16;

    explicit TradesTable(TradesOptions options, QWidget* parent = nullptr);
    ~TradesTable() override;

    void setTrades(const std::vector<api::TradeWire>& trades);
    void toggle(std::int64_t id);
    const QSet<std::int64_t>& expanded() const { return expanded_; }
    QScrollArea* scroller() const { return scroll_; }
    TradeLine* line(std::int64_t id) const { return lines_.value(id); }
    // How many lines were made since the table was; a refresh of an unchanged day makes none.
    int linesMade() const { return linesMade_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();

    TradesOptions options_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QHash<std::int64_t, TradeLine*> lines_;
    std::vector<std::int64_t> order_;
    QSet<std::int64_t> expanded_;
    int linesMade_ = 0;
};

// The day's trades in the compact layout: one block per trade.
class TradesList : public QWidget {
    Q_OBJECT

  public:
    explicit TradesList(TradesOptions options, QWidget* parent = nullptr);
    ~TradesList() override;

    void setTrades(const std::vector<api::TradeWire>& trades);
    void toggle(std::int64_t id);
    const QSet<std::int64_t>& expanded() const { return expanded_; }
    TradeBlock* block(std::int64_t id) const { return blocks_.value(id); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TradesOptions options_;
    QVBoxLayout* column_ = nullptr;
    QHash<std::int64_t, TradeBlock*> blocks_;
    std::vector<std::int64_t> order_;
    QSet<std::int64_t> expanded_;
};

// One trade of the table and, when open, its fills.
class TradeLine : public QWidget {
    Q_OBJECT

  public:
    TradeLine(const TradesOptions& options, std::function<void(std::int64_t)> onToggle,
              QWidget* parent);
    // Returns whether anything changed.
    bool set(const api::TradeWire& trade, bool expanded);
    const api::TradeWire& trade() const { return trade_; }
    bool expanded() const { return expanded_; }
    QRect columnRect(int column, int line = 0) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refreshTexts();
    const TradesOptions& options_;
    std::function<void(std::int64_t)> onToggle_;
    api::TradeWire trade_;
    bool expanded_ = false;
    bool made_ = false;
    TradeCells cells_;
    std::vector<TradeCells> fills_;
    QWidget* symbol_ = nullptr;
    terminal::RowTag* liquidated_ = nullptr;
    terminal::RowTag* bot_ = nullptr;
    WhyButton* why_ = nullptr;
};

// One trade of the list.
class TradeBlock : public QWidget {
    Q_OBJECT

  public:
    TradeBlock(const TradesOptions& options, std::function<void(std::int64_t)> onToggle,
               QWidget* parent);
    bool set(const api::TradeWire& trade, bool expanded, bool first);
    const api::TradeWire& trade() const { return trade_; }
    const TradesOptions& options() const { return options_; }
    bool expanded() const { return expanded_; }
    // The first line's net amount and the width it is drawn in.
    QString netText() const;
    QRectF netRect() const;
    SplitLine* sizeLine() const { return size_; }
    const std::vector<SplitLine*>& fillLines() const { return fillLines_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void rebuild();
    const TradesOptions& options_;
    std::function<void(std::int64_t)> onToggle_;
    api::TradeWire trade_;
    bool expanded_ = false;
    bool first_ = true;
    bool made_ = false;
    QVBoxLayout* column_ = nullptr;
    QWidget* firstLine_ = nullptr;
    SplitLine* size_ = nullptr;
    QWidget* botLine_ = nullptr;
    QWidget* fillsLine_ = nullptr;
    std::vector<SplitLine*> fillLines_;
};

}  // namespace pm::app::screens::journal
