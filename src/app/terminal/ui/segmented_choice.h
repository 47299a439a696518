#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pm::app::terminal {

// One choice out of a few, as a row of joined segments: single selection, no check mark, the
// selected segment filled in the accent. Filling, it takes the full width at standard density
// with padded targets and labels on one line scaled down to fit; otherwise it is compact. The
// corners follow the shown theme. The owner sets the selection from its state; a tap reports
// the tapped index.
class SegmentedChoice : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kCompactHeight = 28;
    static constexpr int kFillHeight = 40;
    static constexpr int kLabelSize = 12;

    SegmentedChoice(const QStringList& labels, int selected, bool fill, QWidget* parent = nullptr);

    void setLabels(const QStringList& labels);
    void setSelected(int index);
    void setFill(bool fill);
    int selected() const { return selected_; }
    bool fills() const { return fill_; }
    int count() const { return static_cast<int>(segments_.size()); }
    QAbstractButton* segment(int index) const;

    std::function<void(int)> onChanged;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void place();
    int segmentWidth(int index) const;
    QFont labelFont() const;

    std::vector<QAbstractButton*> segments_;
    int selected_ = -1;
    bool fill_ = false;
};

// The choice over values: segments of (value, label) pairs in display order; the segment whose
// value equals `selected` is shown selected (none when it is not among them), and choosing
// another segment reports its value.
template <typename T>
class SegmentedChoiceOf : public SegmentedChoice {
  public:
    using Option = std::pair<T, QString>;

    SegmentedChoiceOf(std::vector<Option> options, T selected, bool fill, QWidget* parent = nullptr)
        : SegmentedChoice(labelsOf(options), -1, fill, parent), options_(std::move(options)) {
        setSelectedValue(selected);
        SegmentedChoice::onChanged = [this](int index) {
            if (onChanged && index >= 0 && index < static_cast<int>(options_.size())) {
                onChanged(options_[static_cast<std::size_t>(index)].first);
            }
        };
    }

    void setOptions(std::vector<Option> options) {
        const std::optional<T> shown = selectedValue();
        options_ = std::move(options);
        setLabels(labelsOf(options_));
        if (shown) {
            setSelectedValue(*shown);
        }
    }
    void setSelectedValue(const T& value) {
        int index = -1;
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (options_[i].first == value) {
                index = static_cast<int>(i);
                break;
            }
        }
        setSelected(index);
    }
    std::optional<T> selectedValue() const {
        if (selected() < 0) {
            return std::nullopt;
        }
        return options_[static_cast<std::size_t>(selected())].first;
    }
    const std::vector<Option>& options() const { return options_; }

    // Called with the newly chosen value (it hides the index callback of the base).
    std::function<void(T)> onChanged;

  private:
    static QStringList labelsOf(const std::vector<Option>& options) {
        QStringList labels;
        for (const auto& option : options) {
            labels << option.second;
        }
        return labels;
    }

    std::vector<Option> options_;
};

}  // namespace pm::app::terminal
