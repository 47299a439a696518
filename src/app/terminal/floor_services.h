#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/terminal/account_feed.h"
#include "app/terminal/trading/ticket_model.h"
#include "app/terminal/window_intents.h"
#include "core/observable.h"

namespace pm::app::chat {
class ChatController;
}

namespace pm::app::terminal {

class SymbolDesk;

// A callback a view puts on a desk window, with the token of the view that put it there.
// std::function has no identity, so a view that leaves clears the hook only while it still holds
// its own token: another view may have replaced the callback meanwhile. The callback says whether
// it did anything: a view that is not shown declines.
class WindowHook {
  public:
    using Callback = std::function<bool()>;

    void set(const void* owner, Callback run);
    // Clears the hook when `owner` put the callback now held; returns whether it did.
    bool clearIf(const void* owner);
    void clear();
    // Runs the callback when one is set; returns whether it did anything.
    bool run() const;

    bool isSet() const { return static_cast<bool>(run_); }
    const void* owner() const { return owner_; }
    // The callback held (empty when none), so a view that takes the hook for a while can put
    // the previous one back.
    const Callback& callback() const { return run_; }
    explicit operator bool() const { return isSet(); }

  private:
    const void* owner_ = nullptr;
    Callback run_;
};

// Joins one symbol desk to the window that shows it, so menus can reach that window's desk, ask
// its ticket to open, open its symbol search, reset its layout and show toasts in it. The window
// owns its ticket asks; the desk stays its owner's to dispose.
class DeskWindow : public QObject {
    Q_OBJECT

  public:
    explicit DeskWindow(SymbolDesk& desk, QObject* parent = nullptr);
    ~DeskWindow() override;
    DeskWindow(const DeskWindow&) = delete;
    DeskWindow& operator=(const DeskWindow&) = delete;

    SymbolDesk& desk() const { return desk_; }
    // Null once disposed.
    trading::TicketAsks* asks() const { return asks_.get(); }

    // Opens the window's symbol search.
    WindowHook onSearch;
    // Restores the window's default dock layout.
    WindowHook onResetLayout;
    // Where toasts for this window are shown (symbol windows); null elsewhere or once gone.
    QPointer<QObject> toastContext;

    // Disposes the ticket asks (not the desk); idempotent.
    void dispose();
    bool disposed() const { return disposed_; }

  private:
    SymbolDesk& desk_;
    std::unique_ptr<trading::TicketAsks> asks_;
    bool disposed_ = false;
};

// The trading objects of the signed-in session, as the floor host publishes them for menus,
// symbol windows, the status-item bridge and bot pages. Set once; the host owns all three.
struct FloorServices {
    AccountFeed* feed = nullptr;
    chat::ChatController* chat = nullptr;
    DeskWindow* window = nullptr;
    // The window manager's intents; every copy of these services shares the one set.
    std::shared_ptr<WindowIntents> windows = std::make_shared<WindowIntents>();

    // A window of its own for the symbol, through the window manager; nothing without one.
    QCoro::Task<void> openSymbolWindow(QString symbol) const;
    // The window manager's key desk window; the main window's without a window manager.
    DeskWindow* keyDeskWindow() const;

    using Handle = std::shared_ptr<const FloorServices>;
    // The process-wide handle: null at start and after the floor host goes; a new value for each
    // floor session. Main thread only.
    static core::Observable<Handle>& current();
};

// The contract of a rivalry that leads on the day: the first symbol, in list order, with the
// highest change from its day open (0 for a day open of 0), strictly above every other quoted
// symbol. None with fewer than two quotes or a tie at the top. Symbols without a quote are skipped.
std::optional<QString> leaderOf(const QStringList& symbols,
                                const QHash<QString, WatchQuote>& quotes);

}  // namespace pm::app::terminal
