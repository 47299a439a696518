/*
 * Builds the strip's field and buttons and keeps the field and the desk's quick quantity in step.
 * What the user types goes through typedQty to the desk; the presets, steps and reset go through
 * set, which writes both desk and field. Steps count from the desk's value and not from the text,
 * so an emptied field does not lose the quantity. Texts and colours are kept out of the
 * construction, in refreshTexts, so that a change event can apply them again.
 */
#include "app/terminal/ui/quick_qty_panel.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/view_colors.h"

namespace pm::app::terminal::ui {

namespace {

// The largest quantity the ticket sends, exactly representable on the wire.
constexpr std::int64_t kMaxQty = 9'000'000'000'000'000;
// Must hold as many entries as presets_, whose size bounds the loops that index both.
constexpr std::int64_t kPresets[] = {1, 5, 25, 100, 500, 1000};

}  // namespace

QuickQtyPanel::QuickQtyPanel(SymbolDesk& desk, std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), desk_(desk), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("quick-qty"));
    // placeFor centres and clamps with the same width, so the two have to agree.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);

    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    QFont small = caption_->font();
    small.setPixelSize(12);
    caption_->setFont(small);
    column->addWidget(caption_);
    column->addSpacing(6);

    auto* fieldRow = new QHBoxLayout();
    fieldRow->setSpacing(2);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("quick-qty-field"));
    // Lets the empty text through, so the field can be cleared and Enter still closes then. The
    // number of digits is not limited here; typedQty saturates instead.
    field_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field_));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont figures = field_->font();
    figures.setPixelSize(13);
    figures.setWeight(QFont::DemiBold);
    field_->setFont(figures);
    fieldRow->addWidget(field_, 1);
    auto* chevrons = new QVBoxLayout();
    chevrons->setSpacing(0);
    chevronUp_ = new QToolButton(this);
    chevronUp_->setObjectName(QStringLiteral("quick-qty-up"));
    chevronUp_->setText(QStringLiteral("\u25B4"));
    chevronDown_ = new QToolButton(this);
    chevronDown_->setObjectName(QStringLiteral("quick-qty-down"));
    chevronDown_->setText(QStringLiteral("\u25BE"));
    for (QToolButton* chevron : {chevronUp_, chevronDown_}) {
        chevron->setFixedSize(18, 14);
        chevron->setAutoRaise(true);
        chevrons->addWidget(chevron);
    }
    fieldRow->addLayout(chevrons);
    column->addLayout(fieldRow);
    connect(chevronUp_, &QToolButton::clicked, this, [this] { nudge(1); });
    connect(chevronDown_, &QToolButton::clicked, this, [this] { nudge(-1); });
    // textEdited comes from the user's edits and not from setText, so a value written by set()
    // does not come back through here. Text that gives no quantity leaves the desk as it was: with
    // 25 on the desk, deleting both digits ends at 2, the last quantity typed.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto qty = typedQty(text)) {
            desk_.setQuickQty(*qty);
        }
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { close(); });

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    minus_ = button(this, QStringLiteral("quick-qty-minus"));
    minus_->setText(QStringLiteral("\u2212"));
    plus_ = button(this, QStringLiteral("quick-qty-plus"));
    plus_->setText(QStringLiteral("+"));
    connect(minus_, &QPushButton::clicked, this, [this] { nudge(-1); });
    connect(plus_, &QPushButton::clicked, this, [this] { nudge(1); });
    grid->addWidget(minus_, 0, 0);
    grid->addWidget(plus_, 0, 1);
    grid->setRowMinimumHeight(1, 4);  // 10 px between the nudges and the presets
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const std::int64_t n = kPresets[i];
        QPushButton* preset = button(this, QStringLiteral("quick-qty-%1").arg(n));
        preset->setText(QString::number(n));
        connect(preset, &QPushButton::clicked, this, [this, n] { set(n); });
        // Two presets a row, starting at row 2: index 3, the 100, lands in row 3, column 1. The
        // six fill rows 2 to 4, which puts clear and reset in row 5; more presets would run into
        // them.
        grid->addWidget(preset, 2 + static_cast<int>(i) / 2, static_cast<int>(i) % 2);
        presets_[i] = preset;
    }
    clear_ = button(this, QStringLiteral("quick-qty-clear"));
    // Empties the text alone. The desk keeps its quantity, so with 25 there, clear and then plus
    // gives 26. The focus goes to the field for typing a new one.
    connect(clear_, &QPushButton::clicked, this, [this] {
        field_->clear();
        field_->setFocus(Qt::OtherFocusReason);
    });
    reset_ = button(this, QStringLiteral("quick-qty-reset"));
    reset_->setText(QStringLiteral("\u21BA"));
    connect(reset_, &QPushButton::clicked, this, [this] { set(1); });
    grid->addWidget(clear_, 5, 0);
    grid->addWidget(reset_, 5, 1);
    column->addSpacing(10);
    column->addLayout(grid);

    // Key events go to the widget with the focus, so the filter has to sit on the children for
    // Escape and the arrows to work from a button too. This must follow the creation of the
    // children: findChildren sees what exists now, and a widget added later would be left out.
    field_->installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child != field_) {
            child->installEventFilter(this);
        }
    }

    // Opening: the shared quantity, all selected, so that typing replaces it.
    field_->setText(QString::number(desk_.quickQty()));
    field_->selectAll();
    setFocusProxy(field_);
    refreshTexts();
}

