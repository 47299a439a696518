/*
 * Builds the order book panel: two tabs, a toolbar, column captions and a stack with the painted
 * ladder and the trades list. Clicks and desk notifications change the panel's own state, and
 * refresh() then pushes that state into the widgets. LadderView and PrintDelegate hold references
 * to the panel and read its pricing, and the ladder its sides and grouping too, while they paint,
 * so there is no second copy to keep in step. For the ladder, layoutNow() computes a layout and
 * paintLadder draws it. The widgets must exist before the listeners are added and the first
 * refresh runs.
 */
#include "app/terminal/ui/book_panel.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"

namespace pm::app::terminal {
namespace {

using M = LadderMetrics;

// Whether the panel's window uses the compact layout; false outside any window context.
bool isCompactView(const QWidget* widget) {
    const auto* context = WindowContext::find(widget);
    return context != nullptr && context->isCompact();
}

// The colour is taken by value, so the caller's copy keeps its own alpha. The opacity is a
// fraction from 0 to 1.
QColor bookShade(QColor color, double opacity) {
    color.setAlphaF(opacity);
    return color;
}

// Falls back to the ordinary chart text colour when the theme gives no soft one. theme.chart is
// dereferenced unchecked, so the theme must carry a chart.
QColor softOf(const TerminalTheme& theme) {
    return argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QFont bookFont(int pixels, QFont::Weight weight) {
    QFont f(uiFontFamily());
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

constexpr auto kLeft = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
constexpr auto kRight = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;

// The three column boxes of a row.
struct ColumnBoxes {
    QRectF price;
    QRectF size;
    QRectF total;
};

// For a row 316 wide, a third is 100: price spans 8 to 128, size 108 to 208 and total 208 to 308.
// The price box reaches 20 into the size box on purpose of room for long prices; the two texts are
// aligned to opposite edges, so they meet only when both are long.
ColumnBoxes columnBoxes(const QRectF& row) {
    const auto c = LadderColumns::of(row.width());
    const double third = (c.totalRight - c.priceLeft) / 3;
    return {QRectF(row.left() + c.priceLeft, row.top(), third * 1.2, row.height()),
            QRectF(row.left() + c.priceLeft + third, row.top(), c.sizeRight - c.priceLeft - third,
                   row.height()),
            QRectF(row.left() + c.sizeRight, row.top(), c.totalRight - c.sizeRight, row.height())};
}

// A tab label: semibold in the chrome text with an underline when selected, medium and soft
// otherwise.
class TabButton final : public QAbstractButton {
  public:
    explicit TabButton(QWidget* parent) : QAbstractButton(parent) {
        // Being checkable, the button flips its own state on a click before clicked is emitted. A
        // click on the selected tab therefore unchecks it until refresh() sets the state again.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    // updateGeometry makes the layout ask for the size hint again, since the insets are part of
    // it.
    void setInsets(int top, int bottom) {
        top_ = top;
        bottom_ = bottom;
        updateGeometry();
    }
    QSize sizeHint() const override {
        // Measured in semibold even when the tab is unselected and drawn in medium, so selecting a
        // tab does not change its width. The final 2 in the height is the underline; a text height
        // of 15 with insets 8 and 6 gives 31.
        const QFontMetrics metrics(bookFont(12, QFont::DemiBold));
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + top_ + bottom_ + 2};
    }
    // The width may shrink to 24, far below the text, because paintEvent shortens the label with
    // an ellipsis.
    QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = WindowContext::themeOf(this);
        QPainter p(this);
        const bool on = isChecked();
        const QColor color = on ? argb(theme.chrome.text) : softOf(theme);
        const QFont font = bookFont(12, on ? QFont::DemiBold : QFont::Medium);
        p.setFont(font);
        p.setPen(color);
        // The label box leaves out the bottom 2 pixels, which belong to the underline.
        const QRectF label(4, top_, width() - 8, height() - top_ - bottom_ - 2);
        const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width());
        p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
        if (on) {
            // The underline follows the text as shown, after shortening, and is centred like it,
            // so it does not run past an elided label.
            const double w = std::min(label.width(), QFontMetricsF(font).horizontalAdvance(shown));
            p.fillRect(QRectF((width() - w) / 2, height() - 2, w, 2), color);
        }
    }

  private:
    int top_ = 8;
    int bottom_ = 6;
};

// A side filter: two small bars over each other in the side colours.
class SidesButton final : public QAbstractButton {
  public:
    SidesButton(BookSides sides, QWidget* parent) : QAbstractButton(parent), sides_(sides) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    void setCompact(bool compact) { setFixedSize(compact ? QSize(44, 44) : QSize(26, 22)); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = WindowContext::themeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(argb(theme.chrome.raised));
            const double r = TerminalRadius::sm();
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        const QColor up = argb(theme.chart->up);
        const QColor down = argb(theme.chart->down);
        // The single-side filters paint both bars in one colour. The filter for both sides has
        // down over up, the order in which the ladder stacks asks above bids.
        const QColor top = sides_ == BookSides::bids ? up : down;
        const QColor bottom = sides_ == BookSides::asks ? down : up;
        // The two 3-pixel bars with a 2-pixel gap are 8 high, hence the 4 above the centre. In a
        // 26 by 22 button they start at x = 6 and cover y 7 to 10 and 12 to 15.
        const QPointF at((width() - 14) / 2.0, height() / 2.0 - 4);
        p.fillRect(QRectF(at, QSizeF(14, 3)), top);
        p.fillRect(QRectF(at + QPointF(0, 5), QSizeF(14, 3)), bottom);
    }

