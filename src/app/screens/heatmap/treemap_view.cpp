#include "app/screens/heatmap/treemap_view.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"

#include "core/drawn_text.h"

namespace pm::app::screens {

namespace treemap_view {

constexpr double kFrameWidth = 1.5;
constexpr double kDimmedOpacity = 0.25;
constexpr double kHeaderInset = 8;
// A group label is set no smaller than this to fit its strip whole.
constexpr int kLeastHeaderSize = 9;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()),
            mix(a.height(), b.height())};
}

}  // namespace treemap_view

QString heatTooltip(const HeatEntry& entry, int decimals) {
    const auto& fmt = i18n::Fmt::current();
    return i18n::t().heatmap.tooltip({.change = signedPercent(entry.change),
                                      .last = fmt.number(entry.tile.last, decimals),
                                      .name = entry.contract.name,
                                      .symbol = fmt.ltr(entry.contract.symbol),
                                      .traded = fmt.zld(entry.tile.turnover, {.decimals = 0})});
}

TreemapView::TreemapView(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("heatmap-treemap"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    move_.setDuration(kMoveMs);
    move_.setEasingCurve(QEasingCurve::OutCubic);
    move_.setStartValue(0.0);
    move_.setEndValue(1.0);
    dim_.setDuration(kDimMs);
    dim_.setStartValue(0.0);
    dim_.setEndValue(1.0);
    connect(&move_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&dim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(kTooltipMs);
    connect(&tipTimer_, &QTimer::timeout, this, [this] { showToolTip(); });
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(kLongPressMs);
    connect(&longPressTimer_, &QTimer::timeout, this, [this] {
        const HeatEntry* entry = entryOf(pressed_);
        if (entry != nullptr && options_.onFigures) {
            longPressed_ = true;
            options_.onFigures(*entry);
        }
    });
}

TreemapView::~TreemapView() = default;

const terminal::ContractCatalog& TreemapView::catalog() const {
    return options_.catalog != nullptr ? *options_.catalog : terminal::ContractCatalog::instance();
}

void TreemapView::setEntries(std::vector<HeatEntry> entries, HeatPalette palette,
                             std::optional<int> highlight, bool compact) {
    entries_ = std::move(entries);
    palette_ = palette;
    highlight_ = highlight;
    compact_ = compact;
    relayout();
}

void TreemapView::setLongPress(std::function<void(const HeatEntry& entry)> onFigures) {
    options_.onFigures = std::move(onFigures);
    if (!options_.onFigures) {
        longPressTimer_.stop();  // a press under way keeps its long press through a refresh
    }
}

void TreemapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TreemapView::motionOf(const QString& key, const QRectF& rect, const QColor& fill,
                           double opacity, QHash<QString, Motion>& next, bool* moved,
                           bool* dimmed) {
    Motion motion{.from = rect,
                  .to = rect,
                  .fromFill = fill,
                  .toFill = fill,
                  .fromOpacity = opacity,
                  .toOpacity = opacity};
    const auto old = motions_.constFind(key);
    if (old != motions_.cend()) {
        // From wherever it is shown now, so a layout during a slide turns smoothly.
        motion.from = shownRect(*old);
        motion.fromFill = shownFill(*old);
        motion.fromOpacity = shownOpacity(*old);
        *moved = *moved || motion.from != rect || motion.fromFill != fill;
        *dimmed = *dimmed || motion.fromOpacity != opacity;
    }
    next.insert(key, motion);
}

void TreemapView::relayout() {
    layout_ = heatmapLayout({.entries = entries_,
                             .palette = palette_,
                             .size = QSizeF(size()),
                             .highlight = highlight_,
                             .compact = compact_,
                             .categoryName =
                                 [this](const std::optional<QString>& code) {
                                     return code ? catalog().categoryName(*code) : std::nullopt;
                                 },
                             .font = font()});
    QHash<QString, Motion> next;
    bool moved = false;
    bool dimmed = false;
    for (const auto& group : layout_.groups) {
        motionOf(group.key, group.rect, group.fill, 1.0, next, &moved, &dimmed);
    }
    for (const auto& tile : layout_.tiles) {
        motionOf(tile.key, tile.rect, tile.fill, tile.dimmed ? treemap_view::kDimmedOpacity : 1.0,
                 next, &moved, &dimmed);
    }
    motions_ = std::move(next);
    restartAnimations(moved, dimmed);
    // Hover and press follow their symbol across layouts: a poll during a press keeps the tap.
    if (entryOf(hovered_) == nullptr) {
        hovered_.reset();
    }
    update();
}

void TreemapView::restartAnimations(bool moved, bool dimmed) {
    move_.stop();
    dim_.stop();
    if (moved) {
        move_.start();
    }
    if (dimmed) {
        dim_.start();
    }
}

bool TreemapView::animating() const {
    return move_.state() == QAbstractAnimation::Running ||
           dim_.state() == QAbstractAnimation::Running;
}

void TreemapView::finishAnimations() {
    move_.stop();
    dim_.stop();
    for (auto& motion : motions_) {
        motion.from = motion.to;
        motion.fromFill = motion.toFill;
        motion.fromOpacity = motion.toOpacity;
    }
    update();
}

QRectF TreemapView::shownRect(const Motion& motion) const {
    if (move_.state() != QAbstractAnimation::Running) {
        return motion.to;
    }
    return treemap_view::lerpRect(motion.from, motion.to, move_.currentValue().toDouble());
}

QColor TreemapView::shownFill(const Motion& motion) const {
    if (move_.state() != QAbstractAnimation::Running) {
        return motion.toFill;
    }
    return blendColor(motion.fromFill, motion.toFill, move_.currentValue().toDouble());
}

double TreemapView::shownOpacity(const Motion& motion) const {
    if (dim_.state() != QAbstractAnimation::Running) {
        return motion.toOpacity;
    }
    const double t = dim_.currentValue().toDouble();
    return motion.fromOpacity + (motion.toOpacity - motion.fromOpacity) * t;
}

std::optional<QRectF> TreemapView::tileRect(const QString& symbol) const {
    for (const auto& tile : layout_.tiles) {
        if (entries_[static_cast<std::size_t>(tile.entry)].contract.symbol == symbol) {
            return tile.rect;
        }
    }
    return std::nullopt;
}

std::optional<QString> TreemapView::hoveredSymbol() const {
    return hovered_;
}

const HeatEntry* TreemapView::entryOf(const std::optional<QString>& symbol) const {
    if (!symbol) {
        return nullptr;
    }
    for (const auto& tile : layout_.tiles) {
        const HeatEntry& entry = entries_[static_cast<std::size_t>(tile.entry)];
        if (entry.contract.symbol == *symbol) {
            return &entry;
        }
    }
    return nullptr;
}

QString TreemapView::toolTipOf(const QString& symbol) const {
    for (const auto& entry : entries_) {
        if (entry.contract.symbol == symbol) {
            return heatTooltip(entry, catalog().decimalsOf(symbol));
        }
    }
    return {};
}

std::optional<QString> TreemapView::symbolAt(QPointF point) const {
    for (const auto& tile : layout_.tiles) {
        if (tile.rect.contains(point)) {
            return entries_[static_cast<std::size_t>(tile.entry)].contract.symbol;
        }
    }
    return std::nullopt;
}

void TreemapView::setHovered(std::optional<QString> symbol, QPoint globalPos) {
    lastGlobal_ = globalPos;
    if (symbol == hovered_) {
        return;
    }
    hovered_ = std::move(symbol);
    setCursor(hovered_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QToolTip::hideText();
    tipTimer_.stop();
    if (hovered_ && !options_.onFigures) {
        tipTimer_.start();
    }
    update();
}

void TreemapView::showToolTip() {
    const auto symbol = hoveredSymbol();
    if (!symbol || options_.onFigures) {
        return;
    }
    // QToolTip reads markup: the contract's name is outside text, so the whole tip is escaped
    // and its line breaks made explicit.
    QString tip = toolTipOf(*symbol).toHtmlEscaped();
    tip.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QToolTip::showText(lastGlobal_, QStringLiteral("<qt>") + tip + QStringLiteral("</qt>"), this);
}

void TreemapView::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<QString> symbol = symbolAt(event->position());
    if (pressed_ && symbol != pressed_) {
        longPressTimer_.stop();  // a press that moves off its tile is no long press
    }
    setHovered(symbol, event->globalPosition().toPoint());
}

void TreemapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = symbolAt(event->position());
    longPressed_ = false;
    if (pressed_ && options_.onFigures) {
        longPressTimer_.start();
    }
}

void TreemapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    longPressTimer_.stop();
    const std::optional<QString> pressed = std::exchange(pressed_, std::nullopt);
    if (longPressed_ || !pressed || symbolAt(event->position()) != pressed) {
        return;
    }
    if (options_.onOpen) {
        options_.onOpen(*pressed);
    }
}

