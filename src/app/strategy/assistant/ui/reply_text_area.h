#pragma once

#include <QTextEdit>

#include <memory>

class QLayout;
class QTextDocument;
class QWheelEvent;

namespace pm::app::strategy::ui {

// Selectable text of a chat entry: a read-only text edit without frame, padding, background or
// scroll bars that is as high as its text at the width it gets. Its content is only ever put in
// with a text cursor (characters and formats), never as markup. Wheel events go to the list.
class ReplyTextArea : public QTextEdit {
  public:
    explicit ReplyTextArea(QWidget* parent = nullptr);
    ~ReplyTextArea() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    // A copy of the text for heights at widths other than the shown one: laying the shown text
    // out at a width a layout only asks about would paint it at that width until the next pass.
    mutable std::unique_ptr<QTextDocument> measuring_;
};

// Margins by side: `leading` on the side a line starts in the widget's layout direction. A
// layout keeps its own left and right margins when the direction turns.
void setSideMargins(QLayout& layout, const QWidget& widget, int leading, int top, int trailing,
                    int bottom);

}  // namespace pm::app::strategy::ui