  private:
    BookSides sides_;
};

// The grouping step in a bordered box with a small icon; a tap opens the step menu.
class GroupButton final : public QAbstractButton {
  public:
    explicit GroupButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
    }
    void setInsets(int vertical) {
        inset_ = vertical;
        updateGeometry();
    }
    // The 32 pixels beyond the text cover what paintEvent lays out, 8 before the label, 6 between
    // label and icon, 10 for the icon and 6 after it, with 2 to spare. Change these numbers
    // together with the ones there. Both use font(), which refresh() sets.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 8 + 10 + 6 + 8, metrics.height() + 2 * inset_};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = WindowContext::themeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = TerminalRadius::sm();
        p.setPen(QPen(argb(theme.chrome.border), 1));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
        // pixels and keeps it inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.setPen(argb(theme.chrome.text));
        p.setFont(font());
        const QRectF label(8, 0, width() - 8 - 10 - 6 - 6, height());
        p.drawText(label, kLeft, text());
        // The icon: three stacked strokes, shortest at the bottom.
        const double x = width() - 6 - 10;
        const double y = height() / 2.0 - 4;
        const QColor soft = softOf(theme);
        // The strokes are 10, 7 and 4 wide, shifted by 0, 1.5 and 3, which keeps them centred over
        // each other.
        for (int i = 0; i < 3; ++i) {
            p.fillRect(QRectF(x + i * 1.5, y + i * 3.5, 10 - i * 3, 1.4), soft);
        }
    }

  private:
    int inset_ = 4;
};

// Price, Qty and Total (or Time) above the rows, in the ladder's columns.
class Captions final : public QWidget {
  public:
    explicit Captions(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }
    void setTexts(QString a, QString b, QString c) {
        texts_ = {std::move(a), std::move(b), std::move(c)};
        update();
    }
    const std::array<QString, 3>& texts() const { return texts_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(bookFont(11, QFont::Normal));
        p.setPen(softOf(WindowContext::themeOf(this)));
        // These are the boxes the rows use, so captions line up with the columns as long as this
        // widget is as wide as the ladder below it.
        const auto boxes = columnBoxes(QRectF(rect()));
        p.drawText(boxes.price, kLeft, texts_[0]);
        p.drawText(boxes.size, kRight, texts_[1]);
        p.drawText(boxes.total, kRight, texts_[2]);
    }

