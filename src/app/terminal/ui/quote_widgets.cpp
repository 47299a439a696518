/*
 * Holds the small self-painting widgets that the quote card is assembled from. Each setter stores
 * a look and requests a repaint, in most cases only after comparing it with the held one, so
 * repeated refreshes with equal values stay cheap. A layout pass is requested where a size hint
 * depends on what changed, and the paint code must use the same fonts and gaps as those hints.
 * Taps leave through CreditLink's `onTap` and RivalChip's button base class; FitText, GlyphLabel
 * and RangeTrack let the mouse through to what lies beneath.
 */
#include "app/terminal/ui/quote_widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/shown_theme.h"

namespace pm::app::terminal::quote_detail {

QFont uiFont(int pixels, QFont::Weight weight) {
    // The size is in pixels, not points, so text keeps its proportion to the pixel heights and
    // paddings used around it.
    QFont f(uiFontFamily());
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// --- FitText ---

FitText::FitText(QWidget* parent) : ScaledFigureRow(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FitText::setText(const QString& text, const QFont& font, const QColor& colour) {
    setItems({FigureItem{.value = text, .valueFont = font, .valueColor = colour}}, {});
}

void FitText::setRuns(const QString& first, const QFont& firstFont, const QColor& firstColour,
                      const QString& second, const QFont& secondFont, const QColor& secondColour) {
    setItems({FigureItem{.value = first, .valueFont = firstFont, .valueColor = firstColour},
              FigureItem{.value = second, .valueFont = secondFont, .valueColor = secondColour}},
             {});
}

// Joins the runs with no separator, so runs "12" and ".50" read back as "12.50".
QString FitText::text() const {
    QString out;
    for (const auto& item : items()) {
        out += item.value;
    }
    return out;
}

// --- ElidedLine ---

ElidedLine::ElidedLine(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLine::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // Drops a tooltip that belonged to the previous text. The new text may also have another
    // width, so the size hint has to be asked for again.
    setToolTip(QString());
    updateGeometry();
    update();
}

void ElidedLine::setLook(const QFont& font, const QColor& colour) {
    // The font decides both size hints and needs a new layout; the colour needs only a repaint.
    if (font != this->font()) {
        setFont(font);
        updateGeometry();
    }
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

QSize ElidedLine::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text_), m.height()};
}

QSize ElidedLine::minimumSizeHint() const {
    // A minimum width of 0 lets the layout squeeze the line below its text, and paintEvent then
    // elides. Otherwise a long name would force its whole row wider.
    return {0, QFontMetrics(font()).height()};
}

void ElidedLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_);
    const QFontMetrics m(font());
    // drawText never reads markup: names from listings stay plain.
    painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     m.elidedText(text_, Qt::ElideRight, width()));
}

// --- ChangePill ---

