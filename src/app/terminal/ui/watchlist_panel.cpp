/*
 * Shows the watched symbols with live prices, changes and sparklines, and lets the user sort,
 * reorder, remove and open them. The panel listens to the account feed: refresh either patches the
 * changed rows or rebuilds the model, and showBody then measures the texts and picks the skeleton,
 * the empty note or the list. The list handles hover, taps, menus and dragging and reports them
 * through callbacks. Removing or moving a row goes to the feed, and the model changes when the
 * feed's news comes back. One column layout, worked out from the panel's width and the measured
 * texts, drives both header and rows.
 */
#include "app/terminal/ui/watchlist_panel.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/listing_credit.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/listing_credit_view.h"
#include "app/terminal/ui/open_in_window_menu.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/sparkline_view.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::terminal {

namespace {

using C = WatchlistColumns;

constexpr double kIconSize = 15;
// Used by paintRow for the selected row and by placeRemove for the ×, so the button's ground
// matches the row around it.
constexpr double kSelectedTint = 0.14;
constexpr double kHoverTint = 0.04;
constexpr int kRemoveWidth = 22;
constexpr int kRemoveInset = 4;
constexpr int kRemoveIcon = 14;
constexpr int kBottomSpace = 8;
constexpr int kMenuItemHeight = 32;
constexpr int kDropLine = 2;

// Header sections: the symbol, the sparkline's gap, then the figures.
enum Section { kSymbolSection = 0, kSparkSection, kLastSection, kChangeSection, kPercentSection };
// Indexed by sort column, which does not count the sparkline's gap: sort column 1 is section 2,
// the last price.
constexpr int kSectionOfSort[kWatchSortColumns] = {kSymbolSection, kLastSection, kChangeSection,
                                                   kPercentSection};

// Blends top onto ground and returns an opaque colour, for a widget that has to cover what lies
// beneath. White at 0.04 over black gives 0.04 in each channel, about 10 of 255.
QColor over(const QColor& top, double opacity, const QColor& ground) {
    const double a = top.alphaF() * opacity;
    return QColor::fromRgbF(top.redF() * a + ground.redF() * (1 - a),
                            top.greenF() * a + ground.greenF() * (1 - a),
                            top.blueF() * a + ground.blueF() * (1 - a), 1.0);
}

// Scales the colour's own alpha instead of replacing it, so a theme colour that is already
// translucent gets fainter still. The result stays translucent and the painter does the blending.
QColor rowShade(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// fitFigureColumns measures symbols with this same font. If the drawing used another one, the
// symbol column could come out too narrow for its text.
QFont symbolFontAt(double scale) {
    QFont font(uiFontFamily());
    font.setPixelSize(panePixels(12, scale));
    font.setWeight(QFont::DemiBold);
    return heldFont(font);
}

// Draws one row from its arguments alone, so the delegate can use it on screen and startDrag can
// use it on a pixmap.
void paintRow(QPainter& painter, const QRectF& rect, const WatchRowView& row,
              WatchlistLayout layout, bool rtl, const TerminalTheme& theme, double scale) {
    const QColor accent = argb(theme.chrome.accent);
    if (row.selected) {
        painter.fillRect(rect, rowShade(accent, kSelectedTint));
        // The bar marks the leading edge, which is on the right in a right-to-left layout.
        // QRectF's right is x plus width, so a row 200 wide at x 0 puts the bar at 198.
        const double barX = rtl ? rect.right() - 2 : rect.left();
        painter.fillRect(QRectF(barX, rect.top(), 2, rect.height()), accent);
    }
    // The sparkline and change boxes are optional; a narrow layout leaves them out and the code
    // below skips them.
    const WatchRowBoxes boxes = watchRowBoxes(rect, layout, rtl);
    const QString family = uiFontFamily();
    SymbolCell::paint(painter, boxes.symbol, row.symbol,
                      TextStyle{.font = symbolFontAt(scale), .color = argb(theme.textPrimary())},
                      kIconSize, SymbolIconLook::of(theme));
    if (boxes.sparkline) {
        const QRectF box = *boxes.sparkline;
        const double stroke = 1.2;
        // A row without closes passes an empty span rather than reading through a null pointer.
        const SparklineLayout line = layoutSparkline(
            row.closes ? std::span<const double>(*row.closes) : std::span<const double>(),
            box.size(), stroke);
        painter.save();
        // The line is laid out from the box's size, with no position, so the painter moves to the
        // box's corner. The restore keeps that shift away from the figures drawn next.
        painter.translate(box.topLeft());
        paintSparkline(painter, line, box.size(),
                       argb(line.down ? theme.chart->down : theme.chart->up), stroke);
        painter.restore();
    }
    // Formatted here, for the rows in view only.
    const WatchRowTexts texts = watchRowTexts(row, i18n::Fmt::current());
    // The weights given here must match the ones fitFigureColumns measures, medium for last and
    // change and demi-bold for percent, or a figure may not fit its column.
    const auto figure = [&](const QRectF& box, const QString& text, const QColor& color,
                            QFont::Weight weight) {
        paintPaneCellText(painter, box,
                          PaneCellText{.text = text,
                                       .color = color,
                                       .numeric = true,
                                       .weight = weight,
                                       .textScale = scale},
                          family, rtl);
    };
    figure(boxes.last, texts.last, row.lastColor, QFont::Medium);
    if (boxes.change) {
        figure(*boxes.change, texts.change, row.changeColor, QFont::Medium);
    }
    figure(boxes.percent, texts.percent, row.percentColor, QFont::DemiBold);
}

// Reads whole rows straight from the model instead of asking for roles, and takes layout, theme
// and text scale from the list at each paint, so it holds no copy that could go stale.
class WatchRowDelegate final : public QStyledItemDelegate {
  public:
    WatchRowDelegate(WatchlistModel& model, WatchlistList& list)
        : QStyledItemDelegate(&list), model_(model), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const WatchRowView* row = model_.rowAt(index.row());
        if (row == nullptr) {
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintRow(*painter, option.rect, *row, list_.layoutFlags(),
                 option.direction == Qt::RightToLeft, WindowContext::themeOf(&list_),
                 list_.textScale());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height comes from the list and not from the content, which the list's uniform item
        // sizes depend on.
        return {option.rect.width(), list_.rowHeight()};
    }

  private:
    WatchlistModel& model_;
    WatchlistList& list_;
};

// The hovered row's × : opaque, so that it hides the figures beneath it.
class RemoveButton final : public QToolButton {
  public:
    // Starts hidden, since it has neither a place nor a ground until placeRemove gives it both.
    explicit RemoveButton(QWidget* parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("watchlist-remove"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    // Expects an opaque colour: paintEvent fills the whole button with it to hide the figures
    // below. placeRemove gets one from over.
    void setGround(QColor ground) {
        ground_ = ground;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const TerminalTheme theme = WindowContext::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), ground_);
        QPen pen(argb(theme.textMuted()), 1.4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Half the width of the cross: 14 * 0.3 = 4.2, so each stroke reaches 4.2 px from the
        // centre along both axes.
        const double half = kRemoveIcon * 0.3;
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
        painter.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
    }

  private:
    QColor ground_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

WatchlistModel::WatchlistModel(QObject* parent)
    : KeyedTableModel<WatchRowView>(
          kColumns, [](const WatchRowView& row) { return row.symbol; }, parent) {}

// Gives the texts to accessibility tools and other readers of the model; the screen is painted by
// the delegate. Figures are formatted at each call, so a new number format needs no stored text
// replaced. The sparkline's section has no text and falls to the default.
QVariant WatchlistModel::data(const QModelIndex& index, int role) const {
    const WatchRowView* row = rowAt(index.row());
    if (row == nullptr) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
            case kSymbolSection:
                return row->symbol;
            case kLastSection:
                return watchRowTexts(*row, i18n::Fmt::current()).last;
            case kChangeSection:
                return watchRowTexts(*row, i18n::Fmt::current()).change;
            case kPercentSection:
                return watchRowTexts(*row, i18n::Fmt::current()).percent;
            default:
                return {};
        }
    }
    return {};
}

// The invalid index stands for the ground between and below the rows. It takes drops while the
// rows themselves can just be dragged, so a row is put between others and not onto one.
Qt::ItemFlags WatchlistModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return draggable_ ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (draggable_) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

QStringList WatchlistModel::mimeTypes() const {
    return {kMimeType};
}

// Carries the symbol of the first index, not its row number, because rows can move during a drag;
// dropEvent looks the row up again. Returns null when there is nothing to drag, and otherwise the
// caller takes ownership.
QMimeData* WatchlistModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) {
        return nullptr;
    }
    const WatchRowView* row = rowAt(indexes.front().row());
    if (row == nullptr) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(kMimeType, row->symbol.toUtf8());
    return data;
}

