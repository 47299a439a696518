#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/json.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/ordered_map.h"
#include "core/shared_task.h"
#include "core/single_flight.h"

namespace pm::api {
class ClientAuthSessionManager;
}

namespace pm::app::shell {

// The trader's preferences that follow the account from device to device: one JSON document on
// the server, held here as named sections ("appearance", "chart", "chat", "ticket", "trail",
// "watchlist", and any the server holds that nobody here knows, kept as they are). Each section
// belongs to the code that writes it; this class never looks inside one.
//
// Sections put before the server's document arrived are laid over it and saved at once; after
// that every change is saved 800 ms after the last one. Saves run one at a time, each carrying
// the newest document, so an older document never lands after a newer one. Save failures are
// dropped; nothing is retried until the next change. It empties itself when the trader signs
// out (or another trader signs in) and loads again when one signs in.
class TraderPrefs : public core::ChangeNotifier {
  public:
    // Section name to section, in the order the sections first appeared.
    using Document = core::InsertionOrderedMap<QString, core::Json>;
    using Fetch = std::function<QCoro::Task<std::optional<QString>>()>;
    using Save = std::function<QCoro::Task<void>(QString document)>;

    static constexpr std::chrono::milliseconds kSaveDelay{800};
    // How long quitting waits for a pending save.
    static constexpr std::chrono::milliseconds kQuitWait{2000};

    struct Dependencies {
        Fetch fetch;
        Save save;
        core::TimerFactory& timers = core::Clock::system();
        // The sign-in session followed (none: nothing is followed; tests drive load and reset).
        api::ClientAuthSessionManager* session = nullptr;
    };

    // Bound to the process-wide client's "exchange" prefs and savePrefs and following its
    // session; made on first use. Fails with the client's state error before the client is set
    // up (and is made on the next call).
    static TraderPrefs& instance();

    explicit TraderPrefs(Dependencies dependencies, QObject* parent = nullptr);
    ~TraderPrefs() override;

    // The load under way or done, or a new one. It never fails: a failed load is forgotten, so
    // the next call tries again.
    core::SharedTask<void> load();

    // The section as an object; an empty object when it is absent or not an object. A copy: the
    // document is replaced, never changed in place, on every change.
    core::Json map(const QString& section) const;
    // The section as stored (any JSON value), or none when absent.
    std::optional<core::Json> section(const QString& section) const;
    // Replaces a section with `value`, which must be a JSON object (core::ArgumentError
    // otherwise). A value whose JSON text equals the stored one's changes nothing.
    void put(const QString& section, core::Json value);

    // Saves the document now (nothing before it has loaded). Waits for a save in flight and the
    // one that follows it with the newest document. Never fails.
    QCoro::Task<void> flush();
    // Sends a pending or unfinished save and waits for it; the sign-out calls this while the
    // session is still valid, so the last change is not lost. Never fails.
    QCoro::Task<void> flushBeforeSignOut();
    // At quit: as flushBeforeSignOut, waiting at most kQuitWait.
    QCoro::Task<void> flushAtQuit();
    // The same from the application's aboutToQuit: turns a local event loop until it is done.
    void waitForSaveAtQuit();

    // Forgets the document; a pending save is dropped and a load still waiting is ignored.
    void reset();

    const Document& document() const { return document_; }
    bool isLoaded() const { return loaded_; }
    // A delayed save is waiting for its timer.
    bool isSavePending() const { return saveTimer_.isActive(); }

  private:
    QCoro::Task<void> runLoad(std::uint64_t generation, core::Completer<void> done);
    QCoro::Task<void> savePass();
    void onSessionChanged();

    Dependencies deps_;
    Document document_;
    bool loaded_ = false;
    std::optional<core::SharedTask<void>> load_;
    // Bumped by reset(): a load started before it is stale and is dropped.
    std::uint64_t generation_ = 0;
    // Whose document this is (none while signed out).
    std::optional<QUuid> userId_;
    core::Timer saveTimer_;
    core::SingleFlight saves_;
    core::ListenerList<>::Handle sessionListener_;
    core::LifeToken life_;  // last
};

}  // namespace pm::app::shell
