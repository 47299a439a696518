#pragma once

#include <QRectF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace pm::chart {

// The two bracket legs of a position or working order.
enum class BracketKind { stopLoss, takeProfit };
enum class OrderSideLabel { buy, sell };

QString toString(BracketKind kind);     // "BracketKind.takeProfit"
QString toString(OrderSideLabel side);  // "OrderSideLabel.buy"

// The messages the chart sends its host: trading actions the trader asked for on the chart,
// and settings that changed and should be saved. Immutable values. Doubles compare
// numerically (NaN never equals, 0.0 equals -0.0).

struct PositionReverse {
    QString symbol;
    friend bool operator==(const PositionReverse&, const PositionReverse&) = default;
};

struct PositionClose {
    QString symbol;
    friend bool operator==(const PositionClose&, const PositionClose&) = default;
};

struct LineDragged {
    QString id;  // "order:" and the order id
    double price = 0;
    friend bool operator==(const LineDragged&, const LineDragged&) = default;
};

struct QuickQtyTapped {
    QRectF anchor;  // the legend's quantity chip
    friend bool operator==(const QuickQtyTapped& a, const QuickQtyTapped& b) {
        return a.anchor.left() == b.anchor.left() && a.anchor.top() == b.anchor.top() &&
               a.anchor.right() == b.anchor.right() && a.anchor.bottom() == b.anchor.bottom();
    }
};

struct QuickMarket {
    OrderSideLabel side = OrderSideLabel::buy;
    static const QuickMarket buy;
    static const QuickMarket sell;
    friend bool operator==(const QuickMarket&, const QuickMarket&) = default;
};

struct OrderGhostCommitted {
    OrderSideLabel side = OrderSideLabel::buy;
    double price = 0;
    double tp = 0;
    double sl = 0;
    friend bool operator==(const OrderGhostCommitted&, const OrderGhostCommitted&) = default;
};

struct OrderClose {
    QString id;
    friend bool operator==(const OrderClose&, const OrderClose&) = default;
};

struct OrderBracketCleared {
    QString id;
    BracketKind kind = BracketKind::stopLoss;
    friend bool operator==(const OrderBracketCleared&, const OrderBracketCleared&) = default;
};

struct OrderBracketDragged {
    QString id;
    BracketKind kind = BracketKind::stopLoss;
    double price = 0;
    friend bool operator==(const OrderBracketDragged&, const OrderBracketDragged&) = default;
};

struct BracketCleared {
    BracketKind kind = BracketKind::stopLoss;
    static const BracketCleared stopLoss;
    static const BracketCleared takeProfit;
    friend bool operator==(const BracketCleared&, const BracketCleared&) = default;
};

struct BracketDragged {
    BracketKind kind = BracketKind::stopLoss;
    double price = 0;
    friend bool operator==(const BracketDragged&, const BracketDragged&) = default;
};

// Compares by identity: every request is its own, copies of it stay equal to it.
class IndicatorSettingsRequested {
  public:
    explicit IndicatorSettingsRequested(QString uid);
    const QString& uid() const { return uid_; }
    friend bool operator==(const IndicatorSettingsRequested& a,
                           const IndicatorSettingsRequested& b) {
        return a.instance_ == b.instance_;
    }

  private:
    QString uid_;
    std::uint64_t instance_;
};

// The two settings messages exist once each; all values of one are equal.
struct ChartStyleChanged {
    static const ChartStyleChanged instance;
    friend bool operator==(const ChartStyleChanged&, const ChartStyleChanged&) = default;
};

struct IndicatorsChanged {
    static const IndicatorsChanged instance;
    friend bool operator==(const IndicatorsChanged&, const IndicatorsChanged&) = default;
};

using ChartIntent = std::variant<PositionReverse, PositionClose, LineDragged, QuickQtyTapped,
                                 QuickMarket, OrderGhostCommitted, OrderClose, OrderBracketCleared,
                                 OrderBracketDragged, BracketCleared, BracketDragged,
                                 IndicatorSettingsRequested, ChartStyleChanged, IndicatorsChanged>;

// "BracketDragged(BracketKind.takeProfit, 101.5)", "OrderGhostCommitted(OrderSideLabel.sell,
// 100.0, tp=90.0, sl=105.0)"; the three without a text form of their own print as
// "Instance of 'ChartStyleChanged'".
QString toString(const ChartIntent& intent);

// Agrees with ==: the same class and equal fields (std::variant's == compares the classes
// first).
std::size_t hashOf(const ChartIntent& intent);

}  // namespace pm::chart

template <>
struct std::hash<pm::chart::ChartIntent> {
    std::size_t operator()(const pm::chart::ChartIntent& intent) const noexcept {
        return pm::chart::hashOf(intent);
    }
};
