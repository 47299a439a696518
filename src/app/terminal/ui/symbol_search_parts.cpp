/*
 * Draws the result rows, filter chips and glyph buttons of the symbol search. The model keeps its
 * own copy of the rows for the row count and the accessible texts, while the delegate paints from
 * the view's rows by row number, so the two lists must be kept in step. resultRowLayout gives the
 * geometry to both painting and tooltips, which keeps the mark's hover area on the drawn mark.
 * Chips and glyph buttons are handed their colours and paint from what they were last given.
 */
#include "app/terminal/ui/symbol_search_parts.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::search_detail {
namespace {

constexpr double kPadding = 12;
constexpr double kCircle = 30;
constexpr double kIcon = 17;
constexpr double kGap = 10;
constexpr double kSymbolColumn = 72;
constexpr double kMark = 18;
constexpr double kCategoryMax = 120;

// Themes without a strong text colour fall back to the chart's normal text colour.
QColor strongOf(const TerminalTheme& theme) {
    return argb(theme.chart->textStrong.value_or(theme.chart->text));
}

// Draws `text` into `box` from `x`, cut with an ellipsis when it does not fit; the x after it,
// or none when it was cut (nothing more fits).
std::optional<double> drawRun(QPainter& painter, const QRectF& box, double x, const QString& text,
                              const QFont& font, const QColor& colour, bool rtl) {
    // An empty run takes no room and returns x, so the runs after it still get drawn.
    if (text.isEmpty()) {
        return x;
    }
    const QFontMetricsF m(font);
    // Room left after the earlier runs: in a box from 134 to 550 with x at 200, it is 350.
    const double room = box.width() - (x - box.left());
    const double width = m.horizontalAdvance(text);
    const bool cut = width > room;
    const QString shown = cut ? m.elidedText(text, Qt::ElideRight, std::max(0.0, room)) : text;
    // A cut run is measured again, since right-to-left placement needs the width really drawn.
    const double drawn = cut ? m.horizontalAdvance(shown) : width;
    painter.setFont(font);
    painter.setPen(colour);
    // In right-to-left rows the runs are laid from the right edge.
    const double left = rtl ? box.right() - (x - box.left()) - drawn : x;
    // The extra pixel is slack for the text box alone. The returned x leaves it out, so it does
    // not add up between runs.
    painter.drawText(QRectF(left, box.top(), drawn + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (cut) {
        return std::nullopt;
    }
    return x + width;
}

// The symbol over at most two lines, broken where the first line is full.
std::pair<QString, QString> twoLines(const QString& symbol, const QFontMetricsF& m, double width) {
    if (m.horizontalAdvance(symbol) <= width) {
        return {symbol, {}};
    }
    qsizetype fit = symbol.size();
    // Drops characters from the end until the first line fits, but keeps at least one. If each
    // letter were 9 wide, a 12-letter symbol in a width of 72 would break after 8 letters, leaving
    // 4 for the second line.
    while (fit > 1 && m.horizontalAdvance(symbol.left(fit)) > width) {
        --fit;
    }
    return {symbol.left(fit), m.elidedText(symbol.mid(fit), Qt::ElideRight, width)};
}

}  // namespace

QFont searchFont(int pixels, QFont::Weight weight) {
    QFont f(uiFontFamily());
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// --- ResultsModel ---

void ResultsModel::setRows(const std::vector<market::SymbolInfo>& rows) {
    // The same symbols in the same order count as unchanged even if other fields differ. The size
    // test must come first, as std::equal reads as many items from rows_ as rows has.
    const bool sameSymbols =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const auto& a, const auto& b) { return a.symbol == b.symbol; });
    if (sameSymbols) {
        // Announcing changed data instead of a reset lets the list keep its scroll position and
        // current item.
        rows_ = rows;
        // An empty list has no first or last index to report.
        if (!rows_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        }
        return;
    }
    beginResetModel();
    // The rows may change only between the begin and end calls, or attached views would hold stale
    // indexes.
    rows_ = rows;
    endResetModel();
}

// The list is flat, so a valid parent has no children.
int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const auto& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.symbol;
        case Qt::AccessibleDescriptionRole:
            return row.name;
        default:
            return {};
    }
}

// --- ResultsDelegate ---

