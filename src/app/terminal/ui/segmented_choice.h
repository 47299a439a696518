#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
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

}  // namespace pm::app::terminal