void TreemapView::contextMenuEvent(QContextMenuEvent* event) {
    const std::optional<QString> symbol = symbolAt(event->pos());
    if (!symbol || !options_.onMenu) {
        return;
    }
    tipTimer_.stop();
    QToolTip::hideText();
    options_.onMenu(*symbol, event->globalPos());
}

void TreemapView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(std::nullopt, lastGlobal_);
}

void TreemapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintInto(painter);
    // A layout probe hears of each tile that shows its icon without its symbol.
    if (core::DrawnTextSink* sink = core::drawnTextSink()) {
        std::vector<core::DrawnText> leftOut;
        for (const auto& tile : layout_.tiles) {
            if (!tile.content.empty && !tile.content.symbol) {
                leftOut.push_back(
                    {.text = entries_[static_cast<std::size_t>(tile.entry)].contract.symbol,
                     .box = tile.rect,
                     .leftOut = true});
            }
        }
        sink->drawn(this, leftOut);
    }
}

void TreemapView::paintInto(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& group : layout_.groups) {
        paintGroup(painter, group);
    }
    for (const auto& tile : layout_.tiles) {
        paintTile(painter, tile,
                  hovered_ &&
                      entries_[static_cast<std::size_t>(tile.entry)].contract.symbol == *hovered_);
    }
}

