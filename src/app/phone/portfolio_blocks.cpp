/*
 * Draws the pieces a portfolio list is built from: cards, labelled figures, action buttons and
 * notes. Theme colours are looked up at each paint instead of being stored, so a repaint is enough
 * to show a new theme; the card and the button subscribe to such changes themselves. Sizes and
 * painting share the same constants and font helpers, and the two must stay in step. Tap and
 * long-press handlers are copied to a local before the call, because a handler may destroy the
 * widget that holds it.
 */
#include "app/phone/portfolio_blocks.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"

namespace pm::app::phone {

namespace {

terminal::TerminalTheme blocksThemeOf(const QWidget* widget) {
    return terminal::WindowContext::themeOf(widget);
}

// A theme may leave the stronger tone unset; its plain text colour then stands in.
std::uint32_t blocksStrongText(const terminal::TerminalTheme& theme) {
    return theme.chart->textStrong.value_or(theme.chart->text);
}

std::uint32_t blocksSoftText(const terminal::TerminalTheme& theme) {
    return theme.chart->textSoft.value_or(theme.chart->text);
}

QColor blocksWithAlpha(std::uint32_t argb, double opacity) {
    QColor colour = terminal::argb(argb);
    // Scales the colour's own alpha instead of replacing it: a colour at 0.5 with opacity 0.12
    // ends at 0.06.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

}  // namespace

std::uint32_t portfolioTone(const terminal::TerminalTheme& theme, double value, int decimals) {
    // The sign is that of the rounded figure, so with 2 decimals -0.004 takes the soft colour, not
    // the down colour.
    const int sign = i18n::Fmt::shownSign(value, decimals);
    if (sign > 0) {
        return theme.chart->up;
    }
    if (sign < 0) {
        return theme.chart->down;
    }
    return blocksSoftText(theme);
}

QMargins portfolioListPadding(int bottomInset) {
    // An inset of 80 gives 96 at the bottom; a negative one counts as 0 and gives 16.
    return {12, 4, 12, std::max(0, bottomInset) + 16};
}

QMargins portfolioListPadding(const QWidget* widget) {
    // The search starts at the widget itself and the nearest page wins; a null widget falls
    // through to an inset of 0. The result is a snapshot, so a caller has to ask again after
    // bottomInsetChanged.
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (const auto* page = qobject_cast<const PhoneTabPage*>(at)) {
            return portfolioListPadding(page->bottomInset());
        }
    }
    return portfolioListPadding(0);
}

// --- PortfolioCard ---

PortfolioCard::PortfolioCard(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    column_ = new QVBoxLayout(this);
    // The bottom margin is 12 + 8 = 20, as the space below the card belongs to the widget but lies
    // outside its painted surface.
    column_->setContentsMargins(kPadding, kPadding, kPadding, kPadding + kBelow);
    column_->setSpacing(0);
    // Tests the member, since the parameter has already been moved from.
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    // The card draws no text of its own, so it leaves language changes out.
    terminal::WindowContext::keepFollowing(*this, [this] { update(); }, {.language = false});
}

void PortfolioCard::addWidget(QWidget* child) {
    column_->addWidget(child);
}

QRect PortfolioCard::surface() const {
    return rect().adjusted(0, 0, 0, -kBelow);
}

void PortfolioCard::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = blocksThemeOf(this);
    const double radius = theme.radii().lg;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the centre of the 1-px border pen mid-pixel, which keeps the line
    // sharp under antialiasing.
    shape.addRoundedRect(QRectF(surface()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, terminal::argb(theme.chrome.background));
    // Laid over the background, so the press or focus tint blends with it; a press takes
    // precedence over focus.
    if (pressed_ || (onTap_ && hasFocus())) {
        painter.fillPath(shape, blocksWithAlpha(theme.chrome.accent, pressed_ ? 0.12 : 0.06));
    }
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    painter.drawPath(shape);
}

void PortfolioCard::mousePressEvent(QMouseEvent* event) {
    // The base handler ignores the event, which lets a press on a card without an action travel on
    // to the parent.
    if (!onTap_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    update();
    event->accept();
}

void PortfolioCard::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the tap runs, as the card may be gone afterwards.
    pressed_ = false;
    update();
    // Sliding off the surface before letting go cancels the tap, and so does ending in the 8
    // pixels below it.
    if (surface().contains(event->position().toPoint()) && onTap_) {
        // The local copy keeps the function alive if the handler deletes the card; nothing after
        // the call may touch a member.
        const auto tap = onTap_;
        tap();
    }
}

void PortfolioCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (onTap_ && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        const auto tap = onTap_;
        tap();
        return;
    }
    // Other keys go to the base class, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}

// --- PortfolioFigure ---

PortfolioFigure::PortfolioFigure(QString label, QString value, std::optional<std::uint32_t> colour,
                                 QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)), colour_(colour) {
    setAccessibleName(label_ + QStringLiteral(" ") + value_);
    // Ignored lets the layout set the width regardless of the text; the value then shrinks to fit
    // instead of widening its column.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Fixed once, from the full-size value font. New texts do not alter it, and a shrunken value
    // needs no more height.
    setFixedHeight(sizeHint().height());
}

