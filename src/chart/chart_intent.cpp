/*
 * Defines the shared constant messages and gives a chart intent its text and its hash. Both
 * conversions hand the variant to std::visit with a function object that has one overload per
 * message type, so a new message type won't compile until TextOf and HashOf both handle it. TextOf
 * builds its result through small formatting helpers, while HashOf feeds fields into a Hasher
 * owned by hashOf. The fields hashed must stay in step with the == operators in the header, or
 * equal messages could hash apart.
 */
#include "chart/chart_intent.h"

#include <QHash>
#include <QStringList>
#include <functional>

#include "core/number_text.h"

namespace pm::chart {

// The initializers here are constant expressions, so these objects are ready before any dynamic
// initializer in the program runs.
const QuickMarket QuickMarket::buy{OrderSideLabel::buy};
const QuickMarket QuickMarket::sell{OrderSideLabel::sell};
const BracketCleared BracketCleared::stopLoss{BracketKind::stopLoss};
const BracketCleared BracketCleared::takeProfit{BracketKind::takeProfit};
const ChartStyleChanged ChartStyleChanged::instance{};
const IndicatorsChanged IndicatorsChanged::instance{};

namespace {

// Counts up before returning, so the first request gets 1. The counter has no lock, so requests
// may be created on one thread only.
std::uint64_t nextInstance() {
    static std::uint64_t counter = 0;  // UI thread only
    return ++counter;
}

QString number(double value) {
    return core::doubleToShortestQString(value);
}

// Prints edges, not a size: a rectangle at 10, 20 that is 30 wide and 5 high shows 10, 20, 40 and
// 25.
QString rectText(const QRectF& r) {
    return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)")
        .arg(number(r.left()), number(r.top()), number(r.right()), number(r.bottom()));
}

// Fields are joined as they are, without quoting, so an id that contains a comma can't be told
// from two fields.
QString call(const char* name, const QStringList& fields) {
    return QString::fromLatin1(name) + QLatin1Char('(') + fields.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

QString instanceOf(const char* name) {
    return QStringLiteral("Instance of '") + QString::fromLatin1(name) + QLatin1Char('\'');
}

struct TextOf {
    QString operator()(const PositionReverse& i) const {
        return call("PositionReverse", {i.symbol});
    }
    QString operator()(const PositionClose& i) const { return call("PositionClose", {i.symbol}); }
    QString operator()(const LineDragged& i) const {
        return call("LineDragged", {i.id, number(i.price)});
    }
    QString operator()(const QuickQtyTapped& i) const {
        return call("QuickQtyTapped", {rectText(i.anchor)});
    }
    QString operator()(const QuickMarket& i) const {
        return call("QuickMarket", {toString(i.side)});
    }
    QString operator()(const OrderGhostCommitted& i) const {
        return call("OrderGhostCommitted",
                    {toString(i.side), number(i.price), QStringLiteral("tp=") + number(i.tp),
                     QStringLiteral("sl=") + number(i.sl)});
    }
    QString operator()(const OrderClose& i) const { return call("OrderClose", {i.id}); }
    QString operator()(const OrderBracketCleared& i) const {
        return call("OrderBracketCleared", {i.id, toString(i.kind)});
    }
    QString operator()(const OrderBracketDragged& i) const {
        return call("OrderBracketDragged", {i.id, toString(i.kind), number(i.price)});
    }
    QString operator()(const BracketCleared& i) const {
        return call("BracketCleared", {toString(i.kind)});
    }
    QString operator()(const BracketDragged& i) const {
        return call("BracketDragged", {toString(i.kind), number(i.price)});
    }
    // The uid is left out, so two unequal requests print the same text.
    QString operator()(const IndicatorSettingsRequested&) const {
        return instanceOf("IndicatorSettingsRequested");
    }
    QString operator()(const ChartStyleChanged&) const { return instanceOf("ChartStyleChanged"); }
    QString operator()(const IndicatorsChanged&) const { return instanceOf("IndicatorsChanged"); }
};

// 0.0 and -0.0 are equal, so they must hash alike.
std::size_t hashDouble(double value) {
    // NaN fails the comparison and is hashed as it is, which does no harm because NaN equals
    // nothing.
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

struct Hasher {
    std::size_t seed;
    void mix(std::size_t value) {
        // The shifted seed makes the order of fields count, so swapping tp and sl normally changes
        // the hash. The constant moves the seed even when seed and value are both 0.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    void operator()(const QString& text) { mix(qHash(text)); }
    void operator()(double value) { mix(hashDouble(value)); }
    // The offsets keep the enums apart: kinds mix in 1 or 2, sides 11 or 12.
    void operator()(BracketKind kind) { mix(static_cast<std::size_t>(kind) + 1); }
    void operator()(OrderSideLabel side) { mix(static_cast<std::size_t>(side) + 11); }
};

struct HashOf {
    Hasher& h;
    void operator()(const PositionReverse& i) const { h(i.symbol); }
    void operator()(const PositionClose& i) const { h(i.symbol); }
    void operator()(const LineDragged& i) const {
        h(i.id);
        h(i.price);
    }
    // Uses the same four computed edges that == compares, not QRectF's stored width and height,
    // which could differ by rounding while the edges match.
    void operator()(const QuickQtyTapped& i) const {
        h(i.anchor.left());
        h(i.anchor.top());
        h(i.anchor.right());
        h(i.anchor.bottom());
    }
    void operator()(const QuickMarket& i) const { h(i.side); }
    void operator()(const OrderGhostCommitted& i) const {
        h(i.side);
        h(i.price);
        h(i.tp);
        h(i.sl);
    }
    void operator()(const OrderClose& i) const { h(i.id); }
    void operator()(const OrderBracketCleared& i) const {
        h(i.id);
        h(i.kind);
    }
    void operator()(const OrderBracketDragged& i) const {
        h(i.id);
        h(i.kind);
        h(i.price);
    }
    void operator()(const BracketCleared& i) const { h(i.kind); }
    void operator()(const BracketDragged& i) const {
        h(i.kind);
        h(i.price);
    }
    // Equality goes by instance, but hashing the uid still agrees with it: copies share both.
    // Separate requests for one uid merely collide.
    void operator()(const IndicatorSettingsRequested& i) const { h(i.uid()); }
    // All values are equal, so the seed taken from the variant index is the whole hash.
    void operator()(const ChartStyleChanged&) const {}
    void operator()(const IndicatorsChanged&) const {}
};

}  // namespace

QString toString(BracketKind kind) {
    return kind == BracketKind::stopLoss ? QStringLiteral("BracketKind.stopLoss")
                                         : QStringLiteral("BracketKind.takeProfit");
}

QString toString(OrderSideLabel side) {
    return side == OrderSideLabel::buy ? QStringLiteral("OrderSideLabel.buy")
                                       : QStringLiteral("OrderSideLabel.sell");
}

// The number is drawn only here and copying carries it along, so two requests built for the same
// uid differ while a copy equals its source.
IndicatorSettingsRequested::IndicatorSettingsRequested(QString uid)
    : uid_(std::move(uid)), instance_(nextInstance()) {}

QString toString(const ChartIntent& intent) {
    return std::visit(TextOf{}, intent);
}

std::size_t hashOf(const ChartIntent& intent) {
    // Starting from the index separates types with the same fields: PositionReverse starts at 0
    // and PositionClose at 0x51ed27, even for one symbol.
    Hasher hasher{intent.index() * 0x51ed27ULL};
    std::visit(HashOf{hasher}, intent);
    return hasher.seed;
}

}  // namespace pm::chart