// Scans the rows in order and returns -1 for a symbol the list does not hold. Hover, drops and
// menus keep a symbol and come here for its present row.
int WatchlistModel::rowOf(const QString& symbol) const {
    const auto& all = rows();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (all[i].symbol == symbol) {
            return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------

WatchlistList::WatchlistList(WatchlistModel& model, QWidget* parent)
    : QListView(parent), model_(model), remove_(new RemoveButton(viewport())) {
    setModel(&model_);
    setModelColumn(0);
    // A view does not own its delegate, so the delegate's constructor makes the list its parent.
    setItemDelegate(new WatchRowDelegate(model_, *this));
    // Lets the view measure one row and use that size for the rest; rowHeight is the same for the
    // whole list.
    setUniformItemSizes(true);
    // The highlight is the row's own selected flag, set by the panel from the active symbol, so
    // the view's selection stays out of it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(0, 0, 0, kBottomSpace);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's own indicator is off because paintEvent draws the drop line from dropRow_.
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    remove_->setToolTip(i18n::t().watchlist.remove());
    remove_->setAccessibleName(remove_->toolTip());
    connect(remove_, &QToolButton::clicked, this, [this] {
        if (hovered_ && onRemove) {
            // Copied before the call: removing the symbol can refresh the rows, and placeRemove
            // then clears hovered_ while the callback may still be using the text.
            const QString symbol = *hovered_;
            onRemove(symbol);
        }
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const WatchRowView* row = model_.rowAt(index.row()); row != nullptr && onTap) {
            // Copied for a similar reason: a tap can change the active symbol and replace the row
            // that the pointer leads to.
            const QString symbol = row->symbol;
            onTap(symbol);
        }
    });
    // The hover is kept as a symbol, so after rows change or the list scrolls, the button is
    // placed on that symbol's row again, or hidden if the row has gone.
    const auto replace = [this] { placeRemove(); };
    connect(&model_, &QAbstractItemModel::layoutChanged, this, replace);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, replace);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, replace);
    connect(&model_, &QAbstractItemModel::dataChanged, this, replace);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, replace);
}

WatchlistList::~WatchlistList() = default;

void WatchlistList::setTextScale(double scale) {
    if (scale == textScale_) {
        return;
    }
    textScale_ = scale;
    // The row height follows the scale, so the items need a new layout; a repaint alone would draw
    // the new text in the old row rectangles.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// The scale counts from 1 upwards: 1.5 gives rows half as high again, while 0.8 leaves them at
// kRowHeight.
int WatchlistList::rowHeight() const {
    return static_cast<int>(std::lround(C::kRowHeight * std::max(1.0, textScale_)));
}

void WatchlistList::setLayoutFlags(WatchlistLayout layout) {
    if (layout == layout_) {
        return;
    }
    layout_ = layout;
    // The layout moves boxes within a row but leaves its height alone, so a repaint is enough.
    viewport()->update();
}

// Returns a slot between rows, from 0 to the row count, not a row. With three rows, the upper half
// of row 1 gives 1, its lower half gives 2, and the space under the last row gives 3.
int WatchlistList::dropRowAt(QPoint viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid()) {
        // With no row under the pointer, a place above the viewport means the front and anywhere
        // else means the end.
        return viewportPos.y() < 0 ? 0 : model_.rowCount();
    }
    const QRect rect = visualRect(index);
    return viewportPos.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void WatchlistList::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Off the rows the index is invalid and its row is -1; rowAt must answer null for that, and
    // the hover is cleared.
    const WatchRowView* row = model_.rowAt(index.row());
    setHovered(row != nullptr ? std::optional(row->symbol) : std::nullopt);
    QListView::mouseMoveEvent(event);
}