void TreemapView::paintGroup(QPainter& painter, const HeatGroupBox& group) {
    const auto motion = motions_.constFind(group.key);
    const QRectF rect = motion != motions_.cend() ? shownRect(*motion) : group.rect;
    painter.fillRect(rect, motion != motions_.cend() ? shownFill(*motion) : group.fill);
    if (group.header <= 0) {
        return;
    }
    using treemap_view::kHeaderInset;
    const QRectF strip(rect.left() + kHeaderInset, rect.top(), rect.width() - 2 * kHeaderInset,
                       group.header);
    QFont changeFont = heatFigureFont(font(), 11);
    const QFontMetricsF changeMetrics(changeFont);
    const double changeWidth = changeMetrics.horizontalAdvance(group.changeText);
    // A strip too short for the whole label beside the change sets the label smaller, then
    // leaves the change out, before the label is cut.
    QFont labelFont = font();
    labelFont.setWeight(QFont::DemiBold);
    const auto labelWidthAt = [&](int size) {
        labelFont.setPixelSize(size);
        labelFont = terminal::heldFont(labelFont);
        return QFontMetricsF(labelFont).horizontalAdvance(group.label);
    };
    const double withChange = std::max(0.0, strip.width() - changeWidth - kHeaderInset);
    bool showChange = true;
    int size = 12;
    while (size > treemap_view::kLeastHeaderSize && labelWidthAt(size) > withChange) {
        --size;
    }
    if (labelWidthAt(size) > withChange) {
        showChange = false;
        size = 12;
        while (size > treemap_view::kLeastHeaderSize && labelWidthAt(size) > strip.width()) {
            --size;
        }
    }
    labelFont.setPixelSize(size);
    const QFontMetricsF labelMetrics(labelFont);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!showChange && labelMetrics.horizontalAdvance(group.label) > strip.width()) {
        // Too long for one line even at the smallest size (one long word): on two, as the layout
        // made the strip for.
        painter.setFont(labelFont);
        painter.setPen(group.ink);
        terminal::drawWrappedText(
            painter, strip,
            Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
            group.label);
        return;
    }
    const double labelRoom = showChange ? withChange : strip.width();
    QString label = labelMetrics.elidedText(group.label, Qt::ElideRight, labelRoom);
    // An ellipsis alone names nothing: the strip then shows the change only.
    if (label.size() <= 1 && label != group.label) {
        label.clear();
        showChange = true;
    }
    const double labelWidth = labelMetrics.horizontalAdvance(label);
    painter.setFont(labelFont);
    painter.setPen(group.ink);
    const QRectF labelBox =
        rtl ? QRectF(strip.right() - labelWidth, strip.top(), labelWidth, strip.height())
            : QRectF(strip.left(), strip.top(), labelWidth, strip.height());
    painter.drawText(labelBox, Qt::AlignVCenter | Qt::TextSingleLine, label);
    if (!showChange) {
        return;
    }
    painter.setFont(changeFont);
    painter.setPen(treemap_view::withAlpha(group.ink, 0.8));
    const double gap = label.isEmpty() ? 0 : kHeaderInset;
    const double changeX = rtl ? labelBox.left() - gap - changeWidth : labelBox.right() + gap;
    painter.drawText(QRectF(changeX, strip.top(), changeWidth, strip.height()),
                     Qt::AlignVCenter | Qt::TextSingleLine, group.changeText);
}