void PortfolioFigure::setLabel(QString label) {
    if (label == label_) {
        return;
    }
    label_ = std::move(label);
    setAccessibleName(label_ + QStringLiteral(" ") + value_);
    update();
}

// Leaving the colour out drops any earlier one, so the value returns to the strong text colour.
void PortfolioFigure::setValue(QString value, std::optional<std::uint32_t> colour) {
    value_ = std::move(value);
    colour_ = colour;
    setAccessibleName(label_ + QStringLiteral(" ") + value_);
    update();
}

QFont PortfolioFigure::labelFont() const {
    QFont font = this->font();
    font.setPixelSize(kLabelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont PortfolioFigure::valueFont(int width) const {
    QFont font(terminal::kNumberFontFamily);
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(kValueSize);
    const double natural = QFontMetricsF(font).horizontalAdvance(value_);
    if (natural > width && natural > 0 && width > 0) {
        // Scales the size by the ratio of room to natural width and rounds down: a value 80 wide
        // in a room of 60 gives 13 * 60 / 80 = 9.75, so 9 px. The floor of 1 is needed because Qt
        // rejects a pixel size of 0.
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(kValueSize * width / natural))));
    }
    return font;
}

QSize PortfolioFigure::sizeHint() const {
    QFont value(terminal::kNumberFontFamily);
    value.setPixelSize(kValueSize);
    return {QFontMetrics(value).horizontalAdvance(value_),
            QFontMetrics(labelFont()).height() + kGap + QFontMetrics(value).height()};
}

void PortfolioFigure::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = blocksThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont label = labelFont();
    const QFontMetrics labelMetrics(label);
    painter.setFont(label);
    painter.setPen(terminal::argb(theme.chrome.textFaint));
    // The start from the widget's direction: a painter goes by the text's own.
    const Qt::Alignment start =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
        Qt::AlignAbsolute | Qt::AlignTop;
    // The label is cut with an ellipsis at its fixed size, whereas the value below is shrunk, so
    // no digits are replaced. AlignAbsolute keeps Qt from mirroring the side already chosen.
    painter.drawText(QRect(0, 0, width(), labelMetrics.height()), start,
                     labelMetrics.elidedText(label_, Qt::ElideRight, width()));
    const QFont value = valueFont(width());
    painter.setFont(value);
    painter.setPen(terminal::argb(colour_.value_or(blocksStrongText(theme))));
    const int top = labelMetrics.height() + kGap;
    painter.drawText(QRect(0, top, width(), height() - top), start | Qt::TextSingleLine, value_);
}

// --- PortfolioButton ---

PortfolioButton::PortfolioButton(QString label, Options options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)) {
    setText(label);
    setAccessibleName(label);
    // Decided here once from the tap action; setBusy leaves it alone, so a busy button can still
    // be clicked.
    setEnabled(static_cast<bool>(options_.onTap));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kMinHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (options_.onTap) {
        setCursor(Qt::PointingHandCursor);
        clickOnEnter(*this);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (options_.onTap) {
                // Copied for the same reason as in the card: the handler may delete this button
                // and its options.
                const auto tap = options_.onTap;
                tap();
            }
        });
        if (options_.onLongPress) {
            longPress_ = new LongPress(*this, [this] {
                if (options_.onLongPress) {
                    const auto press = options_.onLongPress;
                    press();
                }
            });
        }
    }
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    // A loop count of -1 repeats the 900 ms turn until stop() is called.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    // Has to follow the creation of spin_, which setBusy starts or stops.
    setBusy(options_.busy);
    terminal::WindowContext::keepFollowing(*this, [this] { update(); }, {.language = false});
}

void PortfolioButton::setBusy(bool busy) {
    options_.busy = busy;
    if (busy) {
        // Starting an animation that already runs does nothing, so repeated calls do not make the
        // ring jump.
        spin_->start();
    } else {
        spin_->stop();
    }
    // The spinner and its gap change the size hint by 20, so the layout must ask again.
    updateGeometry();
    update();
}