void WatchlistList::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QListView::leaveEvent(event);
}

bool WatchlistList::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::Leave:
            // While the pointer is on the × the hover stays. Clearing it would hide the button
            // before it could be clicked.
            if (!remove_->underMouse()) {
                setHovered(std::nullopt);
            }
            break;
        case QEvent::ToolTip: {
            // The name shows over the symbol only, as text.
            auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = indexAt(help->pos());
            const WatchRowView* row = model_.rowAt(index.row());
            // Uses the boxes paintRow draws with, so the sensitive area is the drawn symbol in
            // either text direction and at each layout.
            const bool overSymbol =
                row != nullptr && watchRowBoxes(visualRect(index), layout_, isRightToLeft())
                                      .symbol.contains(help->pos());
            if (overSymbol && !row->name.isEmpty()) {
                QToolTip::showText(help->globalPos(), plainToolTip(row->name), viewport());
            } else {
                QToolTip::hideText();
            }
            // Handled here in full; passing the event on would let the view apply its own tooltip.
            return true;
        }
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

void WatchlistList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    const WatchRowView* row = model_.rowAt(index.row());
    if (row == nullptr || !onMenu) {
        return;
    }
    // The menu runs its own event loop, in which a feed refresh can replace the rows, so the
    // symbol is copied and the row pointer is not used after this.
    const QString symbol = row->symbol;
    onMenu(symbol, event->globalPos());
}

// Takes just this list's own format, and just while the model is draggable. The move and drop
// handlers repeat the test because a sort can turn dragging off between two events.
void WatchlistList::dragEnterEvent(QDragEnterEvent* event) {
    if (model_.draggable() && event->mimeData()->hasFormat(WatchlistModel::kMimeType)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void WatchlistList::dragMoveEvent(QDragMoveEvent* event) {
    if (!model_.draggable() || !event->mimeData()->hasFormat(WatchlistModel::kMimeType)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const int row = dropRowAt(event->position().toPoint());
    // dropRow_ is the slot where paintEvent draws the line. Many moves fall in the same slot, and
    // those cause no repaint.
    if (row != dropRow_) {
        dropRow_ = row;
        viewport()->update();
    }
}

void WatchlistList::dragLeaveEvent(QDragLeaveEvent* event) {
    // -1 means no drop line.
    dropRow_ = -1;
    viewport()->update();
    event->accept();
}

void WatchlistList::dropEvent(QDropEvent* event) {
    // Cleared before the checks, so the line goes away whether or not the drop is accepted.
    dropRow_ = -1;
    viewport()->update();
    if (!model_.draggable() || !event->mimeData()->hasFormat(WatchlistModel::kMimeType)) {
        event->ignore();
        return;
    }
    const QString symbol = QString::fromUtf8(event->mimeData()->data(WatchlistModel::kMimeType));
    const int from = model_.rowOf(symbol);
    // The symbol may have left the list during the drag, or come from a list with other symbols;
    // then there is no row to move.
    if (from < 0) {
        event->ignore();
        return;
    }
    // The slot was counted with the dragged row still in its place, so watchDropIndex needs that
    // row's index too. A result equal to from means the row was put back where it was, and onMove
    // is not called.
    const int to = watchDropIndex(from, dropRowAt(event->position().toPoint()));
    // The model keeps its order; the feed's reordered list comes back through refresh.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (to != from && onMove) {
        onMove(from, to);
    }
}

// Replaces the view's own drag, which works on selected items and removes the source rows after a
// move. Here nothing is selected, and the feed does the reordering.
void WatchlistList::startDrag(Qt::DropActions) {
    // Pressing the mouse on a row makes it the current index, even with selection off, so this is
    // the row being dragged.
    const QModelIndex index = currentIndex().isValid() ? currentIndex() : QModelIndex();
    const WatchRowView* row = model_.rowAt(index.row());
    if (row == nullptr || !model_.draggable()) {
        return;
    }
    QMimeData* data = model_.mimeData({index});
    if (data == nullptr) {
        return;
    }
    // The dragged row is drawn raised on the panel colour.
    const TerminalTheme theme = WindowContext::themeOf(this);
    const QRect rect = visualRect(index);
    constexpr int kShadow = 6;
    const qreal dpr = devicePixelRatioF();
    // The bitmap is sized in device pixels and painted in logical ones. A 200 by 40 row with the 6
    // px shadow on both sides is 212 by 52, or 424 by 104 at a ratio of 2.
    QPixmap pixmap(QSize(rect.width() + 2 * kShadow, rect.height() + 2 * kShadow) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Six faint rounded rectangles lie on top of each other, from 6 px out to 1 px, so the
        // shade deepens towards the row. The top edge starts 2 px lower, which makes the shadow
        // reach 4 px above the row and 6 px below it.
        for (int i = kShadow; i > 0; --i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 10));
            painter.drawRoundedRect(QRectF(kShadow - i, kShadow - i + 2, rect.width() + 2 * i,
                                           rect.height() + 2 * i - 2),
                                    i, i);
        }
        const QRectF body(kShadow, kShadow, rect.width(), rect.height());
        // A row paints no ground of its own apart from the selected tint, so without this fill the
        // shadow would show through it.
        painter.fillRect(body, argb(theme.panel()));
        WatchRowView shown = *row;
        paintRow(painter, body, shown, layout_, isRightToLeft(), theme, textScale_);
    }
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(data);
    drag->setPixmap(pixmap);
    // Keeps the pointer on the spot where the row was grabbed: 30 px into the row is 36 px into
    // the pixmap, past the shadow.
    drag->setHotSpot(mapFromGlobal(QCursor::pos()) - rect.topLeft() + QPoint(kShadow, kShadow));
    // Runs until the drag ends. The rows may be replaced meanwhile, so the row pointer must not be
    // used below this line.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // Clears the line also when the drag was cancelled and no drop arrived.
    dropRow_ = -1;
    viewport()->update();
}