  private:
    std::array<QString, 3> texts_;
};

}  // namespace

namespace book_detail {

// The ladder: a layout computed from the desk's book at each paint and drawn in one go.
class LadderView final : public QWidget {
  public:
    LadderView(BookPanel& panel, SymbolDesk& desk, QWidget* parent)
        : QWidget(parent), panel_(panel), desk_(desk) {
        // In a right-to-left layout Qt swaps left and right alignment when drawing text, while the
        // column boxes are still measured from the left. Fixing the direction keeps texts and
        // boxes together.
        setLayoutDirection(Qt::LeftToRight);
        setMinimumHeight(60);
    }

    // Gives nothing until the desk has a book. The result is not cached: paint and tooltip each
    // compute it from the current size, book and panel state. LadderInput refers to the local
    // book, which lives through the call; the returned layout holds its own texts and rectangles
    // and no reference to the book.
    std::optional<LadderLayout> layoutNow() const {
        const auto book = desk_.book.value();
        if (!book) {
            return std::nullopt;
        }
        const auto theme = WindowContext::themeOf(this);
        return layoutLadder({.book = *book,
                             .sides = panel_.sides(),
                             .group = panel_.group(),
                             .pricing = panel_.pricing(),
                             .last = desk_.last(),
                             .upTick = panel_.upTick(),
                             .width = static_cast<double>(width()),
                             .height = static_cast<double>(height())},
                            LadderLook::of(theme).palette, i18n::Fmt::current(), i18n::t());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto theme = WindowContext::themeOf(this);
        const auto layout = layoutNow();
        if (!layout) {
            p.setFont(bookFont(12, QFont::Normal));
            p.setPen(softOf(theme));
            drawWrappedText(p, QRectF(rect()).adjusted(8, 0, -8, 0), Qt::AlignCenter,
                            i18n::t().book.waiting());
            return;
        }
        paintLadder(p, *layout, LadderLook::of(theme));
    }

    // The spread's box moves with the number of rows above it, so the tooltip asks a fresh layout
    // where it is. Anywhere else, or when a side is empty and there is no spread text, the tip is
    // hidden and the event ignored, which lets Qt offer it to the parent widget. Returning true in
    // both cases keeps the base class from handling it as well.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const auto layout = layoutNow();
            if (layout && !layout->spreadText.isEmpty() &&
                layout->spreadRect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), i18n::t().book.spreadTooltip(), this);
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
        return QWidget::event(event);
    }

  private:
    BookPanel& panel_;
    SymbolDesk& desk_;
};

// The desk's prints, newest first, one row each; rows are painted only as they scroll into view.
class PrintsModel final : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // The swap must stay between the two reset calls, so the view drops its old rows before it
    // reads the new ones. Sharing ownership keeps the list alive while the model shows it, even if
    // the desk moves on to another.
    void setPrints(std::shared_ptr<const std::vector<market::TradePrint>> prints) {
        beginResetModel();
        prints_ = std::move(prints);
        endResetModel();
    }
    // Gives null for a row out of range or before a list is set. The pointer is into the shared
    // list, so use it at once and do not keep it across setPrints.
    const market::TradePrint* print(int row) const {
        return prints_ && row >= 0 && row < static_cast<int>(prints_->size()) ? &(*prints_)[row]
                                                                              : nullptr;
    }
    // A list has no nested rows, so a valid parent has 0.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !prints_ ? 0 : static_cast<int>(prints_->size());
    }
    // Answers just the accessible text. The visible texts do not pass through here: PrintDelegate
    // takes the print itself from the model.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* p = print(index.row());
        if (p == nullptr || role != Qt::AccessibleTextRole) {
            return {};
        }
        return QStringLiteral("%1 %2").arg(p->price).arg(p->size);
    }

  private:
    std::shared_ptr<const std::vector<market::TradePrint>> prints_;
};

