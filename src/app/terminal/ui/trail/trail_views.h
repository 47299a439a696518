#pragma once

// The small auto-trail views the ticket, the positions table and the plan editor share: the
// segmented choice, the worth lines and the note that the trail runs on the server.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/terminal/trading/trail_texts.h"

namespace pm::app::terminal::ui {

// One segment of a TrailChoice: the option's key as objectName, its text and tooltip.
class TrailSegment : public QAbstractButton {
    Q_OBJECT

  public:
    explicit TrailSegment(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 24}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool selected_ = false;
};

// A label over a 24 px box of equal segments, one per option; a tap picks that option's value.
// Values are the options' indexes; TrailChoiceOf binds them to a value type.
class TrailChoice : public QWidget {
    Q_OBJECT

  public:
    struct Option {
        QString key;
        QString text;
        QString tooltip;
    };
    static constexpr int kBoxHeight = 24;

    explicit TrailChoice(QWidget* parent = nullptr);
    // Rebuilds the segments only when the keys change; texts are set in place.
    void setOptions(const QString& label, const std::vector<Option>& options, int selected);
    int selected() const { return selected_; }
    TrailSegment* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(segments_.size()); }

    std::function<void(int)> onChanged;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshColors();
    QLabel* label_;
    QWidget* box_;
    std::vector<TrailSegment*> segments_;
    int selected_ = -1;
};

// Sets a TrailChoice from typed options and a value, and calls back with the chosen value.
template <class T>
void bindTrailChoice(TrailChoice& choice, const QString& label,
                     const std::vector<trading::TrailChoiceOption<T>>& options, const T& value,
                     std::function<void(T)> onChanged) {
    std::vector<TrailChoice::Option> plain;
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        plain.push_back({options[i].key, options[i].text, options[i].tooltip});
        if (options[i].value == value) {
            selected = static_cast<int>(i);
        }
    }
    choice.setOptions(label, plain, selected);
    choice.onChanged = [options, onChanged = std::move(onChanged)](int index) {
        if (onChanged && index >= 0 && index < static_cast<int>(options.size())) {
            onChanged(options[static_cast<std::size_t>(index)].value);
        }
    };
}

// The worth lines, one 10 px block with monospaced figures in the secondary colour.
class TrailWorth : public QLabel {
    Q_OBJECT

  public:
    explicit TrailWorth(QWidget* parent = nullptr);
    void setLines(const std::vector<QString>& lines);

  protected:
    void changeEvent(QEvent* event) override;
};

// A small icon and "Runs on the exchange server: …", wrapping under itself.
class TrailServerNote : public QWidget {
    Q_OBJECT

  public:
    explicit TrailServerNote(QWidget* parent = nullptr);
    QLabel* text() const { return text_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace pm::app::terminal::ui