void WatchlistList::paintEvent(QPaintEvent* event) {
    // The rows are painted first, so that the drop line lies over them.
    QListView::paintEvent(event);
    if (dropRow_ < 0) {
        return;
    }
    const int count = model_.rowCount();
    // A slot before a row is that row's top; the slot after the last row is one past its bottom,
    // since QRect's bottom is the last pixel inside. With three 40 px rows, unscrolled, slot 1 is
    // at 40 and slot 3 at 119 + 1 = 120. The line is centred on that edge.
    const int y = count == 0         ? 0
                  : dropRow_ < count ? visualRect(model_.index(dropRow_, 0)).top()
                                     : visualRect(model_.index(count - 1, 0)).bottom() + 1;
    QPainter painter(viewport());
    painter.fillRect(QRect(0, y - kDropLine / 2, viewport()->width(), kDropLine),
                     argb(WindowContext::themeOf(this).chrome.accent));
}

void WatchlistList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The button hangs on the row's trailing edge, which moves with the width.
    placeRemove();
}

void WatchlistList::setHovered(std::optional<QString> symbol) {
    // Mouse moves within one row stop here, without placing the button again.
    if (symbol == hovered_) {
        return;
    }
    hovered_ = std::move(symbol);
    placeRemove();
}

// Puts the button over the hovered symbol's row, or hides it. It works from the present state
// alone, so it can be called after each change without harm. A hovered symbol that has left the
// model also loses its hover, and does not get it back if it is added again.
void WatchlistList::placeRemove() {
    const int row = hovered_ ? model_.rowOf(*hovered_) : -1;
    if (row < 0) {
        hovered_.reset();
        remove_->hide();
        return;
    }
    const WatchRowView* view = model_.rowAt(row);
    const TerminalTheme theme = WindowContext::themeOf(this);
    const QColor panel = argb(theme.panel());
    // Mixes the same tint over the panel that paintRow lays there, but as an opaque colour, so the
    // button covers the figures and still blends into a selected row.
    static_cast<RemoveButton*>(remove_)->setGround(
        view->selected ? over(argb(theme.chrome.accent), kSelectedTint, panel)
                       : over(argb(theme.textPrimary()), kHoverTint, panel));
    const QRect rect = visualRect(model_.index(row, 0));
    // QRect's right is the last pixel inside, hence the + 1. A 200 px row at x 0 gives 200 - 4 -
    // 22 = 174, leaving 4 px free at the edge; right to left is the mirror image.
    const int x = isRightToLeft() ? rect.left() + kRemoveInset
                                  : rect.right() + 1 - kRemoveInset - kRemoveWidth;
    remove_->setGeometry(x, rect.top() + kRemoveInset, kRemoveWidth,
                         rect.height() - 2 * kRemoveInset);
    // Set again at each placement, because the language may have changed since the list was built.
    remove_->setToolTip(i18n::t().watchlist.remove());
    remove_->setAccessibleName(remove_->toolTip());
    remove_->show();
    remove_->raise();
}

// ---------------------------------------------------------------------------------------------

WatchlistSkeleton::WatchlistSkeleton(QWidget* parent, core::Clock& clock)
    : SkeletonScope(parent, clock) {
    setObjectName(QStringLiteral("watchlist-skeleton"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each placeholder follows a real row's shape: a short bar for the symbol above one bar at
    // each end for the figures.
    for (int r = 0; r < kRows; ++r) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("watchlist-skeleton-row"));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(10, 6, 10, 6);
        lines->setSpacing(5);
        lines->addWidget(new Skeleton(54, 11, 2, row), 0, Qt::AlignLeading);
        auto* figures = new QHBoxLayout;
        figures->setContentsMargins(0, 0, 0, 0);
        figures->addWidget(new Skeleton(46, 11, 2, row));
        figures->addStretch(1);
        figures->addWidget(new Skeleton(38, 10, 2, row));
        lines->addLayout(figures);
        column->addWidget(row);
    }
    // Takes the spare height, so the placeholders stay together at the top instead of spreading
    // out.
    column->addStretch(1);
}

// ---------------------------------------------------------------------------------------------

