/*
 * Draws and wires the ticket's small controls. The painted ones (QuoteHalf, SectionHeader,
 * ToggleSwitch) keep what they were last told to show and paint from it, while SectionFold and
 * CaptionedField arrange child widgets in layouts. State flows one way: the owner sets it through
 * display(), setOn() or setShownText(), and user input goes back through a callback or the clicked
 * signal. A control does not change its own shown state on a tap, so the owner has to answer with
 * a new one.
 */
#include "app/terminal/ui/ticket/ticket_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/terminal/ui/view_colors.h"

namespace pm::app::terminal::ui {

namespace {

// Takes the colour by value, so the caller's stays as it is; alpha runs from 0 (clear) to 1
// (opaque).
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace

// --- QuoteHalf ---------------------------------------------------------------------------------

QuoteHalf::QuoteHalf(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(54);
}

void QuoteHalf::display(const Look& look) {
    look_ = look;
    setToolTip(look.tooltip);
    // The caption and value are only painted, never set as the button's text, so assistive tools
    // get the tooltip as the name.
    setAccessibleName(look.tooltip);
    setEnabled(look.tappable);
    update();
}

void QuoteHalf::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one unit wide is centred on its path. Half a unit inwards the border fills exactly the
    // outermost pixels, neither blurred over two nor cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = look_.selected ? look_.color : withAlpha(look_.color, 0.10);
    painter.setPen(look_.selected ? QPen(Qt::NoPen) : QPen(withAlpha(look_.color, 0.45), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 6, 6);

    const QColor text = look_.selected ? look_.chipText : look_.color;
    painter.setPen(text);
    QFont caption = font();
    caption.setPixelSize(11);
    painter.setFont(caption);
    // The two texts meet at mid-height: at 54 high the caption's box spans 6 to 27 and sits on its
    // bottom edge, and the value's box spans 27 to 48 and hangs from its top.
    const QRect top = rect().adjusted(4, 6, -4, -rect().height() / 2);
    painter.drawText(top, Qt::AlignHCenter | Qt::AlignBottom, look_.caption);
    QFont value = font();
    value.setPixelSize(16);
    value.setWeight(QFont::Bold);
    painter.setFont(value);
    const QRect bottom = rect().adjusted(4, rect().height() / 2, -4, -6);
    painter.drawText(bottom, Qt::AlignHCenter | Qt::AlignTop, look_.value);
}

// --- SectionHeader -----------------------------------------------------------------------------

SectionHeader::SectionHeader(bool touch, QWidget* parent) : QAbstractButton(parent), touch_(touch) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionHeader::display(const QString& title, bool open, const QString& tooltip) {
    setText(title);
    open_ = open;
    setToolTip(tooltip);
    setAccessibleName(title);
    updateGeometry();
    update();
}

QSize SectionHeader::sizeHint() const {
    const int room = touch_ ? 12 : 2;
    // With a font 16 high this gives 16 + 4 + 4 = 24 docked and 16 + 24 + 4 = 44 for touch.
    return {120, fontMetrics().height() + 2 * room + 4};
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewColors colors = ViewColors::of(this);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    painter.setFont(bold);
    painter.setPen(colors.text);
    // The title at the leading end, the chevron at the trailing one: down while open, sideways
    // while closed. The sides are placed here, so the alignment is absolute.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Keeps 16 units at the trailing end free for the chevron, which is centred 8 from that edge.
    const QRect area = rtl ? rect().adjusted(16, 0, 0, 0) : rect().adjusted(0, 0, -16, 0);
    painter.drawText(area,
                     Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     text());
    const QPointF c(rtl ? 8.0 : width() - 8.0, height() / 2.0);
    QPainterPath chevron;
    if (open_) {
        chevron.moveTo(c + QPointF(-4, -2));
        chevron.lineTo(c + QPointF(0, 2));
        chevron.lineTo(c + QPointF(4, -2));
    } else {
        // Mirrors the closed chevron: with 1 its tip points right, with -1 left, towards the
        // trailing side in both directions.
        const double s = rtl ? -1.0 : 1.0;
        chevron.moveTo(c + QPointF(-2 * s, -4));
        chevron.lineTo(c + QPointF(2 * s, 0));
        chevron.lineTo(c + QPointF(-2 * s, 4));
    }
    painter.setPen(QPen(colors.secondary, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

// --- SectionFold -------------------------------------------------------------------------------

SectionFold::SectionFold(QWidget& section, bool touch, const QString& key,
                         std::function<void()> toggle) {
    // The layout is installed on the section itself, so the section must not have one yet. Header
    // and body become its children: the fold owns nothing, and its pointers hold only as long as
    // the section lives.
    auto* column = new QVBoxLayout(&section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    header_ = new SectionHeader(touch, &section);
    header_->setObjectName(key);
    // With the section as context, the connection ends when the section is destroyed, so a toggle
    // that captures it is not called afterwards.
    QObject::connect(header_, &QAbstractButton::clicked, &section, std::move(toggle));
    column->addWidget(header_);

    body_ = new QWidget(&section);
    content_ = new QVBoxLayout(body_);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(8);
    column->addWidget(body_);
}

void SectionFold::display(const QString& title, bool open, const QString& tooltip) const {
    header_->display(title, open, tooltip);
    // A hidden body takes no room in the column, so the section shrinks to its header.
    body_->setVisible(open);
}

// --- ToggleSwitch ------------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(bool compact, QWidget* parent)
    : QAbstractButton(parent), compact_(compact) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only the wanted value is reported; on_ stays until the owner calls setOn(). If the owner
    // refuses the change, the switch simply keeps its position. setOn() emits no click, so it
    // cannot call back in here.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onToggled) {
            onToggled(!on_);
        }
    });
}

void ToggleSwitch::setOn(bool on) {
    if (on_ != on) {
        on_ = on;
        update();
    }
    // Outside the check on purpose of the first call: on_ starts as false, so setOn(false) changes
    // nothing but must still set the description.
    setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
}

QSize ToggleSwitch::trackSize() const {
    // The full switch is 40 × 24; docked it is drawn at three quarters of that.
    return compact_ ? QSize(30, 18) : QSize(40, 24);
}

QSize ToggleSwitch::sizeHint() const {
    const QSize track = trackSize();
    // The touch size pads the track to 40 + 16 = 56 by 44; paintEvent centres the track in it, and
    // the padding takes taps too.
    return compact_ ? track : QSize(track.width() + 16, kTouchRowHeight);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewColors colors = ViewColors::of(this);
    const QSize size = trackSize();
    const QRectF track(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0),
                       QSizeF(size));
    const double radius = track.height() / 2.0;
    QColor fill = on_ ? colors.accent : colors.sunken;
    if (!isEnabled()) {
        fill = withAlpha(fill, 0.45);
    }
    painter.setPen(on_ ? QPen(Qt::NoPen) : QPen(colors.border, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4.0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // On sits at the trailing end: right in a left-to-right layout, left in a right-to-left one,
    // and off is the reverse.
    const bool right = on_ != rtl;
    // The knob keeps a gap of 2 all round. In the full switch, 56 wide, the track runs from 8 to
    // 48 and the knob is 20, so x is 26 on the right and 10 on the left.
    const double x = right ? track.right() - 2.0 - knob : track.left() + 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? (on_ ? colors.onAccent : colors.text)
                                 : withAlpha(colors.textSoft, 0.6));
    painter.drawEllipse(QRectF(x, track.top() + 2.0, knob, knob));
}

void touchRow(QWidget* row, bool touch) {
    if (touch) {
        row->setMinimumHeight(kTouchRowHeight);
    }
}

// --- TicketField -------------------------------------------------------------------------------

TicketField::TicketField(QWidget* parent) : QLineEdit(parent) {
    // textEdited, unlike textChanged, is not emitted by setText(), so a text the owner writes does
    // not come back as an edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onEdited) {
            onEdited(text);
        }
    });
}