ResultRowLayout resultRowLayout(const QRectF& row, bool sheet, Qt::LayoutDirection direction) {
    // Works left to right, then mirrors. For a 720 × 52 dialog row at 0: circle 12–42, symbol
    // 52–124, name 134–550, category 560–680, mark 690–708. A sheet row has no category, so its
    // name runs up to the gap before the mark.
    const double mid = row.center().y();
    double x = row.left() + kPadding;
    ResultRowLayout out;
    out.circle = QRectF(x, mid - kCircle / 2, kCircle, kCircle);
    x += kCircle + kGap;
    out.symbol = QRectF(x, row.top(), kSymbolColumn, row.height());
    x += kSymbolColumn + kGap;
    const double markLeft = row.right() - kPadding - kMark;
    out.mark = QRectF(markLeft, mid - kMark / 2, kMark, kMark);
    const double nameRight = markLeft - kGap - (sheet ? 0 : kCategoryMax + kGap);
    // On a very narrow row the name shrinks to nothing rather than getting a negative width.
    out.name = QRectF(x, row.top(), std::max(0.0, nameRight - x), row.height());
    if (!sheet) {
        out.category =
            QRectF(markLeft - kGap - kCategoryMax, row.top(), kCategoryMax, row.height());
    }
    if (direction == Qt::RightToLeft) {
        const auto mirror = [&](QRectF r) {
            if (r.isNull()) {
                return r;
            }
            // Reflects the box about the row's middle: in a row from 0 to 720, the circle at 12–42
            // moves to 678–708.
            r.moveLeft(row.left() + row.right() - r.right());
            return r;
        };
        out.circle = mirror(out.circle);
        out.symbol = mirror(out.symbol);
        out.name = mirror(out.name);
        out.category = mirror(out.category);
        out.mark = mirror(out.mark);
    }
    return out;
}

// Holds the view by reference and does not own it; the view must outlive the delegate's painting.
ResultsDelegate::ResultsDelegate(const SymbolSearchView& view, QObject* parent)
    : QStyledItemDelegate(parent), view_(view) {}

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, SymbolSearchView::kRowHeight};
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const auto& rows = view_.rows();
    // The index comes from the model but the rows from the view, so a row the view no longer has
    // is skipped. This stands before save() so that the early return leaves the painter balanced.
    if (index.row() < 0 || index.row() >= static_cast<int>(rows.size())) {
        return;
    }
    const market::SymbolInfo& contract = rows[index.row()];
    const TerminalTheme theme = WindowContext::themeOf(&view_);
    const bool sheet = view_.isSheet();
    const Qt::LayoutDirection direction = option.direction;
    const bool rtl = direction == Qt::RightToLeft;
    const QRectF row = option.rect;
    const ResultRowLayout layout = resultRowLayout(row, sheet, direction);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    // Painted first so that the icon and texts lie on top. The icon's circle has the same fill, so
    // it blends into a highlighted row.
    if (!sheet && index.row() == view_.highlight()) {
        painter->fillRect(row, argb(theme.chrome.sunken));
        const QRectF edge = rtl ? QRectF(row.right() - 2, row.top(), 2, row.height())
                                : QRectF(row.left(), row.top(), 2, row.height());
        painter->fillRect(edge, argb(theme.chrome.accent));
    }

    painter->setPen(Qt::NoPen);
    painter->setBrush(argb(theme.chrome.sunken));
    painter->drawEllipse(layout.circle);
    paintSymbolIcon(*painter, layout.circle.center() - QPointF(kIcon / 2, kIcon / 2), kIcon,
                    contract.symbol, SymbolIconLook::of(theme));

    const QColor strong = strongOf(theme);
    const QColor dim = argb(theme.chrome.textSecondary);
    const QFont symbolFont = searchFont(15, QFont::Bold);
    painter->setFont(symbolFont);
    painter->setPen(strong);
    const QFontMetricsF symbolMetrics(symbolFont);
    const auto align = Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine;
    if (sheet) {
        const auto [first, second] =
            twoLines(contract.symbol, symbolMetrics, layout.symbol.width());
        if (second.isEmpty()) {
            painter->drawText(layout.symbol, align, first);
        } else {
            const double h = symbolMetrics.height();
            const double top = layout.symbol.center().y() - h;
            painter->drawText(QRectF(layout.symbol.left(), top, layout.symbol.width(), h), align,
                              first);
            painter->drawText(QRectF(layout.symbol.left(), top + h, layout.symbol.width(), h),
                              align, second);
        }
    } else {
        painter->drawText(
            layout.symbol, align,
            symbolMetrics.elidedText(contract.symbol, Qt::ElideRight, layout.symbol.width()));
    }

    // The name in three runs around the first match; never rich text.
    const QFont nameFont = searchFont(13, QFont::Normal);
    const QFont matchFont = searchFont(13, QFont::Bold);
    // Read from the field at paint time, so the bold part follows the text as it stands now.
    const QString query = view_.queryField()->text();
    double x = layout.name.left();
    if (const auto runs = splitName(contract.name, query)) {
        // Each run starts where the last one ended. Once a run is cut, next is empty and the rest
        // is left out, so nothing follows the ellipsis.
        auto next = drawRun(*painter, layout.name, x, runs->before, nameFont, dim, rtl);
        if (next) {
            next = drawRun(*painter, layout.name, *next, runs->match, matchFont, strong, rtl);
        }
        if (next) {
            drawRun(*painter, layout.name, *next, runs->after, nameFont, dim, rtl);
        }
    } else {
        drawRun(*painter, layout.name, x, contract.name, nameFont, dim, rtl);
    }

    if (!sheet) {
        const QFont categoryFont = searchFont(11, QFont::Normal);
        painter->setFont(categoryFont);
        painter->setPen(dim);
        const QString category = categoryName(i18n::t(), contract.category, view_.feed().catalog());
        painter->drawText(layout.category,
                          Qt::AlignTrailing | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetricsF(categoryFont)
                              .elidedText(category, Qt::ElideRight, layout.category.width()));
    }
    // Asked of the watchlist at each paint, so a toggled mark needs a repaint but no new rows.
    if (view_.feed().watchlist().isWatched(contract.symbol)) {
        ui::drawGlyph(*painter, layout.mark, kWatchedGlyph, argb(theme.chart->up), kMark);
    }
    painter->restore();
}