WatchlistPanel::WatchlistPanel(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      model_(new WatchlistModel(this)),
      title_(new QLabel(this)),
      headerBox_(new QWidget(this)),
      header_(new PaneHeaderView(headerBox_, options_.clock)),
      stack_(new QStackedWidget(this)),
      skeleton_(new WatchlistSkeleton(stack_, options_.clock)),
      empty_(new WrappedLabel(stack_)),
      list_(new WatchlistList(*model_, stack_)) {
    // The initialisers above pass model_, headerBox_ and stack_ to other members. Members are
    // built in the order they are declared, so these have to be declared before header_,
    // skeleton_, empty_ and list_.
    setObjectName(QStringLiteral("watchlist-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    title_->setObjectName(QStringLiteral("watchlist-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFixedHeight(static_cast<int>(C::kTitleHeight));
    title_->setContentsMargins(10, 0, 10, 0);
    title_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    column->addWidget(title_);

    auto* headerRow = new QHBoxLayout(headerBox_);
    headerRow->setContentsMargins(static_cast<int>(C::kHeaderStart), 0,
                                  static_cast<int>(C::kHeaderEnd), 0);
    headerRow->setSpacing(0);
    headerRow->addWidget(header_);
    headerBox_->setFixedHeight(static_cast<int>(C::kHeaderHeight));
    header_->setObjectName(QStringLiteral("watchlist-header"));
    header_->setModel(model_);
    // applyHeaderWidths alone decides the widths. A stretched last section or a minimum size would
    // push the labels out of line with the figures below them.
    header_->setSectionResizeMode(QHeaderView::Fixed);
    header_->setStretchLastSection(false);
    header_->setMinimumSectionSize(0);
    header_->setFixedHeight(static_cast<int>(C::kHeaderHeight) - 1);
    column->addWidget(headerBox_);

    empty_->setObjectName(QStringLiteral("watchlist-empty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    empty_->setContentsMargins(12, 12, 12, 12);
    list_->setObjectName(QStringLiteral("watchlist-list"));
    stack_->addWidget(skeleton_);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);

    AccountFeed& feed = options_.feed;
    list_->onTap = [this](const QString& symbol) {
        if (options_.onSymbol) {
            options_.onSymbol(symbol);
        }
    };
    // Neither edit touches the model here. The feed's listener runs refresh, and the row goes or
    // moves there.
    list_->onRemove = [&feed](const QString& symbol) { feed.watchlist().unwatch(symbol); };
    list_->onMove = [&feed](int from, int to) { feed.watchlist().moveWatched(from, to); };
    list_->onMenu = [this](const QString& symbol, QPoint at) { showMenu(symbol, at); };
    list_->viewport()->setCursor(Qt::PointingHandCursor);

    // Feed news needs new rows only. A change in the window's context or the number format goes
    // through restyle, which sets fonts and colours and then refreshes as well.
    listeners_.push_back(feed.addListener([this] { refresh(); }));
    WindowContext::keepFollowing(*this, [this] { restyle(); });
    connect(&i18n::Fmt::currentChanges(), &core::ChangeNotifier::changed, this,
            &WatchlistPanel::restyle);
    // The scroll bar takes its room from the rows when it shows: they lay out again.
    list_->verticalScrollBar()->installEventFilter(this);
    // No text has been measured yet, so the first layout uses the widths layout_ starts with. It
    // has to be in place before restyle, whose header and row updates read it; the first showBody
    // then measures the real widths.
    layout_ = watchlistLayoutFor(width() - rowsChrome(), widthsOf(layout_));
    setMinimumWidth(static_cast<int>(std::ceil(layout_.leastWidth)) + rowsChrome());
    list_->setLayoutFlags(layout_);
    applySort();
    restyle();
}

WatchlistPanel::~WatchlistPanel() = default;

void WatchlistPanel::setActiveSymbol(std::optional<QString> symbol) {
    if (symbol == options_.activeSymbol) {
        return;
    }
    options_.activeSymbol = std::move(symbol);
    // Moves the selected flag between rows. In an unsorted list with the same symbols, refresh
    // sets again just the rows whose content differs.
    refresh();
}

// The column is a sort column, not a header section. An empty sort_ stands for the feed's own
// order, so applySort has to run after each change to switch dragging on or off.
void WatchlistPanel::tapHeader(int column) {
    if (column < 0 || column >= kWatchSortColumns) {
        return;
    }
    sort_ = nextSort(sort_, column);
    applySort();
    refreshHeader();
    refresh();
}

// Builds the menu without showing it. Items are known by object name because their texts are
// translated; chooseFromMenu compares the same names, so the two must change together. The caller
// disposes of the menu.
QMenu* WatchlistPanel::makeMenu(const QString& symbol) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("watchlist-menu"));
    QFont font(uiFontFamily());
    font.setPixelSize(panePixels(12, textScale_));
    menu->setFont(font);
    menu->setStyleSheet(
        QStringLiteral("QMenu::item { min-height: %1px; padding: 0 14px; }").arg(kMenuItemHeight));
    openInWindowItem(*menu);
    QAction* remove = menu->addAction(i18n::t().watchlist.removeSymbol({.symbol = symbol}));
    remove->setObjectName(QStringLiteral("remove"));
    // A canDelist given in the options replaces the catalogue's answer instead of adding to it.
    const bool delistable = options_.canDelist
                                ? options_.canDelist(symbol)
                                : listing::canDelist(symbol, &options_.feed.catalog());
    if (delistable) {
        QAction* delist = menu->addAction(i18n::t().listing.delist());
        delist->setObjectName(QStringLiteral("delist"));
    }
    return menu;
}

void WatchlistPanel::chooseFromMenu(const QString& symbol, const QAction* chosen) {
    // A dismissed menu, or a row that went while it was open, does nothing.
    if (chosen == nullptr || model_->rowOf(symbol) < 0) {
        return;
    }
    if (chosen->objectName() == u"remove") {
        options_.feed.watchlist().unwatch(symbol);
    } else if (chosen->objectName() == u"delist") {
        // A handler given in the options takes the place of the built-in confirmation.
        if (options_.onDelist) {
            options_.onDelist(symbol);
        } else {
            core::detach(listing::confirmDelist(this, symbol),
                         QStringLiteral("watchlist: delisting failed: "));
        }
    } else if (chosen->objectName() == kOpenInWindow && options_.openSymbolWindow) {
        core::detach(options_.openSymbolWindow(symbol),
                     QStringLiteral("watchlist: opening a symbol window failed: "));
    }
}

void WatchlistPanel::showMenu(const QString& symbol, QPoint globalPos) {
    // exec runs an event loop in which the panel, and with it the menu as its child, can be
    // destroyed. Both are watched, and nothing of the panel is touched before self has been
    // checked.
    QPointer<QMenu> menu = makeMenu(symbol);
    QPointer<WatchlistPanel> self = this;
    QAction* chosen = menu->exec(globalPos);
    if (self == nullptr) {
        return;
    }
    // The chosen action belongs to the menu, so it is used before the menu is disposed of.
    chooseFromMenu(symbol, chosen);
    if (menu != nullptr) {
        menu->deleteLater();
    }
}

void WatchlistPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The texts are the same after a resize, so the widths measured earlier are fitted again
    // without measuring.
    relayout(widthsOf(layout_));
}

// Reads the measured widths back out of a layout, so that they can be fitted to another panel
// width. fitFigureColumns compares against the same fields, so watchlistLayoutFor has to hand the
// widths through.
WatchlistWidths WatchlistPanel::widthsOf(const WatchlistLayout& layout) {
    return {.last = layout.last,
            .change = layout.changeWidth,
            .percent = layout.percentWidth,
            .symbol = layout.symbolNeed};
}

int WatchlistPanel::rowsChrome() const {
    // The rows are narrower than the panel by the list's frame and, while it shows, its scroll
    // bar.
    const QScrollBar* bar = list_->verticalScrollBar();
    // isVisibleTo asks whether the bar would show with its list, so the answer also holds while
    // the panel itself is hidden; isVisible would say no then.
    return 2 * list_->frameWidth() + (bar->isVisibleTo(list_) ? bar->width() : 0);
}

bool WatchlistPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
         event->type() == QEvent::Resize)) {
        // A filter sees the event before the scroll bar has handled it, so the work is queued
        // until the bar and the rows have their new sizes. The event itself goes on to the bar as
        // usual.
        QMetaObject::invokeMethod(
            this, [this] { relayout(widthsOf(layout_)); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Fits the columns to the room left for the rows and passes a changed layout on to the list, the
// header and the rows.
void WatchlistPanel::relayout(const WatchlistWidths& widths) {
    const WatchlistLayout next = watchlistLayoutFor(width() - rowsChrome(), widths);
    // The panel never narrows below the columns it always shows: the dock takes the room from
    // its neighbours instead.
    setMinimumWidth(static_cast<int>(std::ceil(next.leastWidth)) + rowsChrome());
    if (next != layout_) {
        // Stored before refresh, which comes back through showBody to fitFigureColumns. That call
        // then finds its widths equal to the stored ones and the recursion ends.
        layout_ = next;
        list_->setLayoutFlags(layout_);
        refreshHeader();
        // A sparkline that appears or goes needs its closes loaded or dropped, and refresh does
        // that through lineChange.
        refresh();
    } else {
        // The same columns can still have a new panel width around them, and the header's symbol
        // section takes up the difference.
        applyHeaderWidths();
    }
}

void WatchlistPanel::fitFigureColumns() {
    // A figure is never cut: each figure column takes from the symbol's what its widest figure
    // needs, in the weight it is drawn in, or its header's label.
    const QFontMetricsF medium(paneCellFont(
        PaneCellText{.numeric = true, .weight = QFont::Medium, .textScale = textScale_},
        uiFontFamily()));
    const QFontMetricsF semiBold(paneCellFont(
        PaneCellText{.numeric = true, .weight = QFont::DemiBold, .textScale = textScale_},
        uiFontFamily()));
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const QFontMetricsF symbols(symbolFontAt(textScale_));
    double symbol = 0;
    double last = 0;
    double change = 0;
    double percent = 0;
    // Goes through the whole model and not just the rows in view, so the columns stay still while
    // the list scrolls. With no rows the widths stay 0 and the least widths and labels decide.
    for (const WatchRowView& row : model_->rows()) {
        symbol = std::max(symbol, symbols.horizontalAdvance(row.symbol));
        const WatchRowTexts texts = watchRowTexts(row, fmt);
        last = std::max(last, medium.horizontalAdvance(texts.last));
        change = std::max(change, medium.horizontalAdvance(texts.change));
        percent = std::max(percent, semiBold.horizontalAdvance(texts.percent));
    }
    // Adds the cell padding on both sides and one spare pixel, rounds up, and keeps at least the
    // given width. With a padding of 4, a text of 50.3 needs 59.3 and gets 60.
    const auto column = [](double least, double widest) {
        return std::max(least, std::ceil(widest + 2 * kPaneCellPadding + 1));
    };
    // The symbol's column holds the widest symbol with its icon inside the rows' padding, and
    // its header's label whole inside the header's (the sort arrow, a moment's, may cut it).
    const WatchlistWidths widths{
        .last = column(std::max(C::kLast, header_->labelNeed(kLastSection, false)), last),
        .change = column(std::max(C::kChange, header_->labelNeed(kChangeSection, false)), change),
        .percent = column(std::max(C::kChangePercent, header_->labelNeed(kPercentSection, false)),
                          percent),
        .symbol = std::ceil(
            std::max(kIconSize * (1 + SymbolCell::kGapRatio) + symbol + 2 * C::kRowPadding + 1,
                     header_->labelNeed(kSymbolSection, false) + C::kPadding))};
    // Runs after each refresh, so the layout is left alone unless a width has really changed.
    if (widths.last != layout_.last || widths.change != layout_.changeWidth ||
        widths.percent != layout_.percentWidth || widths.symbol != layout_.symbolNeed) {
        relayout(widths);
    }
}

void WatchlistPanel::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), argb(theme.panel()));
    const QColor border = argb(theme.chrome.border);
    // QRect's bottom is the last pixel row inside, so both lines fall within the title and the
    // header's box. Children paint after the panel and must leave that row free for the line to
    // show.
    const int titleBottom = title_->geometry().bottom();
    painter.fillRect(QRect(0, titleBottom, width(), 1), border);
    if (headerBox_->isVisible()) {
        painter.fillRect(QRect(0, headerBox_->geometry().bottom(), width(), 1), border);
    }
}