class PrintDelegate final : public QStyledItemDelegate {
  public:
    PrintDelegate(BookPanel& panel, PrintsModel& model, QObject* parent)
        : QStyledItemDelegate(parent), panel_(panel), model_(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), BookPanel::kTradeRowHeight};
    }
    // Formats the print at paint time, so a change of language, theme or contract shows with the
    // next repaint and the model needs no update.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* print = model_.print(index.row());
        if (print == nullptr) {
            return;
        }
        // A delegate is no widget, so the theme is looked up from the view being painted.
        const auto theme = WindowContext::themeOf(option.widget);
        const auto look = LadderLook::of(theme);
        const auto row = printRowOf(*print, panel_.pricing(), i18n::Fmt::current());
        const auto boxes = columnBoxes(QRectF(option.rect));
        // The view uses one painter for many rows, so the font and pen set here are put back at
        // the end.
        painter->save();
        painter->setFont(look.price);
        painter->setPen(row.buy ? look.palette.up : look.palette.down);
        painter->drawText(boxes.price, kLeft, row.price);
        painter->setFont(look.size);
        painter->setPen(look.strong);
        painter->drawText(boxes.size, kRight, row.size);
        painter->setFont(look.total);
        painter->setPen(look.palette.soft);
        painter->drawText(boxes.total, kRight, row.time);
        painter->restore();
    }

  private:
    BookPanel& panel_;
    PrintsModel& model_;
};

}  // namespace book_detail

// Gathers the fonts and colours for one theme. The ladder and the trades rows both use it, so
// their columns look alike, and it is built anew at each paint, so a theme change needs no
// invalidation. Price, size and total share one size and differ in weight.
LadderLook LadderLook::of(const TerminalTheme& theme) {
    const QColor soft = softOf(theme);
    return {.price = theme.number({.size = 12, .weight = QFont::Medium}).font,
            .size = theme.number({.size = 12, .weight = QFont::DemiBold}).font,
            .total = theme.number({.size = 12, .weight = QFont::Normal}).font,
            .last = theme.number({.size = 18, .weight = QFont::DemiBold}).font,
            .caption = bookFont(11, QFont::Normal),
            .strong = argb(theme.textPrimary()),
            .palette = {.up = argb(theme.chart->up),
                        .down = argb(theme.chart->down),
                        .soft = soft,
                        .divider = argb(theme.chrome.divider)}};
}

// The depth bars are painted first so that the texts lie over them. Side colours come from the
// layout's palette, the one lastColor was chosen from; fonts and the strong text colour come from
// the look. The painter's font, pen and so on are not restored, so the caller should not count on
// them afterwards.
void paintLadder(QPainter& painter, const LadderLayout& layout, const LadderLook& look) {
    const auto& pal = layout.palette;
    const QColor askBar = bookShade(pal.down, M::kDepthOpacity);
    const QColor bidBar = bookShade(pal.up, M::kDepthOpacity);
    for (const auto& row : layout.rows) {
        // Bars have no width when the shown sizes add up to nothing.
        if (row.depthBar.width() > 0) {
            painter.fillRect(row.depthBar, row.ask ? askBar : bidBar);
        }
    }
    // One font at a time over all rows.
    painter.setFont(look.price);
    // Going column by column sets three fonts for all rows rather than three per row: with 20
    // rows, 3 changes instead of 60.
    for (const auto& row : layout.rows) {
        painter.setPen(row.ask ? pal.down : pal.up);
        painter.drawText(columnBoxes(row.rect).price, kLeft, row.price);
    }
    painter.setFont(look.size);
    painter.setPen(look.strong);
    for (const auto& row : layout.rows) {
        painter.drawText(columnBoxes(row.rect).size, kRight, row.size);
    }
    painter.setFont(look.total);
    painter.setPen(pal.soft);
    for (const auto& row : layout.rows) {
        painter.drawText(columnBoxes(row.rect).total, kRight, row.total);
    }

    const QRectF& mid = layout.middle;
    painter.fillRect(QRectF(mid.left(), mid.top(), mid.width(), 1), pal.divider);
    // QRectF's bottom() is top plus height, so one less puts the line on the last pixel row inside
    // the strip.
    painter.fillRect(QRectF(mid.left(), mid.bottom() - 1, mid.width(), 1), pal.divider);
    painter.setFont(look.last);
    painter.setPen(layout.lastColor);
    // The price may use the whole strip less its insets; the spread is drawn over the right end of
    // the same strip.
    painter.drawText(mid.adjusted(M::kInset, 0, -M::kInset, 0), kLeft, layout.lastText);
    if (!layout.spreadText.isEmpty()) {
        painter.setFont(look.total);
        painter.setPen(pal.soft);
        painter.drawText(layout.spreadRect, kRight, layout.spreadText);
    }

    painter.setFont(look.caption);
    painter.setPen(pal.up);
    // Both share texts are drawn in the one footer box, bids from its left edge and asks from its
    // right.
    painter.drawText(layout.footerText, kLeft, layout.bidsShareText);
    painter.setPen(pal.down);
    painter.drawText(layout.footerText, kRight, layout.asksShareText);
    painter.fillRect(layout.bidBar, pal.up);
    painter.fillRect(layout.askBar, pal.down);
}

