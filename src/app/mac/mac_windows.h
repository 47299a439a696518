#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/host_api.h"
#include "app/mac/window_records.h"
#include "core/observable.h"
#include "core/shared_task.h"
#include "platform/method_channel.h"

namespace pm::app::terminal {
class DeskWindow;
struct WindowIntents;
}  // namespace pm::app::terminal

namespace pm::app::mac {

class ViewRegistry;

// Runs work once the next frame has been drawn, asking for that frame.
class FrameScheduler {
  public:
    virtual ~FrameScheduler() = default;
    virtual void afterNextFrame(std::function<void()> callback) = 0;
    // Completes once the next frame has been drawn.
    core::SharedTask<void> nextFrame();

    // The event loop's: a zero-time timer, which runs after the paint events already queued.
    static FrameScheduler& standard();
};

// What the window manager follows of the main window's floor: whether its services exist, the
// main window's desk window and the symbol that desk shows. Notifies when any of them changes.
class FloorPresence : public core::ChangeNotifier {
  public:
    using core::ChangeNotifier::ChangeNotifier;
    virtual bool present() const = 0;
    virtual terminal::DeskWindow* mainDeskWindow() const = 0;
    virtual std::optional<QString> activeSymbol() const = 0;
    // Puts the manager's intents on the floor's services, now and on every floor that comes;
    // withdraw takes them off again when `owner` installed the ones held. A floor without
    // services to put them on ignores both.
    virtual void install(terminal::WindowIntents intents);
    virtual void withdraw(const void* owner);

    // The floor as the floor host publishes it (FloorServices::current).
    static FloorPresence& published();
};

// One open symbol window. The view and the desk are filled in when they exist; the rest never
// changes.
struct SymbolWindowSlot {
    const std::int64_t viewId;
    const std::int64_t recordId;
    // The window opens the symbol search once its first frame is drawn.
    const bool searchOnOpen;
    QPointer<QObject> view;
    terminal::DeskWindow* desk = nullptr;
    // Whether `view` was ever set: a view destroyed since then counts as gone.
    bool viewSeen = false;
};
using SlotPtr = std::shared_ptr<SymbolWindowSlot>;
using SlotList = std::vector<SlotPtr>;

// The open symbol windows in the order they were opened. Every change publishes a new list,
// also when only a slot's view arrived.
class WindowSlots : public core::ChangeNotifier {
  public:
    const SlotList& value() const { return slots_; }
    void publish(SlotList list) {
        slots_ = std::move(list);
        notifyListeners();
    }

  private:
    SlotList slots_;
};

// The symbol windows: opened on request and by the stored records whenever the floor services
// appear, all closed (records kept) when they go, their moves and the key window followed over
// the host's windows channel. Main thread only.
class MacWindows : public QObject {
    Q_OBJECT
  public:
    static inline const QString kChannel = QStringLiteral("plovermint/windows");
    static inline const QString kMainTitle = QStringLiteral("PloverMint");
    static inline const QString kDefaultSymbol = QStringLiteral("CLD");

    struct Options {
        platform::PreferencesStore& preferences;
        FloorPresence& floor;
        FrameScheduler& frames = FrameScheduler::standard();
    };

    explicit MacWindows(Options options, QObject* parent = nullptr);
    ~MacWindows() override;

    // The installed manager, else one over the platform's preferences that sees no floor.
    static MacWindows& instance();
    static void setInstance(MacWindows* windows);

    // Once: installs its intents on the floor, loads the records, answers the host's calls,
    // titles the main window, then follows the views and the floor services. A second call
    // returns at once.
    QCoro::Task<void> start(const HostApi& host);

    // A new symbol window for the symbol, else the main desk's, else "CLD"; without a symbol it
    // opens with the search. Without floor services or records only the main window comes up.
    QCoro::Task<void> openSymbol(std::optional<QString> symbol = std::nullopt);
    // Brings the main window forward; `activationToken` is the desktop's permission for the
    // trader's action (a notification's action, ...), empty when none came with it.
    QCoro::Task<void> showMain(QString activationToken = {});
    QCoro::Task<void> setTitle(std::int64_t viewId, QString title);
    // Closes one symbol window from the app; its record stays.
    QCoro::Task<void> close(std::int64_t viewId);

    void attachDesk(SymbolWindowSlot& slot, terminal::DeskWindow* desk);
    std::optional<QString> symbolOf(const SymbolWindowSlot& slot) const;
    std::unique_ptr<terminal::DeskChartStore> chartStoreOf(const SymbolWindowSlot& slot) const;
    void saveSymbol(const SymbolWindowSlot& slot, const QString& symbol);

    // The desk window that menu commands and toasts address: the key symbol window's (none
    // while it has no desk), or the main window's when it is key or no key window is known.
    terminal::DeskWindow* keyDeskWindow() const;

    core::Observable<std::optional<std::int64_t>>& keyView() { return keyView_; }
    // The window (host view) of a view id, or null when the host has none for it.
    QObject* windowOf(std::int64_t viewId) const { return viewOf(viewId); }
    // Named so because "slots" is a Qt keyword.
    WindowSlots& windowSlots() { return slots_; }
    core::Observable<int>& deskEpoch() { return deskEpoch_; }
    // Fires whenever the key view, the slots or the desk epoch do.
    core::ChangeNotifier& changes() { return changes_; }

    // The views of the host changed: slots get their views, slots whose view went are dropped.
    void didChangeMetrics();

    // The stored records once started, else none.
    const WindowRecords* records() const { return records_.get(); }
    bool started() const { return started_; }

  private:
    class Changes : public core::ChangeNotifier {
      public:
        void fire() { notifyListeners(); }
    };

    void installIntents();
    void onServices();
    QCoro::Task<void> restore(int generation);
    QCoro::Task<bool> open(WindowRecord record, bool searchOnOpen);
    QCoro::Task<std::optional<QVariant>> invoke(QString method, QVariantMap arguments);
    void onCall(const platform::MethodCall& call);
    QCoro::Task<void> closeAll(std::vector<std::int64_t> viewIds);
    void drop(const std::set<std::int64_t>& viewIds);
    QObject* viewOf(std::int64_t viewId) const;
    SymbolWindowSlot* slotOf(std::int64_t viewId) const;

    Options options_;
    core::Observable<std::optional<std::int64_t>> keyView_;
    WindowSlots slots_;
    core::Observable<int> deskEpoch_{0};
    Changes changes_;
    std::vector<core::ListenerList<>::Handle> changeListeners_;
    std::unique_ptr<WindowRecords> records_;
    std::map<std::int64_t, std::int64_t> recordOfView_;
    bool started_ = false;
    bool hasServices_ = false;
    int generation_ = 0;
    std::optional<platform::MethodChannel> channel_;
    QPointer<ViewRegistry> registry_;
    core::ListenerList<>::Handle floorListener_;
};

}  // namespace pm::app::mac
