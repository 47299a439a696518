#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/shell/floor_host.h"

namespace pm::app::terminal::ui {
class ChartThemeBinder;
}

namespace pm::app::shell {

class Appearance;

// The view that owns the floor session of the main window: it makes the FloorHostState when it
// is made and disposes it when it goes, and holds the shell's content. Views below it reach the
// state with FloorHost::of. Toasts appear in the key window's desk window when that window shows
// one, else here; the main desk's chart follows the window's theme through a chart theme binder.
class FloorHost : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        // The push card after an alert; none: askForPushAfter on the process's push service.
        std::function<void(QWidget* context, const terminal::FloorAlert& alert)> askForPush;
        // The appearance the main chart's theme follows; none: the process's.
        Appearance* appearance = nullptr;
        // Brings the main window to the front for a tapped notification; none: the windows
        // channel's showMain.
        std::function<void(const QString& activationToken)> showMain;
    };

    FloorHost(FloorHostState::Services services, std::optional<QString> symbol, QWidget* child,
              Options options, QWidget* parent = nullptr);
    ~FloorHost() override;

    // The nearest floor host state above `widget`; std::logic_error "No FloorHost above this
    // widget." when there is none.
    static FloorHostState& of(const QWidget* widget);
    // As `of`, or null.
    static FloorHostState* find(const QWidget* widget);

    FloorHostState& state() const { return *state_; }
    QWidget* child() const { return child_; }
    // A later address's symbol (the desk switches; no navigation).
    void setSymbol(const std::optional<QString>& symbol);

  private:
    void toast(const QString& text, terminal::ToastKind kind);
    QWidget* toastContext();

    Options options_;
    QPointer<QWidget> child_;
    std::unique_ptr<FloorHostState> state_;
    std::unique_ptr<terminal::ui::ChartThemeBinder> binder_;
};

}  // namespace pm::app::shell