bool ResultsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || index.row() < 0 ||
        index.row() >= static_cast<int>(view_.rows().size())) {
        return false;
    }
    const auto& contract = view_.rows()[index.row()];
    const ResultRowLayout layout = resultRowLayout(option.rect, view_.isSheet(), option.direction);
    // The event position and option.rect share the viewport's coordinates, so the mark's box can
    // be tested directly.
    if (view_.feed().watchlist().isWatched(contract.symbol) && layout.mark.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), i18n::t().search.onWatchlist(), view);
        return true;
    }
    // Away from the mark an earlier tooltip is taken down, and true reports the event as handled.
    QToolTip::hideText();
    return true;
}

// --- ChipButton ---

ChipButton::ChipButton(const SearchChip& chip, QWidget* parent)
    : QAbstractButton(parent), chip_(chip) {
    setObjectName(chip.key);
    setCursor(Qt::PointingHandCursor);
    // A click on a chip leaves the keyboard focus where it was, such as in the query field.
    setFocusPolicy(Qt::NoFocus);
}

// The weight depends on the selection, so selecting a chip can change its width. sizeHint() and
// painting both use this font.
QFont ChipButton::labelFont() const {
    return searchFont(12, chip_.selected ? QFont::DemiBold : QFont::Medium);
}

QString ChipButton::countText() const {
    return i18n::Fmt::current().number(chip_.count, 0);
}

// Supplies the colours and height that the constructor leaves unset, so call it before the chip is
// shown and again when the theme changes.
void ChipButton::setChip(const SearchChip& chip, const TerminalTheme& theme, int height) {
    chip_ = chip;
    setObjectName(chip.key);
    setAccessibleName(chip.label);
    if (chip.selected) {
        // A selected chip is inverted: the strong text colour fills it and the chart background
        // colours its label.
        fill_ = strongOf(theme);
        text_ = argb(theme.chart->background);
    } else {
        fill_ = argb(theme.chrome.sunken);
        text_ = argb(theme.textPrimary());
    }
    // The count is a copy of the label's colour at 60% opacity; the label itself stays opaque.
    count_ = text_;
    count_.setAlphaF(0.6f);
    height_ = height;
    updateGeometry();
    update();
}

QSize ChipButton::sizeHint() const {
    const QFontMetrics m(labelFont());
    // The 24 leaves 12 on either side of the centred text.
    const int w = m.horizontalAdvance(chip_.label + QStringLiteral("  ") + countText()) + 24;
    return {w, height_};
}

void ChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    // The pill is at most 28 tall, but the whole button takes clicks: at a height of 44 it covers
    // 8–36.
    const int pill = std::min(height(), 28);
    const QRectF r(0, (height() - pill) / 2.0, width(), pill);
    painter.drawRoundedRect(r, pill / 2.0, pill / 2.0);
    const QFont f = labelFont();
    const QFontMetricsF m(f);
    const QString label = chip_.label + QStringLiteral("  ");
    const double labelWidth = m.horizontalAdvance(label);
    const double total = labelWidth + m.horizontalAdvance(countText());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double start = (width() - total) / 2;
    painter.setFont(f);
    // Places a run by its distance from the leading edge. In a 78-wide chip with a 44-wide label
    // and a 10-wide count, start is 12; right to left, the label begins at 22 and the count at 12.
    const auto at = [&](double left, double w) {
        return rtl ? QRectF(width() - left - w, 0, w + 1, height())
                   : QRectF(left, 0, w + 1, height());
    };
    painter.setPen(text_);
    painter.drawText(at(start, labelWidth), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     label);
    painter.setPen(count_);
    painter.drawText(at(start + labelWidth, total - labelWidth),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, countText());
}

// --- GlyphButton ---

GlyphButton::GlyphButton(char16_t glyph, int size, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), size_(size) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void GlyphButton::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void GlyphButton::setGlyphSize(int size) {
    // An unchanged size causes no new layout or repaint.
    if (size != size_) {
        size_ = size;
        updateGeometry();
        update();
    }
}

QSize GlyphButton::sizeHint() const {
    // Leaves a margin of 4 on every side of the glyph.
    return {size_ + 8, size_ + 8};
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Under the mouse the glyph is drawn in a lighter shade of its colour.
    ui::drawGlyph(painter, rect(), glyph_, underMouse() ? colour_.lighter(130) : colour_, size_);
}

}  // namespace pm::app::terminal::search_detail
