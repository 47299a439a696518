#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace pm::app::terminal {

// Whether the key is the symbol search's: K with Control or Command, without Option, not a
// repeat (a held key opens the search once).
bool isSearchKey(const QKeyEvent& key);

// Makes the symbol search key win over a focused text field, which binds Ctrl+K itself. A
// filter on the window would see only the events sent to the window, so this one filters the
// application once installed and takes the override and the press of events aimed at the view,
// its children or its window, while the view is visible.
class SearchKeyFilter : public QObject {
    Q_OBJECT

  public:
    SearchKeyFilter(QWidget& view, std::function<void()> onSearch);
    ~SearchKeyFilter() override;

    // Starts filtering (once); views call it when first shown.
    void install();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> view_;
    std::function<void()> onSearch_;
    bool installed_ = false;
};

}  // namespace pm::app::terminal