// The order of the steps matters. The stack is made before its two pages, whose parent it is, and
// makeTradesPage creates the model, list and label that the prints listener and refresh() use.
// Hence the listeners come after all widgets, and onMarket(), which ends in the first refresh,
// after the listeners and the first prints.
BookPanel::BookPanel(SymbolDesk& desk, QWidget* parent) : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("book-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTabs());
    toolbar_ = makeToolbar();
    column->addWidget(toolbar_);
    captions_ = new Captions(this);
    captions_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(captions_);
    pages_ = new QStackedWidget(this);
    ladder_ = new book_detail::LadderView(*this, desk_, pages_);
    ladder_->setObjectName(QStringLiteral("book-ladder"));
    // The ladder becomes page 0 and the trades page 1, the indexes refresh() selects by.
    pages_->addWidget(ladder_);
    pages_->addWidget(makeTradesPage());
    column->addWidget(pages_, 1);

    marketListener_ = desk_.market().addListener([this] { onMarket(); });
    // A new book changes no other widget, so it needs a repaint of the ladder and not a full
    // refresh. Qt merges several update() calls into one paint, so a burst of books does not cost
    // a layout each.
    bookListener_ = desk_.book.addListener([this] { ladder_->update(); });
    printsListener_ = desk_.prints.addListener([this] {
        printsModel_->setPrints(desk_.prints.value());
        noTrades_->setVisible(printsModel_->rowCount() == 0);
    });
    // Loads the prints the desk already holds, so the list does not wait for the next
    // notification.
    printsModel_->setPrints(desk_.prints.value());
    onMarket();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

BookPanel::~BookPanel() = default;

QWidget* BookPanel::makeTabs() {
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    // The order fixes the indexes: tabs_[0] is the book and tabs_[1] the trades, and they have the
    // same places in the layout, with the stretch after them as item 2. refresh() relies on all
    // three.
    for (const bool trades : {false, true}) {
        auto* tab = new TabButton(strip);
        tab->setObjectName(trades ? QStringLiteral("book-tab-trades")
                                  : QStringLiteral("book-tab-book"));
        connect(tab, &QAbstractButton::clicked, this, [this, trades] { setShowTrades(trades); });
        row->addWidget(tab);
        tabs_.push_back(tab);
    }
    row->addStretch();
    return strip;
}

QWidget* BookPanel::makeToolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    // This must be the order of the BookSides values, because refresh() turns a button's index
    // straight into a BookSides and picks its tip by the same index.
    for (const auto sides : {BookSides::both, BookSides::bids, BookSides::asks}) {
        auto* button = new SidesButton(sides, bar);
        button->setObjectName(QStringLiteral("book-sides-") + bookSidesName(sides));
        connect(button, &QAbstractButton::clicked, this, [this, sides] { setSides(sides); });
        row->addWidget(button);
        sideButtons_.push_back(button);
    }
    row->addStretch();
    auto* group = new GroupButton(bar);
    group->setObjectName(QStringLiteral("book-grouping"));
    groupMenu_ = new QMenu(group);
    groupMenu_->setObjectName(QStringLiteral("book-grouping-menu"));
    // The menu is refilled at each opening, so its steps and check mark fit the current contract
    // and grouping. popup() returns at once; the choice arrives later through the action's signal.
    connect(group, &QAbstractButton::clicked, this, [this, group] {
        refreshGroupMenu();
        groupMenu_->popup(group->mapToGlobal(QPoint(0, group->height())));
    });
    row->addWidget(group);
    groupButton_ = group;
    return bar;
}