std::uint32_t PortfolioButton::foreground() const {
    return options_.colour.value_or(blocksStrongText(blocksThemeOf(this)));
}

std::uint32_t PortfolioButton::border() const {
    // A disabled button loses its coloured border, though its label keeps the colour.
    return isEnabled() && options_.colour ? *options_.colour : blocksThemeOf(this).chrome.border;
}

std::optional<std::uint32_t> PortfolioButton::background() const {
    if (!options_.tinted) {
        return std::nullopt;
    }
    // The result carries its alpha in the packed value, so the painter reads it with
    // QColor::fromRgba.
    return blocksWithAlpha(foreground(), kTint).rgba();
}

QSize PortfolioButton::sizeHint() const {
    const int busyWidth = options_.busy ? kSpinner + kSpinnerGap : 0;
    // For a text 50 wide this gives 50 + 8 + 8 = 66, or 86 while busy.
    return {busyWidth + fontMetrics().horizontalAdvance(text()) + 2 * kPaddingX + 8, kMinHeight};
}

QSize PortfolioButton::minimumSizeHint() const {
    // Leaves the text out on purpose of squeezing: a layout may go down to 8 wide, and paintEvent
    // scales the content to match.
    return {2 * kPaddingX, kMinHeight};
}

void PortfolioButton::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = blocksThemeOf(this);
    const double radius = theme.radii().md;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Painted from back to front: tint, press or focus ink, border, content.
    if (const auto fill = background()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(*fill));
        painter.drawRoundedRect(box, radius, radius);
    }
    if (isDown() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(blocksWithAlpha(foreground(), isDown() ? 0.16 : 0.08));
        painter.drawRoundedRect(box, radius, radius);
    }
    painter.setPen(QPen(terminal::argb(border()), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);

    // The content, centred, shrunk as a whole when it is wider than the room.
    const QColor ink = terminal::argb(foreground());
    const double busyWidth = options_.busy ? kSpinner + kSpinnerGap : 0;
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const double room = std::max(1.0, width() - 2.0 * kPaddingX);
    const double content = busyWidth + textWidth;
    // A busy button 60 wide has room for 52; with a text of 45 the content is 14 + 6 + 45 = 65, so
    // the scale is 0.8. Content that fits stays at 1.
    const double scale = content > room ? room / content : 1.0;
    // The order matters: the origin moves to the centre, the scale applies around it, and the last
    // shift is in scaled units. In the example above, 32.5 * 0.8 = 26 left of the centre at 30
    // starts the content at 4, exactly the side padding.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-content / 2.0, 0);
    if (options_.busy) {
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // Inset by 1 on each side so that the 2-px pen stays within the 14-px box.
        const QRectF ring(1, -kSpinner / 2.0 + 1, kSpinner - 2, kSpinner - 2);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise when positive, so the minus
        // sign turns the ring clockwise. The span of 270 leaves a quarter open.
        painter.drawArc(ring, static_cast<int>(-angle_ * 16), 270 * 16);
    }
    painter.setPen(ink);
    const QFontMetricsF metrics(font());
    // Here y = 0 is the button's middle. With an ascent of 12 and a descent of 4 the baseline sits
    // at 4, and the text reaches from -8 to 8.
    painter.drawText(QPointF(busyWidth, (metrics.ascent() - metrics.descent()) / 2), text());
}

// --- PortfolioNote ---

PortfolioNote::PortfolioNote(QString text, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QFont PortfolioNote::textFont() const {
    QFont font = this->font();
    font.setPixelSize(kTextSize);
    return font;
}

// Wraps at the width left between the side spaces and rounds up so that the last line is not
// clipped: at 240 the text gets 192, and a text 33.2 high needs 34 + 48 = 82. A width below 49
// still measures with at least 1.
int PortfolioNote::heightForWidth(int width) const {
    const qreal height =
        terminal::wrappedTextSize(textFont(), std::max(1, width - 2 * kSpace), text_).height();
    return static_cast<int>(std::ceil(height)) + 2 * kSpace;
}

QSize PortfolioNote::sizeHint() const {
    // The height belongs to a width of 240; at other widths the layout relies on heightForWidth.
    return {240, heightForWidth(240)};
}

void PortfolioNote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(textFont());
    painter.setPen(terminal::argb(blocksSoftText(blocksThemeOf(this))));
    // Must use the same inset and font as heightForWidth, or the lines would break differently
    // from the measured ones.
    terminal::drawWrappedText(painter, rect().adjusted(kSpace, kSpace, -kSpace, -kSpace),
                              Qt::AlignCenter, text_);
}

}  // namespace pm::app::phone