void TreemapView::paintTile(QPainter& painter, const HeatTileBox& tile, bool hovered) {
    const auto motion = motions_.constFind(tile.key);
    const bool known = motion != motions_.cend();
    const QRectF rect = known ? shownRect(*motion) : tile.rect;
    const QColor fill = known ? shownFill(*motion) : tile.fill;
    const double opacity = known ? shownOpacity(*motion) : (tile.dimmed ? 0.25 : 1.0);
    if (!(rect.width() > 0) || !(rect.height() > 0)) {
        return;
    }
    painter.setOpacity(opacity);
    painter.fillRect(rect, fill);
    using treemap_view::kFrameWidth;
    if (hovered) {
        // At rest the frame is in the fill colour, so only the hovered tile strokes one.
        const QRectF frame =
            rect.adjusted(kFrameWidth / 2, kFrameWidth / 2, -kFrameWidth / 2, -kFrameWidth / 2);
        painter.setPen(QPen(treemap_view::withAlpha(tile.ink, 0.85), kFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
    if (!tile.content.empty) {
        paintContent(painter, tile, rect);
    }
    if (opacity != 1.0) {
        painter.setOpacity(1.0);
    }
}

const QImage& TreemapView::discImage(int diameter, qreal dpr) {
    // A filled antialiased circle is slow to rasterise: each size is drawn once.
    const auto key = std::make_pair(diameter, dpr);
    auto found = discs_.find(key);
    if (found == discs_.end()) {
        QImage image(QSize(diameter, diameter) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 56));  // black at 22 %
        painter.drawEllipse(QRectF(0, 0, diameter, diameter));
        painter.end();
        found = discs_.emplace(key, std::move(image)).first;
    }
    return found->second;
}

void TreemapView::paintContent(QPainter& painter, const HeatTileBox& tile, const QRectF& rect) {
    // The column is scaled by sizing its parts, not by a painter transform: scaled text and
    // images leave the fast paths.
    const HeatTileContent& content = tile.content;
    if (content.row) {
        paintRow(painter, tile, rect);
        return;
    }
    const HeatEntry& entry = entries_[static_cast<std::size_t>(tile.entry)];
    const double k = content.scale;
    const QPointF centre = rect.center();
    double y = centre.y() - content.column.height() * k / 2;
    const double disc = content.disc * k;
    if (std::round(content.icon * k) < 1) {
        return;
    }
    paintIcon(painter, QPointF(centre.x() - disc / 2, y), disc, content.icon * k,
              entry.contract.symbol);
    y += disc;
    const double width = std::max(content.column.width() * k, rect.width());
    if (content.symbol) {
        y += content.gap * k;
        const double line = content.symbolSize * k * 1.25;
        painter.setFont(heatSymbolFont(font(), content.symbolSize * k));
        painter.setPen(tile.ink);
        painter.drawText(QRectF(centre.x() - width / 2, y, width, line),
                         Qt::AlignCenter | Qt::TextSingleLine, entry.contract.symbol);
        y += line;
    }
    if (content.change) {
        const double line = content.changeSize * k * 1.25;
        painter.setFont(heatFigureFont(font(), content.changeSize * k));
        painter.setPen(treemap_view::withAlpha(tile.ink, 0.85));
        painter.drawText(QRectF(centre.x() - width / 2, y, width, line),
                         Qt::AlignCenter | Qt::TextSingleLine, tile.changeText);
    }
}

void TreemapView::paintIcon(QPainter& painter, QPointF discTopLeft, double disc, double iconSize,
                            const QString& symbol) {
    const double icon = std::round(iconSize);
    const int discEdge = static_cast<int>(std::lround(disc));
    const QPointF centre = discTopLeft + QPointF(disc / 2, disc / 2);
    painter.drawImage(
        QPointF(std::round(centre.x() - discEdge / 2.0), std::round(centre.y() - discEdge / 2.0)),
        discImage(discEdge, painter.device()->devicePixelRatioF()));
    const terminal::TerminalTheme& theme = terminal::WindowContext::themeOf(this);
    if (!iconLook_ || iconTheme_ != theme.id) {
        iconLook_ = terminal::SymbolIconLook::of(theme);
        iconTheme_ = theme.id;
    }
    terminal::paintSymbolIcon(
        painter, QPointF(std::round(centre.x() - icon / 2), std::round(centre.y() - icon / 2)),
        icon, symbol, *iconLook_, catalog());
}

void TreemapView::paintRow(QPainter& painter, const HeatTileBox& tile, const QRectF& rect) {
    // The icon, the symbol and the change side by side, centred; the start edge follows the
    // reading direction.
    const HeatTileContent& content = tile.content;
    const HeatEntry& entry = entries_[static_cast<std::size_t>(tile.entry)];
    const double k = content.scale;
    const QPointF centre = rect.center();
    const double height = content.column.height() * k;
    const double top = centre.y() - height / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double left = centre.x() - content.column.width() * k / 2;
    const double right = left + content.column.width() * k;
    double offset = 0;
    // Each part takes `width` after the ones before it, from the start edge.
    const auto place = [&](double width) {
        const double x = rtl ? right - offset - width : left + offset;
        offset += width;
        return x;
    };
    if (content.showsIcon) {
        const double disc = content.disc * k;
        paintIcon(painter, QPointF(place(disc), centre.y() - disc / 2), disc, content.icon * k,
                  entry.contract.symbol);
        offset += content.gap * k;
    }
    const QFont symbolFont = heatSymbolFont(font(), content.symbolSize * k);
    const double symbolWidth = QFontMetricsF(symbolFont).horizontalAdvance(entry.contract.symbol);
    painter.setFont(symbolFont);
    painter.setPen(tile.ink);
    painter.drawText(QRectF(place(symbolWidth), top, symbolWidth, height),
                     Qt::AlignCenter | Qt::TextSingleLine, entry.contract.symbol);
    if (content.change) {
        offset += content.gap * k;
        const QFont changeFont = heatFigureFont(font(), content.changeSize * k);
        const double changeWidth = QFontMetricsF(changeFont).horizontalAdvance(tile.changeText);
        painter.setFont(changeFont);
        painter.setPen(treemap_view::withAlpha(tile.ink, 0.85));
        painter.drawText(QRectF(place(changeWidth), top, changeWidth, height),
                         Qt::AlignCenter | Qt::TextSingleLine, tile.changeText);
    }
}

}  // namespace pm::app::screens