QWidget* BookPanel::makeTradesPage() {
    auto* page = new QWidget(pages_);
    page->setLayoutDirection(Qt::LeftToRight);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    printsModel_ = new book_detail::PrintsModel(page);
    trades_ = new QListView(page);
    trades_->setObjectName(QStringLiteral("book-trades"));
    trades_->setLayoutDirection(Qt::LeftToRight);
    // Lets the view measure one row and use that height for all, which holds because PrintDelegate
    // gives every row the same fixed height.
    trades_->setUniformItemSizes(true);
    trades_->setSelectionMode(QAbstractItemView::NoSelection);
    trades_->setFocusPolicy(Qt::NoFocus);
    trades_->setFrameShape(QFrame::NoFrame);
    trades_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    trades_->setModel(printsModel_);
    // A view does not take ownership of its delegate or model, so each gets a parent here: the
    // list for the delegate, the page for the model.
    trades_->setItemDelegate(new book_detail::PrintDelegate(*this, *printsModel_, trades_));
    noTrades_ = new QLabel(page);
    noTrades_->setObjectName(QStringLiteral("book-no-trades"));
    noTrades_->setTextFormat(Qt::PlainText);
    noTrades_->setAlignment(Qt::AlignCenter);
    // While hidden, the label takes no room and the list fills the page.
    stack->addWidget(noTrades_);
    stack->addWidget(trades_, 1);
    return page;
}

// Read from the desk's contract on each call, so ladder, rows and menu follow a contract switch
// without a stored copy.
BookPricing BookPanel::pricing() const {
    return BookPricing::of(desk_.contract());
}

QWidget* BookPanel::ladderView() const {
    return ladder_;
}

std::optional<LadderLayout> BookPanel::ladderLayout() const {
    return ladder_->layoutNow();
}

// The grouping multiplies the contract's tick, so it goes back to 1 when the contract changes.
// That must happen before refresh(), which writes the step text from group_. Without a contract
// the symbol is empty, and moving to or from that state counts as a change too.
void BookPanel::onMarket() {
    const auto& contract = desk_.contract();
    const std::optional<QString> symbol = contract ? std::optional(contract->symbol) : std::nullopt;
    if (lastTick_.onMarket(symbol, desk_.last())) {
        group_ = 1;
    }
    refresh();
}

// Refreshes even when the value is unchanged, as setSides does. The click has already unchecked a
// selected button, and an early return here would leave it looking unselected.
void BookPanel::setShowTrades(bool trades) {
    showTrades_ = trades;
    refresh();
}

void BookPanel::setSides(BookSides sides) {
    sides_ = sides;
    refresh();
}

void BookPanel::setGroup(int group) {
    group_ = group;
    refresh();
}

void BookPanel::refreshGroupMenu() {
    const auto price = pricing();
    const auto& fmt = i18n::Fmt::current();
    groupMenu_->clear();
    for (const int multiplier : kGroupMultipliers) {
        QAction* action = groupMenu_->addAction(groupStepText(multiplier, price, fmt));
        action->setCheckable(true);
        action->setChecked(multiplier == group_);
        action->setData(multiplier);
        connect(action, &QAction::triggered, this, [this, multiplier] { setGroup(multiplier); });
    }
}

