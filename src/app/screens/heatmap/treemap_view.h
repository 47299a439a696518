#pragma once

#include <QHash>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <QImage>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/screens/heatmap/heatmap_layout.h"
#include "app/terminal/ui/symbol_icon.h"

namespace pm::app::terminal {
class ContractCatalog;
}

namespace pm::app::screens {

// The heatmap's group boxes and tiles, painted from heatmapLayout. A box or tile that is in two
// layouts in a row (same key) slides to its new rectangle and fades to its new colour over
// 350 ms (ease-out cubic); dimming fades over 150 ms. Hover frames a tile in its ink; on the
// desktop a tooltip follows after 400 ms.
class TreemapView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMoveMs = 350;
    static constexpr int kDimMs = 150;
    static constexpr int kTooltipMs = 400;
    static constexpr int kLongPressMs = 500;

    struct Options {
        std::function<void(const QString& symbol)> onOpen;
        // A long press on a tile (compact only); none: no long press, and the tooltip instead.
        std::function<void(const HeatEntry& entry)> onFigures;
        // A secondary click on a tile, at the pointer.
        std::function<void(const QString& symbol, QPoint globalPos)> onMenu;
        // None: the app's catalog (names, icons, decimals).
        const terminal::ContractCatalog* catalog = nullptr;
    };

    explicit TreemapView(Options options, QWidget* parent = nullptr);
    ~TreemapView() override;

    void setEntries(std::vector<HeatEntry> entries, HeatPalette palette,
                    std::optional<int> highlight, bool compact);
    void setLongPress(std::function<void(const HeatEntry& entry)> onFigures);

    const std::vector<HeatEntry>& entries() const { return entries_; }
    const HeatmapLayout& layout() const { return layout_; }
    // The tile's rectangle in the current layout (where it is going), or none.
    std::optional<QRectF> tileRect(const QString& symbol) const;
    std::optional<QString> hoveredSymbol() const;
    // The tooltip of a tile as plain text (it is shown escaped).
    QString toolTipOf(const QString& symbol) const;
    bool animating() const;
    // Jumps every animation to its end.
    void finishAnimations();

    // Draws the layout at the current animation state; public for benchmarks.
    void paintInto(QPainter& painter);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct Motion {
        QRectF from, to;
        QColor fromFill, toFill;
        double fromOpacity = 1, toOpacity = 1;
    };
    void relayout();
    void restartAnimations(bool moved, bool dimmed);
    void motionOf(const QString& key, const QRectF& rect, const QColor& fill, double opacity,
                  QHash<QString, Motion>& next, bool* moved, bool* dimmed);
    QRectF shownRect(const Motion& motion) const;
    QColor shownFill(const Motion& motion) const;
    double shownOpacity(const Motion& motion) const;
    std::optional<QString> symbolAt(QPointF point) const;
    const HeatEntry* entryOf(const std::optional<QString>& symbol) const;
    void setHovered(std::optional<QString> symbol, QPoint globalPos);
    void showToolTip();
    const terminal::ContractCatalog& catalog() const;
    void paintGroup(QPainter& painter, const HeatGroupBox& group);
    void paintTile(QPainter& painter, const HeatTileBox& tile, bool hovered);
    void paintContent(QPainter& painter, const HeatTileBox& tile, const QRectF& rect);
    void paintRow(QPainter& painter, const HeatTileBox& tile, const QRectF& rect);
    void paintIcon(QPainter& painter, QPointF discTopLeft, double disc, double iconSize,
                   const QString& symbol);
    const QImage& discImage(int diameter, qreal dpr);

    Options options_;
    std::vector<HeatEntry> entries_;
    HeatPalette palette_;
    std::optional<int> highlight_;
    bool compact_ = false;
    HeatmapLayout layout_;
    QHash<QString, Motion> motions_;
    QVariantAnimation move_;
    QVariantAnimation dim_;
    std::optional<QString> hovered_;
    std::optional<QString> pressed_;
    bool longPressed_ = false;
    QPoint lastGlobal_;
    QTimer tipTimer_;
    QTimer longPressTimer_;
    std::optional<terminal::SymbolIconLook> iconLook_;
    QString iconTheme_;
    std::map<std::pair<int, qreal>, QImage> discs_;
};

// The tooltip of an entry: "{name} · {symbol}\nLast {last}   {change} today\nValue traded
// today {traded}" with the price at the contract's decimals.
QString heatTooltip(const HeatEntry& entry, int decimals);

}  // namespace pm::app::screens