ChangePill::ChangePill(QWidget* parent) : QWidget(parent), text_(new FitText(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->addWidget(text_, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ChangePill::set(const QString& text, const QFont& font, const QColor& textColour,
                     const QColor& fill) {
    // Passed on without a comparison, because the child text holds its own state; only the fill is
    // painted by the pill itself.
    text_->setText(text, font, textColour);
    if (fill != fill_) {
        fill_ = fill;
        update();
    }
}

void ChangePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    // The half-pixel inset keeps the smoothed edge inside the widget. A pill 20 px high leaves a
    // shape of 19, and the radius of 9.5 makes its ends half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// --- GlyphLabel ---

GlyphLabel::GlyphLabel(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphLabel::set(char16_t glyph, const QColor& colour) {
    if (glyph == glyph_ && colour == colour_) {
        return;
    }
    glyph_ = glyph;
    colour_ = colour;
    update();
}

void GlyphLabel::paintEvent(QPaintEvent*) {
    // Glyph 0 stands for none: the fixed square keeps its place in the layout but stays unpainted,
    // so its neighbours do not shift.
    if (glyph_ == 0) {
        return;
    }
    QPainter painter(this);
    ui::drawGlyph(painter, rect(), glyph_, colour_, size_);
}

// --- CreditLink ---

CreditLink::CreditLink(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quote-data-credit"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(uiFont(11, QFont::Normal));
}

void CreditLink::set(const QString& text, bool link, int minHeight, const QColor& colour) {
    if (text == text_ && link == link_ && minHeight == minHeight_ && colour == colour_) {
        return;
    }
    text_ = text;
    link_ = link;
    minHeight_ = minHeight;
    colour_ = colour;
    // The underlined font has to be set before updateGeometry, since sizeHint measures with
    // font().
    QFont f = font();
    f.setUnderline(link);
    setFont(f);
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize CreditLink::sizeHint() const {
    const QFontMetrics m(font());
    // A 4 px gap and a 12 px glyph, repeated in paintEvent; change both together. The minimum
    // height applies to links only: with a font height of 14 and a minimum of 24, a link is 24
    // high and plain text 14.
    const int icon = link_ ? 4 + 12 : 0;
    return {m.horizontalAdvance(text_) + icon, std::max(m.height(), link_ ? minHeight_ : 0)};
}

QSize CreditLink::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void CreditLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_);
    const QFontMetrics m(font());
    const int icon = link_ ? 4 + 12 : 0;
    // Room for the glyph is reserved before eliding, so a long credit loses letters and not its
    // link sign.
    const int textWidth = std::max(0, width() - icon);
    const QString shown = m.elidedText(text_, Qt::ElideRight, textWidth);
    // The glyph follows the drawn text, not the widget's edge. At width 200 with 90 px of text,
    // textWidth is 184 and the glyph starts at 94; fully used text puts it at 188, ending exactly
    // at 200. visualRect mirrors both rectangles for right-to-left layouts.
    const int drawn = std::min(textWidth, m.horizontalAdvance(shown));
    const QRect textRect =
        QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, textWidth, height()));
    painter.drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (link_) {
        const QRect glyph = QStyle::visualRect(layoutDirection(), rect(),
                                               QRect(drawn + 4, (height() - 12) / 2, 12, 12));
        ui::drawGlyph(painter, glyph, kLinkGlyph, colour_, 12);
    }
}

void CreditLink::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the widget cancels the tap. An unset `onTap` is skipped, as calling an
    // empty std::function would throw.
    if (link_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()) && onTap) {
        onTap();
    }
    // This still runs on the link after `onTap`, so the callback must not delete the widget
    // directly.
    QWidget::mouseReleaseEvent(event);
}

// --- RivalChip ---

RivalChip::RivalChip(const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    // The symbol is part of the object name and stays fixed; `set` changes only the figure,
    // colours and height.
    setObjectName(QStringLiteral("quote-rival:") + symbol);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(symbol);
}

void RivalChip::set(const RivalFigure& figure, const TerminalTheme& theme, int height) {
    // Colours are resolved before the comparison, so a theme switch repaints the chip even when
    // its figure is unchanged.
    const QColor symbolColour = strongColour(theme);
    const QColor figureColour = toneColour(figure.tone, theme);
    const QColor border = argb(theme.chrome.border);
    if (figure == figure_ && height == height_ && symbolColour == symbolColour_ &&
        figureColour == figureColour_ && border == border_) {
        return;
    }
    // Must be worked out before the members are overwritten below. A change of colour alone then
    // skips the layout pass.
    const bool resized = figure.text != figure_.text || height != height_;
    figure_ = figure;
    symbolColour_ = symbolColour;
    figureColour_ = figureColour;
    border_ = border;
    height_ = height;
    setAccessibleDescription(figure.text);
    if (resized) {
        updateGeometry();
    }
    update();
}