// Writes the whole state into the widgets: texts, checks, sizes, visibility and page. It can be
// repeated freely, so each kind of change calls it instead of updating parts. It touches every
// child widget and must not run before the constructor has made them.
void BookPanel::refresh() {
    const auto& texts = i18n::t();
    const bool compact = isCompactView(this);
    tabs_[0]->setText(texts.book.orderBook());
    tabs_[1]->setText(texts.book.marketTrades());
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        // The cast holds because makeTabs puts nothing but TabButtons into tabs_; the side, group
        // and caption casts below rest on their makers in the same way.
        auto* tab = static_cast<TabButton*>(tabs_[i]);
        tab->setChecked((i == 1) == showTrades_);
        tab->setAccessibleName(tab->text());
        tab->setInsets(compact ? 13 : 8, compact ? 11 : 6);
        // In the compact layout the tabs ignore their text width and, with equal stretch, split
        // the strip evenly. Otherwise each tab gets the width of its size hint.
        tab->setSizePolicy(compact ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                           QSizePolicy::Fixed);
        static_cast<QBoxLayout*>(tab->parentWidget()->layout())
            ->setStretch(static_cast<int>(i), compact ? 1 : 0);
    }
    // The trailing spacer keeps the tabs at the start, except in the compact layout.
    static_cast<QBoxLayout*>(tabs_[0]->parentWidget()->layout())->setStretch(2, compact ? 0 : 1);
    const QString sideTips[] = {texts.book.bidsAndAsks(), texts.book.bidsOnly(),
                                texts.book.asksOnly()};
    for (std::size_t i = 0; i < sideButtons_.size(); ++i) {
        auto* button = static_cast<SidesButton*>(sideButtons_[i]);
        button->setChecked(static_cast<BookSides>(i) == sides_);
        button->setToolTip(sideTips[i]);
        button->setAccessibleName(sideTips[i]);
        button->setCompact(compact);
    }
    groupButton_->setText(groupStepText(group_, pricing(), i18n::Fmt::current()));
    groupButton_->setToolTip(texts.book.groupTooltip());
    groupButton_->setAccessibleName(texts.book.groupTooltip());
    // The step is drawn in the font of the ladder's total column, and GroupButton measures itself
    // with the same font.
    groupButton_->setFont(LadderLook::of(WindowContext::themeOf(this)).total);
    static_cast<GroupButton*>(groupButton_)->setInsets(compact ? 14 : 4);
    toolbar_->setVisible(!showTrades_);
    auto* captions = static_cast<Captions*>(captions_);
    if (showTrades_) {
        captions->setTexts(texts.book.price(), texts.book.qty(), texts.book.timeUtc());
    } else {
        captions->setTexts(texts.book.price(), texts.book.qty(), texts.book.total());
    }
    noTrades_->setText(texts.book.noTrades());
    // Checked here as well as in the prints listener, so the first refresh already shows the right
    // state.
    noTrades_->setVisible(printsModel_->rowCount() == 0);
    const auto theme = WindowContext::themeOf(this);
    QPalette pal = noTrades_->palette();
    pal.setColor(QPalette::WindowText, softOf(theme));
    noTrades_->setPalette(pal);
    pages_->setCurrentIndex(showTrades_ ? 1 : 0);
    ladder_->update();
    // A list view paints its rows on its viewport, so that is the widget to repaint. Neither the
    // rows nor the ladder are told about changed panel state; they read it when painted.
    trades_->viewport()->update();
    update();
}

// Registers refresh() for the window's later changes and, when follow() returns true, also runs it
// at once.
void BookPanel::followWindow() {
    if (WindowContext::follow(*this, context_, [this] { refresh(); })) {
        refresh();
    }
}

// The constructor may run before the panel has its place in a window, and the compact flag and
// theme are looked up through that window. Showing is the point where it can be found, and each
// further show checks again.
void BookPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followWindow();
}

}  // namespace pm::app::terminal