void WatchlistPanel::restyle() {
    const TerminalTheme theme = WindowContext::themeOf(this);
    // Comes first, because the fonts below, the header and the measuring in refresh all use this
    // scale.
    textScale_ = WindowContext::textScaleOf(this);
    header_->setTextScale(textScale_);
    list_->setTextScale(textScale_);
    QFont titleFont(uiFontFamily());
    titleFont.setPixelSize(panePixels(10, textScale_));
    titleFont.setWeight(QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title_->setFont(titleFont);
    QPalette muted = title_->palette();
    muted.setColor(QPalette::WindowText, argb(theme.textMuted()));
    title_->setPalette(muted);
    QFont emptyFont(uiFontFamily());
    emptyFont.setPixelSize(panePixels(12, textScale_));
    empty_->setFont(emptyFont);
    empty_->setPalette(muted);
    empty_->setText(i18n::t().watchlist.empty());
    refreshHeader();
    refresh();
    // Needed besides refresh: a new number format leaves the row values equal, so refresh finds
    // nothing to set although the texts differ.
    model_->textsChanged();  // the figures are formatted when shown
    update();
}

// Brings the model in line with the feed. Runs on feed news, on a new active symbol, after a sort
// and after a layout change.
void WatchlistPanel::refresh() {
    const AccountFeed& feed = options_.feed;
    // With no sort and the same contracts and watchlist, the rows and their order cannot differ,
    // so only their figures are brought up to date. A sorted list takes the long way, as a new
    // price can move a row.
    if (!sort_ && source_ && source_->contracts == feed.sharedContracts() &&
        source_->watchlist == feed.watchlist().symbols()) {
        refreshFigures();
        showBody(static_cast<int>(model_->rows().size()));
        return;
    }

    const AccountFeed::Contracts watched =
        feed.contracts().empty() ? AccountFeed::Contracts{} : feed.watchlist().watched();
    const WatchRowColors colors = WatchRowColors::of(WindowContext::themeOf(this));
    std::vector<WatchRowView> rows;
    rows.reserve(watched.size());
    const auto& quotes = feed.quotes();
    // The lines a frame did not move keep their shared copy, so only moved ones are copied.
    QHash<QString, ShownLine> shown;
    const auto& before = model_->rows();
    // lineRevisions_ runs parallel to the model's rows: entry i belongs to row i. The second bound
    // stops the loop if it is the shorter of the two.
    for (std::size_t i = 0; i < before.size() && i < lineRevisions_.size(); ++i) {
        shown.insert(before[i].symbol, {.revision = lineRevisions_[i], .closes = before[i].closes});
    }
    QHash<QString, ShownLine> lines;
    for (const auto& info : watched) {
        const auto quote = quotes.constFind(info.symbol);
        ShownLine line = shown.value(info.symbol);
        // No answer means the line taken from the previous rows still holds and is passed on as it
        // is.
        if (auto changed = lineChange(info.symbol, line.revision, line.closes)) {
            line = std::move(*changed);
        }
        // Stored before the closes are moved into the row; further down just the revision is read
        // back.
        lines.insert(info.symbol, line);
        rows.push_back(watchRowOf(info, quote == quotes.constEnd() ? nullptr : &*quote,
                                  std::move(line.closes), options_.activeSymbol == info.symbol,
                                  colors));
    }
    model_->setRows(sort_ ? sortRows(rows, sort_, watchSortKey) : std::move(rows));
    lineRevisions_.clear();
    // Read in the model's order, which a sort may have changed from the feed's, so that entry i
    // again belongs to row i.
    for (const auto& row : model_->rows()) {
        lineRevisions_.push_back(lines.value(row.symbol).revision);
    }
    if (sort_) {
        // Forgotten while sorted. Otherwise the short way could match an older source once the
        // sort is taken off, and the rows would stay in sorted order.
        source_.reset();
    } else {
        source_ = RowsSource{.contracts = feed.sharedContracts(),
                             .watchlist = feed.watchlist().symbols()};
    }
    showBody(static_cast<int>(watched.size()));
}

// Updates the rows in place. Relies on refresh having found the rows unchanged, and on
// lineRevisions_ having an entry for each of them.
void WatchlistPanel::refreshFigures() {
    const AccountFeed& feed = options_.feed;
    const WatchRowColors colors = WatchRowColors::of(WindowContext::themeOf(this));
    const auto& quotes = feed.quotes();
    const auto& rows = model_->rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const WatchRowView& row = rows[static_cast<std::size_t>(i)];
        const auto quote = quotes.constFind(row.symbol);
        const WatchFigures figures =
            watchFiguresOf(quote == quotes.constEnd() ? nullptr : &*quote, colors, row.decimals);
        std::uint64_t& revision = lineRevisions_[static_cast<std::size_t>(i)];
        std::optional<ShownLine> line = lineChange(row.symbol, revision, row.closes);
        if (line) {
            // Taken over even when the closes turn out equal, so the next round sees the same
            // revision and skips the comparison.
            revision = line->revision;
        }
        const bool selected = options_.activeSymbol == row.symbol;
        // Compares the shared pointers, not the values: lineChange hands back the same copy when
        // just the revision is new.
        const bool moved = line && line->closes != row.closes;
        // A row with nothing new is not set, so it causes no change signal and no repaint.
        if (!moved && figures == watchFiguresOf(row) && selected == row.selected) {
            continue;
        }
        // The change is made on a copy and handed over through setRow, so the model can tell its
        // views about it.
        WatchRowView next = row;
        setWatchFigures(next, figures);
        if (moved) {
            next.closes = std::move(line->closes);
        }
        next.selected = selected;
        model_->setRow(i, std::move(next));
    }
}

