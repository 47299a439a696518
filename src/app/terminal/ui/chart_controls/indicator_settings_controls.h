#pragma once

// The small controls of the study settings dialog: the drop-down of labelled values, the
// number field, an eliding label and the style row.

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/terminal/chart_controls/indicator_settings.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "core/json.h"

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

namespace pm::app::terminal {
class FlowLayout;
}

namespace pm::app::terminal::ui {

class ColorSwatchButton;

// A dense drop-down of values with labels, in 12-pixel text of the chart's strong text colour. It
// shows the current value selected only when it is one of the values (otherwise no selection);
// picking an entry reports its value, also when it is the current one.
class StudyMenu : public QComboBox {
    Q_OBJECT

  public:
    static constexpr int kTextSize = 12;

    struct Entry {
        core::Json value;
        QString label;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit StudyMenu(QWidget* parent = nullptr);

    // Lists the entries (kept when unchanged) and selects the current value.
    void setEntries(std::vector<Entry> entries, const core::Json& current);
    void setCurrentValue(const core::Json& current);
    const std::vector<Entry>& entries() const { return entries_; }

    std::function<void(const core::Json&)> onPicked;

  private:
    // The chart theme's strong text colour, for the shown value and the list.
    void applyColour();

    std::vector<Entry> entries_;
};

// A single-line number field that commits on Enter and when it loses focus: text that is no
// number puts the current value's text back and reports nothing; a number is held to the
// limits (and cut to its integer part in a whole-number field), shown, and reported when it
// differs from the current value. A value set from outside does not replace what is being
// typed while the field has focus.
class NumberField : public QLineEdit {
    Q_OBJECT

  public:
    NumberField(chart_controls::NumberFieldLimits limits, double value, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    // Writes the current value again in the current language's number format.
    void refreshText();

    std::function<void(double)> onCommit;

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void commit();
    QString textOf(double value) const;

    chart_controls::NumberFieldLimits limits_;
    double value_;
};

// One row of the style tab: visibility check box, label, one or two colour swatches and
// trailing controls. Under 380 px of width (with trailing controls) it takes two lines, the
// trailing controls on the second, indented under the label and wrapping (8 px apart, 4 px
// between lines); otherwise one.
class StyleRow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kIndent = 48;
    static constexpr int kTrailingGap = 8;
    static constexpr int kSwatchGap = 6;
    static constexpr int kWrapGap = 4;

    struct Args {
        QString label;
        std::function<void(bool)> onVisible;
        std::function<void(chart::Argb)> onColour;
        // Only rows with a second colour.
        std::function<void(chart::Argb)> onColour2;
        bool hasColour2 = false;
        std::vector<QWidget*> trailing;  // taken over
    };

    StyleRow(Args args, QWidget* parent = nullptr);

    void setShown(bool visible, chart::Argb colour, std::optional<chart::Argb> colour2);
    void setLabel(const QString& label);
    bool twoLines() const { return twoLines_; }
    QCheckBox* checkBox() const { return check_; }
    ColorSwatchButton* swatch() const { return swatch_; }
    ColorSwatchButton* swatch2() const { return swatch2_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void arrange(bool twoLines);
    void indentSecondLine();

    QCheckBox* check_;
    ElidedLabel* label_;
    ColorSwatchButton* swatch_;
    ColorSwatchButton* swatch2_ = nullptr;
    std::vector<QWidget*> trailing_;
    QVBoxLayout* column_;
    QHBoxLayout* first_;
    terminal::FlowLayout* second_;
    bool twoLines_ = false;
    bool arranged_ = false;
};

// Carries a dialog's result to a coroutine that awaits it.
class DialogOutcome : public QObject {
    Q_OBJECT

  signals:
    void settled(bool accepted);
};

}  // namespace pm::app::terminal::ui