void TicketField::setShownText(const QString& text) {
    // setText() moves the caret to the end and clears the undo history, which would disturb
    // someone typing in the middle when the owner writes the same text back.
    if (this->text() != text) {
        setText(text);
    }
}

void TicketField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Called on every loss of focus, whether or not the text was edited, and after the base class
    // has handled the event, so the callback may rewrite the text.
    if (onFinished) {
        onFinished();
    }
}

// --- CaptionedField ----------------------------------------------------------------------------

CaptionedField::CaptionedField(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    QFont small = caption_->font();
    small.setPixelSize(10);
    caption_->setFont(small);
    column->addWidget(caption_);
    auto* line = new QHBoxLayout();
    line->setSpacing(2);
    field_ = new TicketField(this);
    QFont bold = field_->font();
    bold.setWeight(QFont::Bold);
    field_->setFont(bold);
    // This only suggests a keyboard to the input method. It filters nothing, so onEdited can still
    // receive text that is not a number.
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->addWidget(field_, 1);
    suffix_ = new QLabel(this);
    suffix_->setTextFormat(Qt::PlainText);
    suffix_->setFont(small);
    line->addWidget(suffix_);
    column->addLayout(line);
}

void CaptionedField::display(const QString& caption, const QString& suffix,
                             const QString& tooltip) {
    caption_->setText(caption);
    suffix_->setText(suffix);
    // An empty label would still cost the line its spacing; hidden, it leaves the full width to
    // the field.
    suffix_->setVisible(!suffix.isEmpty());
    setToolTip(tooltip);
    field_->setToolTip(tooltip);
    // The caption is a separate label not tied to the field, so the field needs its text as a
    // name.
    field_->setAccessibleName(caption);
}

}  // namespace pm::app::terminal::ui