// Decides whether a row needs another sparkline. No value means keep what is shown; a value
// carries the new revision and either the same copy, a new one, or none when the column is hidden.
auto WatchlistPanel::lineChange(const QString& symbol, std::uint64_t shownRevision,
                                const std::shared_ptr<const std::vector<double>>& shown) const
    -> std::optional<ShownLine> {
    // With the column hidden, held closes are dropped once. After that shown is null and nothing
    // more is reported.
    if (!layout_.sparkline) {
        return shown ? std::optional<ShownLine>(ShownLine{}) : std::nullopt;
    }
    // Static, so that the reference taken below stays valid when the feed has no line for the
    // symbol.
    static const std::vector<double> kNone;
    const Sparkline* feedLine = options_.feed.watchlist().sparklineOf(symbol);
    const std::uint64_t revision = feedLine != nullptr ? feedLine->revision() : 0;
    // A symbol without a line counts as revision 0, the same as a row that has none yet. The test
    // on shown lets such a row get its empty copy the first time.
    if (shown && shownRevision == revision) {
        return std::nullopt;
    }
    // A changed revision with the same closes (a reload) keeps the shown copy. A live price
    // moves the newest close, so the comparison runs from the newest end.
    const std::vector<double>& now = feedLine != nullptr ? feedLine->closes() : kNone;
    // The sizes are compared first because std::equal takes its length from now alone and would
    // read past a shorter shown.
    if (shown && shown->size() == now.size() &&
        std::equal(now.rbegin(), now.rend(), shown->rbegin())) {
        return ShownLine{.revision = revision, .closes = shown};
    }
    // The row gets its own constant copy, so the feed can go on changing its closes without
    // altering what is shown.
    return ShownLine{.revision = revision,
                     .closes = std::make_shared<const std::vector<double>>(now)};
}