namespace {
constexpr int kChipPadding = 8;
constexpr int kChipGap = 5;

QFont chipSymbolFont() {
    return uiFont(12, QFont::DemiBold);
}
QFont chipFigureFont() {
    QFont f(kNumberFontFamily);
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}
}  // namespace

QSize RivalChip::sizeHint() const {
    // A symbol of 30 px and a figure of 40 px give 30 + 5 + 40 + 16 = 91. paintEvent places its
    // parts with the same fonts and constants.
    const int w = QFontMetrics(chipSymbolFont()).horizontalAdvance(symbol_) + kChipGap +
                  QFontMetrics(chipFigureFont()).horizontalAdvance(figure_.text) + 2 * kChipPadding;
    return {w, height_};
}

void RivalChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border_, 1));
    // The hover fill is the border colour at alpha 60 of 255, so it follows the theme without a
    // colour of its own.
    painter.setBrush(underMouse() ? QColor(border_.red(), border_.green(), border_.blue(), 60)
                                  : QColor(Qt::transparent));
    painter.drawRoundedRect(box, TerminalRadius::sm(), TerminalRadius::sm());
    const int symbolWidth = QFontMetrics(chipSymbolFont()).horizontalAdvance(symbol_);
    const QRect symbolRect = QStyle::visualRect(layoutDirection(), rect(),
                                                QRect(kChipPadding, 0, symbolWidth, height()));
    // In the 91 px chip the figure starts at 8 + 30 + 5 = 43 and gets the remaining 40 px. The
    // lower bound of 0 avoids a negative width when the chip is squeezed.
    const QRect figureRect = QStyle::visualRect(
        layoutDirection(), rect(),
        QRect(kChipPadding + symbolWidth + kChipGap, 0,
              std::max(0, width() - 2 * kChipPadding - symbolWidth - kChipGap), height()));
    painter.setFont(chipSymbolFont());
    painter.setPen(symbolColour_);
    painter.drawText(symbolRect, Qt::AlignCenter | Qt::TextSingleLine, symbol_);
    painter.setFont(chipFigureFont());
    painter.setPen(figureColour_);
    painter.drawText(figureRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     figure_.text);
}

// --- RangeTrack ---

RangeTrack::RangeTrack(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RangeTrack::set(double position, const QColor& track, const QColor& marker) {
    if (position == position_ && track == track_ && marker == marker_) {
        return;
    }
    position_ = position;
    track_ = track;
    marker_ = marker;
    update();
}

double RangeTrack::markerLeft() const {
    // This is the marker's left edge. It travels over the width less the marker's own size, so the
    // marker stays whole at positions 0 and 1 and sits centred at 0.5. The position is not clamped
    // here; dayRangePosition supplies it within 0 to 1.
    return position_ * std::max(0, width() - kMarker);
}

void RangeTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(track_);
    // A 4 px bar centred on the height, with radius 2 for round ends. It is drawn first so that
    // the marker lies on top.
    painter.drawRoundedRect(QRectF(0, mid - 2, width(), 4), 2, 2);
    painter.setBrush(marker_);
    painter.drawEllipse(QRectF(markerLeft(), mid - kMarker / 2.0, kMarker, kMarker));
}

// --- Card ---

Card::Card(QWidget* parent) : QWidget(parent) {}

void Card::setColours(const QColor& fill, const QColor& border) {
    if (fill == fill_ && border == border_) {
        return;
    }
    fill_ = fill;
    border_ = border;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(fill_);
    const double radius = TerminalRadius::md();
    // The inset puts the 1 px pen on pixel centres; on the bare rect, half of the border would
    // fall outside the widget and be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// --- FlowBox ---

FlowBox::FlowBox(int horizontalGap, int verticalGap, QWidget* parent) : QWidget(parent) {
    new FlowLayout(this, horizontalGap, verticalGap);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The number of chip lines depends on the width, so the parent layout has to ask for a height
    // per width. Without this flag, wrapped lines could get too little height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

}  // namespace pm::app::terminal::quote_detail