QuickQtyPanel::~QuickQtyPanel() = default;

QPushButton* QuickQtyPanel::button(QWidget* parent, const QString& key) {
    auto* b = new QPushButton(parent);
    b->setObjectName(key);
    b->setFixedHeight(32);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumWidth(0);
    return b;
}

// Centres the strip under the chip and keeps it 4 px from the area's sides. In an area 800 wide, a
// chip at left 10 with width 60 asks for 10 + 30 - 100 = -60 and gets 4; the furthest right is
// 596. The inner max keeps the clamp's bounds in order when the area is narrower than the strip
// and its margins; the strip then starts at 4 and runs over the right side.
QPoint QuickQtyPanel::placeFor(const QRect& chip, int areaWidth) {
    const int left = std::clamp(chip.left() + chip.width() / 2 - kWidth / 2, 4,
                                std::max(4, areaWidth - kWidth - 4));
    // QRect's bottom is its last row of pixels, so the 1 steps past the chip and the 6 is the
    // visible gap.
    return {left, chip.bottom() + 1 + 6};
}

// Reads digit by digit, so leading zeros do no harm: "007" gives 7. A character other than a digit
// gives none, unless the value has already saturated, since the rest is then not read.
std::optional<std::int64_t> QuickQtyPanel::typedQty(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - '0';
        // Tests before multiplying, so the sum cannot overflow. At 900'000'000'000'000 a next
        // digit 0 still fits and gives exactly kMaxQty; a next digit 1 lowers the bound to
        // 899'999'999'999'999 and saturates.
        if (value > (kMaxQty - digit) / 10) {
            return kMaxQty;  // saturate rather than wrap
        }
        value = value * 10 + digit;
    }
    if (value < 1) {
        return std::nullopt;
    }
    return value;
}

// The clamp holds the lower end for nudge: one less than 1 asks for 0 and stays at 1.
void QuickQtyPanel::set(std::int64_t qty) {
    const std::int64_t next = std::clamp<std::int64_t>(qty, 1, kMaxQty);
    desk_.setQuickQty(next);
    field_->setText(QString::number(next));
    field_->setCursorPosition(static_cast<int>(field_->text().size()));
}

// The upper end is compared by subtraction, before the sum is formed; a negative delta goes
// straight to the clamp in set().
void QuickQtyPanel::nudge(std::int64_t delta) {
    const std::int64_t current = desk_.quickQty();
    set(delta > 0 && current > kMaxQty - delta ? kMaxQty : current + delta);
}

// Tells the owner and hides nothing itself; without a callback it does nothing.
void QuickQtyPanel::close() {
    if (onClose_) {
        onClose_();
    }
}

// True consumes the key, so the focused widget does not act on it as well: on a button an arrow
// would move the focus. Enter is not handled here, it comes from the field's returnPressed.
bool QuickQtyPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Escape:
                close();
                return true;
            case Qt::Key_Up:
                nudge(1);
                return true;
            case Qt::Key_Down:
                nudge(-1);
                return true;
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Selects again on each showing, so that typing replaces whatever text was left in the field.
void QuickQtyPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    field_->setFocus(Qt::PopupFocusReason);
    field_->selectAll();
}

void QuickQtyPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (refreshesOn(event)) {
        refreshTexts();
    }
}

void QuickQtyPanel::refreshTexts() {
    const auto& texts = i18n::t().ticket.quickQty;
    caption_->setText(texts.quantity());
    minus_->setToolTip(texts.oneLess());
    minus_->setAccessibleName(texts.oneLess());
    plus_->setToolTip(texts.oneMore());
    plus_->setAccessibleName(texts.oneMore());
    chevronUp_->setToolTip(texts.oneMore());
    chevronUp_->setAccessibleName(texts.oneMore());
    chevronDown_->setToolTip(texts.oneLess());
    chevronDown_->setAccessibleName(texts.oneLess());
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const QString tip = texts.setQuantity({.qty = kPresets[i]});
        presets_[i]->setToolTip(tip);
        presets_[i]->setAccessibleName(tip);
    }
    clear_->setText(texts.clear());
    clear_->setToolTip(texts.clearField());
    clear_->setAccessibleName(texts.clearField());
    reset_->setToolTip(texts.resetToOne());
    reset_->setAccessibleName(texts.resetToOne());
    field_->setAccessibleName(texts.quantity());

    const ViewColors colors = ViewColors::of(this);
    const int md = static_cast<int>(TerminalRadius::md());
    const int sm = static_cast<int>(TerminalRadius::sm());
    // Each arg() fills the lowest numbered place still open, in all its occurrences, so the order
    // of the calls matters: the first fills %1 and %2, the next ones %3, %4 and %5.
    const QString sheet = QStringLiteral(
                              "QFrame#quick-qty { background-color: %1; border: 1px solid %2; "
                              "border-radius: %3px; } "
                              "QFrame#quick-qty QPushButton { border: 1px solid %2; "
                              "border-radius: %4px; padding: 0; color: %5; font-size: 12px; "
                              "font-weight: 600; background: transparent; }")
                              .arg(colors.raised.name(), colors.border.name())
                              .arg(md)
                              .arg(sm)
                              .arg(colors.text.name());
    // Restyling sends a palette change of its own: only a new look is applied.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, colors.secondary);
    caption_->setPalette(palette);
}

}  // namespace pm::app::terminal::ui