void WatchlistPanel::showBody(int count) {
    // Comes after the model has its new rows, since it measures their texts.
    fitFigureColumns();
    const auto& texts = i18n::t().watchlist;
    const i18n::Fmt& fmt = i18n::Fmt::current();
    // Without contracts the count is 0 as well, so the skeleton has to be tested first, or loading
    // would look like an empty watchlist.
    const Content content = options_.feed.contracts().empty() ? Content::skeleton
                            : count == 0                      ? Content::empty
                                                              : Content::rows;
    const QString title =
        count == 0 ? texts.title()
                   : texts.titleCount({.count = fmt.number(static_cast<double>(count), 0)});
    if (title != title_->text()) {
        title_->setText(title);
    }
    // content_ may start out equal to the first content while the widgets have not been switched
    // yet, so shownOnce_ forces the first pass.
    if (content != content_ || !shownOnce_) {
        shownOnce_ = true;
        content_ = content;
        headerBox_->setVisible(content_ == Content::rows);
        stack_->setCurrentWidget(content_ == Content::skeleton ? static_cast<QWidget*>(skeleton_)
                                 : content_ == Content::empty  ? static_cast<QWidget*>(empty_)
                                                               : static_cast<QWidget*>(list_));
        // paintEvent draws the header's line only while its box is visible, so the panel is
        // painted again when that changes.
        update();
    }
}

// A drop reports row numbers that the feed uses as places in its own list. Under a sort the two
// would not agree, so dragging works only in the feed's order.
void WatchlistPanel::applySort() {
    const bool draggable = !sort_.has_value();
    model_->setDraggable(draggable);
    list_->setDragEnabled(draggable);
    list_->setDragDropMode(draggable ? QAbstractItemView::InternalMove
                                     : QAbstractItemView::NoDragDrop);
    list_->setAcceptDrops(draggable);
    // Drag events arrive at the viewport, so it needs the same setting as the list.
    list_->viewport()->setAcceptDrops(draggable);
}

void WatchlistPanel::refreshHeader() {
    const auto& texts = i18n::t().watchlist;
    const QString labels[kWatchSortColumns] = {texts.symbol(), texts.last(), texts.change(),
                                               texts.changePercent()};
    std::vector<PaneHeaderCell> cells(WatchlistModel::kColumns);
    for (int column = 0; column < kWatchSortColumns; ++column) {
        // Filled by section, so the sparkline's cell keeps its defaults: no label and no tap.
        PaneHeaderCell& cell = cells[kSectionOfSort[column]];
        cell.label = labels[column];
        cell.numeric = column != 0;
        if (sort_ && sort_->column == column) {
            cell.ascending = sort_->ascending;
        }
        // Hands over the sort column, as tapHeader expects, and not the section it sits in.
        cell.onTap = [this, column] { tapHeader(column); };
    }
    header_->setCells(std::move(cells));
    header_->setSectionHidden(kSparkSection, !layout_.sparkline);
    header_->setSectionHidden(kChangeSection, !layout_.change);
    applyHeaderWidths();
}

void WatchlistPanel::applyHeaderWidths() {
    // Before the model has its columns there are no sections to size.
    if (model_->columnCount() < WatchlistModel::kColumns) {
        return;
    }
    // The columns other than the symbol's. The symbol's section takes what is left: with 300 of
    // width, 12 of chrome and padding together and 180 here, it gets 108, and never less than 0.
    const double fixed = layout_.last + layout_.percentWidth +
                         (layout_.sparkline ? C::kSparkline : 0) +
                         (layout_.change ? layout_.changeWidth : 0);
    // Over the rows, which the scroll bar narrows while it shows.
    const double symbol = std::max(0.0, width() - rowsChrome() - C::kPadding - fixed);
    // The casts cut fractions off, so rounding does not make the sections wider together than the
    // room they were given.
    header_->resizeSection(kSymbolSection, static_cast<int>(symbol));
    header_->resizeSection(kSparkSection, static_cast<int>(C::kSparkline));
    header_->resizeSection(kLastSection, static_cast<int>(layout_.last));
    header_->resizeSection(kChangeSection, static_cast<int>(layout_.changeWidth));
    header_->resizeSection(kPercentSection, static_cast<int>(layout_.percentWidth));
    // The header's box grows with its labels' size and lines.
    const int height = header_->heightFor(header_->linesShown());
    if (headerBox_->minimumHeight() != height) {
        // The box's last line is the border under the header.
        header_->setFixedHeight(height - 1);
        headerBox_->setFixedHeight(height);
    }
}

}  // namespace pm::app::terminal
