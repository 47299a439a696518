#pragma once

// The small controls the ticket's sections share: the quote half, the section header, the
// switch, the touch-sized row and a number field with its caption and suffix.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pm::app::terminal::ui {

// One line, cut with an ellipsis at the width it is given; the full text is the tooltip's.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;
    void setFullText(const QString& text) {
        const bool changed = text != full_;
        full_ = text;
        elide();
        // The size hint is the full text's, whatever the elided one shows.
        if (changed) {
            updateGeometry();
        }
    }
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(full_) + contentsMargins().left() +
                    contentsMargins().right() + 2,
                QLabel::sizeHint().height()};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

  private:
    void elide() {
        const QMargins m = contentsMargins();
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width() - m.left() - m.right()));
    }
    QString full_;
};

// One side of the quote row: a rounded box with the caption above the value. Selected: filled
// with the side's colour, texts in the chip text colour; otherwise a faint fill and border in
// the colour, texts in it. Tappable only while a price is known.
class QuoteHalf : public QAbstractButton {
    Q_OBJECT

  public:
    explicit QuoteHalf(QWidget* parent = nullptr);
    struct Look {
        QString caption;
        QString value;
        QColor color;
        QColor chipText;
        bool selected = false;
        QString tooltip;
        bool tappable = false;
    };
    void display(const Look& look);
    const Look& look() const { return look_; }
    QSize sizeHint() const override { return {100, 54}; }
    QSize minimumSizeHint() const override { return {40, 54}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
};

// A tappable row with the section's title in bold and a chevron that shows whether it is open.
class SectionHeader : public QAbstractButton {
    Q_OBJECT

  public:
    SectionHeader(bool touch, QWidget* parent = nullptr);
    void display(const QString& title, bool open, const QString& tooltip);
    bool isOpen() const { return open_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool touch_;
    bool open_ = true;
};

// A section of the ticket that folds: its header over its body, in a column laid on the
// section. A tap on the header calls `toggle`; the section fills `content()`.
class SectionFold {
  public:
    SectionFold(QWidget& section, bool touch, const QString& key, std::function<void()> toggle);
    QWidget* body() const { return body_; }
    QVBoxLayout* content() const { return content_; }
    // The header's title, tip and chevron, and the body shown while open.
    void display(const QString& title, bool open, const QString& tooltip) const;

  private:
    SectionHeader* header_;
    QWidget* body_;
    QVBoxLayout* content_;
};

// An on/off switch. Docked it is drawn at 75 % with a tight target; otherwise at full size with
// padding round it. Without an action it is disabled. A tap toggles and reports the new value;
// the owner sets the shown value from its state.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

  public:
    ToggleSwitch(bool compact, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    std::function<void(bool)> onToggled;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize trackSize() const;
    bool compact_;
    bool on_ = false;
};

// Sets the style sheet only when it changes: restyling repolishes the widget and its children.
inline void restyle(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet) {
        widget->setStyleSheet(sheet);
    }
}

// Qt sends a change event for every tooltip or accessible name set, equal or not: the live
// parts, refreshed at every market frame, set them only when they change.
inline void setTip(QWidget* widget, const QString& tip) {
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
}
inline void setName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
    }
}

// What a view showed last, so that a refresh with nothing new sets nothing: `changed` is true,
// and keeps the state, when it differs from the last one (or after `forget`).
template <typename State>
class LastShown {
  public:
    bool changed(const State& next) {
        if (last_ && *last_ == next) {
            return false;
        }
        last_ = next;
        return true;
    }
    void forget() { last_.reset(); }

  private:
    std::optional<State> last_;
};

// Rows of the sheet are at least this tall.
inline constexpr int kTouchRowHeight = 44;
// The row unchanged when docked, at least 44 points high in the sheet.
void touchRow(QWidget* row, bool touch);

// A line edit whose user edits (never the owner's rewrites) reach `onEdited`; setShownText
// leaves the text and caret alone when it already reads so.
class TicketField : public QLineEdit {
    Q_OBJECT

  public:
    explicit TicketField(QWidget* parent = nullptr);
    void setShownText(const QString& text);
    std::function<void(const QString&)> onEdited;
    std::function<void()> onFinished;  // focus left

  protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// A small caption above a bold field with an optional suffix; the tooltip covers both.
class CaptionedField : public QWidget {
    Q_OBJECT

  public:
    explicit CaptionedField(QWidget* parent = nullptr);
    void display(const QString& caption, const QString& suffix, const QString& tooltip);
    TicketField* field() const { return field_; }

  private:
    QLabel* caption_;
    TicketField* field_;
    QLabel* suffix_;
};

}  // namespace pm::app::terminal::ui
