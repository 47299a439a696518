#pragma once

#include <QLayout>
#include <QList>

namespace pm::app::terminal {

// Lays its items out in lines from the start edge, moving to a new line when the next item would
// pass the end edge; items keep their size hints (an item wider than the line gets the line, and
// the height it needs at that width when it has one).
// Lines follow the widget's layout direction.
class FlowLayout : public QLayout {
  public:
    FlowLayout(QWidget* parent, int horizontalGap, int verticalGap);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int hGap_;
    int vGap_;
};

}  // namespace pm::app::terminal
