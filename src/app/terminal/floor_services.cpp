/*
 * Runs the callbacks that views lend to a window, passes window requests to the intents shared by
 * copies of FloorServices, and picks the leading symbol from the quotes. A DeskWindow ends through
 * dispose, which its destructor also calls; it empties the hooks before destroying the ticket
 * asks.
 */
#include "app/terminal/floor_services.h"

#include <utility>

namespace pm::app::terminal {

void WindowHook::set(const void* owner, Callback run) {
    owner_ = owner;
    run_ = std::move(run);
}

bool WindowHook::clearIf(const void* owner) {
    // A hook without a callback returns false even to the owner it records.
    if (!run_ || owner_ != owner) {
        return false;
    }
    clear();
    return true;
}

void WindowHook::clear() {
    owner_ = nullptr;
    run_ = nullptr;
}

bool WindowHook::run() const {
    if (!run_) {
        return false;
    }
    // A copy: the callback may replace or clear the hook while it runs.
    const Callback callback = run_;
    return callback();
}

DeskWindow::DeskWindow(SymbolDesk& desk, QObject* parent)
    : QObject(parent), desk_(desk), asks_(std::make_unique<trading::TicketAsks>()) {}

DeskWindow::~DeskWindow() {
    dispose();
}

void DeskWindow::dispose() {
    if (disposed_) {
        return;
    }
    // Set before the members are released, so a nested call returns at once.
    disposed_ = true;
    onSearch.clear();
    onResetLayout.clear();
    toastContext.clear();
    asks_.reset();
}

namespace {

// The shared pointer is taken by value, so the coroutine itself keeps the intents alive while
// suspended, even if the FloorServices it came from is gone.
QCoro::Task<void> openWithIntents(std::shared_ptr<const WindowIntents> intents, QString symbol) {
    // A copy: the manager may withdraw its intents while the window opens.
    const OpenSymbolWindow open = intents->openSymbolWindow;
    if (open) {
        co_await open(std::move(symbol));
    }
}

}  // namespace

QCoro::Task<void> FloorServices::openSymbolWindow(QString symbol) const {
    return openWithIntents(windows, std::move(symbol));
}

DeskWindow* FloorServices::keyDeskWindow() const {
    return windows->keyDeskWindow ? windows->keyDeskWindow() : window;
}

core::Observable<FloorServices::Handle>& FloorServices::current() {
    // Deliberately never destroyed: listeners may still let go of it while statics unwind.
    static auto* const handle = new core::Observable<Handle>();
    return *handle;
}

namespace {

double dayChangePercent(const WatchQuote& quote) {
    if (quote.dayOpen == 0.0) {
        return 0.0;
    }
    return (quote.last - quote.dayOpen) / quote.dayOpen * 100.0;
}

}  // namespace

std::optional<QString> leaderOf(const QStringList& symbols,
                                const QHash<QString, WatchQuote>& quotes) {
    std::optional<QString> leader;
    double best = 0.0;
    std::optional<double> runnerUp;
    int quoted = 0;
    for (const auto& symbol : symbols) {
        const auto it = quotes.constFind(symbol);
        if (it == quotes.constEnd()) {
            continue;
        }
        ++quoted;
        const double change = dayChangePercent(*it);
        // The first quoted symbol leads whatever its change, even a negative one. Strict
        // comparison leaves an equal later symbol to the runner-up branch.
        if (!leader || change > best) {
            if (leader) {
                // The displaced leader may be the new second: changes of 1, 3 and 2 give runner-up
                // 1, then 2, and 3 leads.
                runnerUp = runnerUp ? std::max(*runnerUp, best) : best;
            }
            leader = symbol;
            best = change;
        } else {
            runnerUp = runnerUp ? std::max(*runnerUp, change) : change;
        }
    }
    // Changes of 3 and 3 leave the runner-up equal to the best, so there is no leader.
    if (quoted < 2 || !runnerUp || !(best > *runnerUp)) {
        return std::nullopt;
    }
    return leader;
}

}  // namespace pm::app::terminal
