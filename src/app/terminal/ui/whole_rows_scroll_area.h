#pragma once

#include <QScrollArea>

namespace pm::app::terminal {

// A scroll area over a form: a panel of rows (labels, figures, controls) that scrolls when it
// does not fit. Its viewport ends above a row its bottom edge would cut, so that a row shows
// whole or not at all; the ground shows in the gap. A row taller than half the area is cut as in
// any scroll area (it could never show whole).
class WholeRowsScrollArea : public QScrollArea {
  public:
    explicit WholeRowsScrollArea(QWidget* parent = nullptr);

    // The height the viewport gives up at its foot, for tests.
    int heldBack() const { return heldBack_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void fitRows();
    void watch(QWidget* content);

    QWidget* watched_ = nullptr;
    int heldBack_ = 0;
    bool fitting_ = false;
    bool queued_ = false;
};

}  // namespace pm::app::terminal
