#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace pm::app::mac {

// The top-level widget of one of the program's windows: a slot for the app's menu bar above a
// slot for its content. The host makes the windows; the app fills the slots.
class HostView : public QWidget {
    Q_OBJECT
  public:
    explicit HostView(QWidget* parent = nullptr);

    // Takes `content` (or none), deleting what was there before.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setMenuBar(QWidget* menuBar);
    QWidget* menuBar() const { return menuBar_; }

  private:
    void replace(QPointer<QWidget>& slot, QWidget* widget, int index);

    QVBoxLayout* layout_;
    QPointer<QWidget> menuBar_;
    QPointer<QWidget> content_;
};

}  // namespace pm::app::mac
