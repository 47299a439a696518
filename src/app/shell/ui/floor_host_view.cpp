/*
 * Ties the floor session to a widget: building the host builds the state, and destroying the host
 * disposes it. The constructor hands the state a set of callbacks for toasts, the push card,
 * deferred work and raising the main window, filled from the options or from process-wide
 * defaults. Widgets further down reach the state by walking up their parents, so the lookup works
 * once they sit below a host. The theme binder points into the state's desk and therefore lives
 * inside the state's lifetime.
 */
#include "app/shell/ui/floor_host_view.h"

#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/mac/mac_windows.h"
#include "app/push/ui/push_permission_card.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/chart_controls/chart_theme_binder.h"
#include "app/terminal/ui/overlay_host.h"
#include "core/detach.h"

namespace pm::app::shell {

FloorHost::FloorHost(FloorHostState::Services services, std::optional<QString> symbol,
                     QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), child_(child) {
    setObjectName(QStringLiteral("floor-host"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
    // A deferred call may be asked for after the host is gone. The weak pointer turns that into a
    // no-op, and the callback is dropped.
    QPointer<FloorHost> self(this);
    FloorHostState::Surface surface{
        .toast = [this](const QString& text, terminal::ToastKind kind) { toast(text, kind); },
        .askForPush =
            [this](const terminal::FloorAlert& alert) {
                if (options_.askForPush) {
                    options_.askForPush(this, alert);
                } else {
                    core::detach(push::askForPushAfter(this, alert),
                                 QStringLiteral("floor: offering push notifications: "));
                }
            },
        .afterFrame =
            [self](std::function<void()> callback) {
                if (self) {
                    // A zero timer runs the callback on a later pass of the event loop. With the
                    // host as its context object, Qt cancels it if the host is destroyed first.
                    QTimer::singleShot(0, self.data(), std::move(callback));
                }
            },
        .bringForward =
            [this](const QString& activationToken) {
                if (options_.showMain) {
                    options_.showMain(activationToken);
                } else {
                    core::detach(mac::MacWindows::instance().showMain(activationToken),
                                 QStringLiteral("floor: bringing the main window forward: "));
                }
            },
    };
    // Must come before the binder, which takes addresses of the desk's chart and active symbol.
    state_ = std::make_unique<FloorHostState>(std::move(services), std::move(symbol),
                                              std::move(surface));
    terminal::SymbolDesk& desk = state_->desk();
    binder_ = std::make_unique<terminal::ui::ChartThemeBinder>(
        terminal::ui::ChartThemeBinder::Args{.controller = &desk.chart(),
                                             .widget = this,
                                             .appearance = options_.appearance,
                                             .catalog = nullptr,
                                             .symbol = &desk.activeSymbol});
}

// The order matters. Left to QWidget's own destructor, the child would outlive the state and the
// binder, because members are destroyed before the base class deletes child widgets. If the child
// was already deleted elsewhere, the pointer is null and the delete does nothing.
FloorHost::~FloorHost() {
    // The content goes first: the phone shell and the pages leave the host they registered with.
    delete child_.data();
    // The binder holds pointers into the desk, so it goes before the state is disposed.
    binder_.reset();
    state_->dispose();
}

FloorHostState* FloorHost::find(const QWidget* widget) {
    // The walk starts at the widget itself, so a host finds its own state, and with nested hosts
    // the nearest wins. A null widget gives null.
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (const auto* host = qobject_cast<const FloorHost*>(at)) {
            return host->state_.get();
        }
    }
    return nullptr;
}

FloorHostState& FloorHost::of(const QWidget* widget) {
    if (FloorHostState* state = find(widget)) {
        return *state;
    }
    throw std::logic_error("No FloorHost above this widget.");
}

void FloorHost::setSymbol(const std::optional<QString>& symbol) {
    state_->setSymbol(symbol);
}

QWidget* FloorHost::toastContext() {
    // The window the trader works in: a symbol window's desk window while it is mounted.
    if (terminal::DeskWindow* key = state_->floorServices().keyDeskWindow()) {
        // A null context, or one that is not a widget, fails the cast and falls through to the
        // host.
        if (auto* context = qobject_cast<QWidget*>(key->toastContext.data())) {
            return context;
        }
    }
    return this;
}

void FloorHost::toast(const QString& text, terminal::ToastKind kind) {
    // The context is looked up for each toast, so it follows whichever window is key at that
    // moment.
    terminal::showToast(toastContext(), text, kind);
}

}  // namespace pm::app::shell
