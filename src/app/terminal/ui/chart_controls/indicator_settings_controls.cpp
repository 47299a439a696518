/*
 * Implements a drop-down of JSON values, a number field and a style row, which show a value set
 * from outside and report user changes through callbacks. The directions are kept apart: setters
 * from outside do not trigger the callbacks, so an owner can refresh a control from inside its own
 * callback. The menu maps list positions to the values in entries_, and the number field keeps the
 * last accepted number beside the typed text. The style row moves its widgets between one line and
 * two as its width changes.
 */
#include "app/terminal/ui/chart_controls/indicator_settings_controls.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/chart_controls/chart_text.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/color_swatch_button.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/panel_wheel.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::ui {

StudyMenu::StudyMenu(QWidget* parent) : QComboBox(parent) {
    QFont small = font();
    small.setPixelSize(kTextSize);
    setFont(small);
    setFocusPolicy(Qt::StrongFocus);
    leaveWheelToPanel(*this);  // the settings scroll
    // The activated signal comes from a user's pick, not from setCurrentIndex, so selecting a
    // value in code does not reach onPicked.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(entries_.size())) {
            return;
        }
        // The report may rebuild this menu: hand over a copy.
        const core::Json value = entries_[static_cast<std::size_t>(index)].value;
        if (onPicked) {
            onPicked(value);
        }
    });
    WindowContext::keepFollowing(*this, [this] { applyColour(); }, {.language = false});
    applyColour();
}

void StudyMenu::applyColour() {
    // The window's sheet gives drop-downs the interface's text colour; this one's, and its
    // list's, are the chart's strong text while enabled.
    const QString strong = cssRgba(ChartControlsStyle::of(this).textStrong);
    const QString sheet = QStringLiteral(
                              "QComboBox:enabled { color: %1; }"
                              " QComboBox QAbstractItemView { color: %1; selection-color: %1; }")
                              .arg(strong);
    // Setting a style sheet makes Qt style the widget again, so an unchanged colour is left alone.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
}

void StudyMenu::setEntries(std::vector<Entry> entries, const core::Json& current) {
    if (entries != entries_) {
        entries_ = std::move(entries);
        // Adding the first item to an empty combo box selects it; the signals stay blocked through
        // that passing selection, and setCurrentValue then puts the right one in place.
        const QSignalBlocker quiet(this);
        clear();
        for (const Entry& entry : entries_) {
            addItem(entry.label);
        }
    }
    setCurrentValue(current);
}

void StudyMenu::setCurrentValue(const core::Json& current) {
    // Index -1 clears the selection when no entry equals the value; among equal values the first
    // entry wins.
    int index = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].value == current) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index != currentIndex()) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
}

NumberField::NumberField(chart_controls::NumberFieldLimits limits, double value, QWidget* parent)
    : QLineEdit(parent), limits_(limits), value_(value) {
    // Numbers with a sign; the decimal separator only matters to decimal fields.
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setText(textOf(value_));
    // Enter leaves the focus in the field, so the later loss of focus commits once more; that
    // second commit finds the number equal to value_ and reports nothing.
    connect(this, &QLineEdit::returnPressed, this, &NumberField::commit);
}

QString NumberField::textOf(double value) const {
    const chart::ChartFormatPtr format =
        chart_controls::chartFormatOf(i18n::t(), i18n::Fmt::current());
    return chart_controls::numberFieldText(value, limits_.decimals, *format);
}

void NumberField::setValue(double value) {
    const bool changed = value != value_;
    value_ = value;
    // With focus, value_ changes but the text stays. If 20 is typed over 14 and 10 is set from
    // outside, the commit compares 20 with 10 and reports 20; a typed 10 would report nothing.
    if (changed && !hasFocus()) {
        setText(textOf(value_));
    }
}

void NumberField::refreshText() {
    if (!hasFocus()) {
        setText(textOf(value_));
    }
}

void NumberField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    commit();
}

void NumberField::commit() {
    const std::optional<double> number =
        chart_controls::committedNumber(text(), limits_, i18n::Fmt::current());
    if (!number) {
        setText(textOf(value_));
        return;
    }
    // The text is written before the comparison, so typed text that comes down to the current
    // value is still replaced by its proper form.
    setText(textOf(*number));
    if (*number != value_) {
        // Stored before the callback: if the owner answers with setValue of the same number, it
        // finds no change.
        value_ = *number;
        if (onCommit) {
            onCommit(*number);
        }
    }
}

