#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace pm::app::terminal::ui {

// A composer's field: its height follows the wrapped text from one line up to `maxLines`, then
// it scrolls. Return or Enter submits; with Shift they break the line.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    struct Options {
        int maxLines = 4;
        int minHeight = 0;  // pixels, whatever the lines take
        std::function<void()> onSubmit;
    };

    explicit GrowingTextEdit(Options options, QWidget* parent = nullptr);

    // The lines the field is high enough to show now.
    int shownLines() const { return shownLines_; }

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fitHeight();

    Options options_;
    int shownLines_ = 1;
};

}  // namespace pm::app::terminal::ui