StyleRow::StyleRow(Args args, QWidget* parent)
    : QWidget(parent), trailing_(std::move(args.trailing)) {
    column_ = new QVBoxLayout(this);
    first_ = new QHBoxLayout;
    first_->setSpacing(0);
    second_ = new terminal::FlowLayout(nullptr, kTrailingGap, kWrapGap);
    second_->setContentsMargins(kIndent, 0, 0, 0);
    column_->addLayout(first_);
    column_->addLayout(second_);

    check_ = new QCheckBox(this);
    check_->setAccessibleName(args.label);
    // A check box that reports no state counts as ticked.
    connect(check_, &QCheckBox::stateChanged, this, [onVisible = args.onVisible](int state) {
        if (onVisible) {
            onVisible(state != Qt::Unchecked);
        }
    });
    label_ = new ElidedLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFullText(args.label);
    swatch_ = new ColorSwatchButton(0, this);
    swatch_->onPicked = args.onColour;
    if (args.hasColour2) {
        swatch2_ = new ColorSwatchButton(0, this);
        swatch2_->onPicked = args.onColour2;
    }
    // The row becomes the parent and so the owner of the trailing controls; the pointers must not
    // be null.
    for (QWidget* control : trailing_) {
        control->setParent(this);
    }
    // No final width is known yet, so the row starts on one line and the first resize event
    // decides.
    arrange(false);
}

void StyleRow::setShown(bool visible, chart::Argb colour, std::optional<chart::Argb> colour2) {
    if (check_->isChecked() != visible) {
        // Showing a state must not report it back through onVisible as if the user had clicked.
        const QSignalBlocker quiet(check_);
        check_->setChecked(visible);
    }
    swatch_->setColour(colour);
    // A second colour is ignored in a row without a second swatch, and a missing one leaves that
    // swatch's colour as it was.
    if (swatch2_ && colour2) {
        swatch2_->setColour(*colour2);
    }
}

void StyleRow::setLabel(const QString& label) {
    label_->setFullText(label);
    check_->setAccessibleName(label);
}

void StyleRow::arrange(bool twoLines) {
    // Since twoLines_ starts as false, arranged_ is what lets the constructor's first call
    // through.
    if (arranged_ && twoLines == twoLines_) {
        return;
    }
    arranged_ = true;
    twoLines_ = twoLines;
    // Layout items only wrap the widgets: deleting them leaves the widgets where they are.
    while (QLayoutItem* item = first_->takeAt(0)) {
        // The spacers go with the wrappers, so both lines are filled again from nothing, gaps
        // included.
        delete item;
    }
    while (QLayoutItem* item = second_->takeAt(0)) {
        delete item;
    }
    first_->addWidget(check_);
    first_->addWidget(label_, 1);
    first_->addWidget(swatch_);
    if (swatch2_) {
        first_->addSpacing(kSwatchGap);
        first_->addWidget(swatch2_);
    }
    if (twoLines) {
        column_->setContentsMargins(0, 4, 0, 4);
        column_->setSpacing(4);
        for (QWidget* control : trailing_) {
            second_->addWidget(control);
        }
    } else {
        column_->setContentsMargins(0, 2, 0, 2);
        column_->setSpacing(0);
        for (QWidget* control : trailing_) {
            first_->addSpacing(kTrailingGap);
            first_->addWidget(control);
        }
    }
}

void StyleRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    indentSecondLine();
    // Resizing calls this often; arrange returns early until the row crosses the width limit, so
    // the layouts are not rebuilt on each step.
    arrange(chart_controls::styleRowOnTwoLines(width(), !trailing_.empty()));
}

void StyleRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        indentSecondLine();
}

// The second line is indented at the start edge: on the right in a right-to-left row (the
// flowing line keeps its margins as set, where a box layout would mirror them).
void StyleRow::indentSecondLine() {
    const bool rtl = isRightToLeft();
    second_->setContentsMargins(rtl ? 0 : kIndent, 0, rtl ? kIndent : 0, 0);
}

}  // namespace pm::app::terminal::ui
