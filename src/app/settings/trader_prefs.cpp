/*
 * Keeps a trader's preference sections in memory, merges them over the server's copy on load and
 * writes the whole document back after edits. An edit through put shows at once and starts a
 * timer; the timer calls flush, which triggers a pass of saves_ that encodes the document as it
 * then stands. loaded_ holds back writes until the server's copy is merged in, and generation_
 * makes a fetch that outlives a reset drop its answer. Session changes drive reset and load.
 */
#include "app/settings/trader_prefs.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/client_wiring.h"
#include "core/detach.h"
#include "core/errors.h"
#include "core/failures.h"
#include "core/log.h"
#include "core/timeout.h"

namespace pm::app::shell {

namespace {

// The server's text as sections: none is an empty document; anything but a JSON object fails.
TraderPrefs::Document decodeDocument(const std::optional<QString>& text) {
    TraderPrefs::Document document;
    if (!text) {
        return document;
    }
    core::Json parsed = core::parseJson(*text);
    // An array such as [] throws, which runLoad catches with loaded_ still false, so the server's
    // text is not overwritten.
    if (!parsed.is_object()) {
        throw core::JsonFormatError("prefs: the document is not a JSON object");
    }
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        document.insertOrAssign(QString::fromStdString(it.key()), std::move(it.value()));
    }
    return document;
}

QString encodeDocument(const TraderPrefs::Document& document) {
    core::Json object = core::Json::object();
    for (const auto& [name, value] : document) {
        object[name.toStdString()] = value;
    }
    return core::writeJsonQString(object);
}

TraderPrefs::Dependencies boundToClient() {
    api::Client& client = auth::client();
    return TraderPrefs::Dependencies{
        .fetch = [&client] { return client.exchange.prefs(); },
        .save =
            [&client](QString document) { return client.exchange.savePrefs(std::move(document)); },
        .timers = core::Clock::system(),
        .session = &auth::clientWiring().session(),
    };
}

QCoro::Task<void> awaitThenQuit(QCoro::Task<void> task, bool* done, QEventLoop* loop) {
    co_await std::move(task);
    *done = true;
    loop->quit();
}

TraderPrefs* makeInstance() {
    auto* prefs = new TraderPrefs(boundToClient());
    if (auto* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, prefs,
                         [prefs] { prefs->waitForSaveAtQuit(); });
    }
    return prefs;
}

}  // namespace

TraderPrefs& TraderPrefs::instance() {
    // Kept for the life of the process, past the event loop: never destroyed.
    static TraderPrefs* const prefs = makeInstance();
    return *prefs;
}

TraderPrefs::TraderPrefs(Dependencies dependencies, QObject* parent)
    : ChangeNotifier(parent),
      deps_(std::move(dependencies)),
      saves_(
          [this] { return savePass(); },
          [](std::exception_ptr error) {
              core::logDebug(QStringLiteral("prefs: saving failed: ") + core::errorMessage(error));
          }) {
    if (deps_.session != nullptr) {
        // Records who is signed in already, so a later notice for the same trader does not reset
        // the document.
        if (const auto& current = deps_.session->current()) {
            userId_ = current->authUserId;
        }
        sessionListener_ = deps_.session->authInfo().addListener([this] { onSessionChanged(); });
    }
}

TraderPrefs::~TraderPrefs() = default;

core::SharedTask<void> TraderPrefs::load() {
    if (load_) {
        return *load_;
    }
    core::Completer<void> done;
    // Set before runLoad, which starts running inside the call: a fetch failing at once must find
    // load_ in place to clear it. For the same reason the return below uses done, as load_ may be
    // empty again by then.
    load_ = done.future();
    runLoad(generation_, done);
    return done.future();
}

QCoro::Task<void> TraderPrefs::runLoad(std::uint64_t generation, core::Completer<void> done) {
    const core::LifeGuard guard = life_.guard();
    try {
        const std::optional<QString> text = co_await deps_.fetch();
        // The guard is tested first, since generation_ may be read only while the object still
        // exists.
        if (!guard || generation != generation_) {
            // Reset meanwhile: this answer belongs to a document that is gone.
            done.tryComplete();
            co_return;
        }
        Document merged = decodeDocument(text);
        const bool hadLocal = !document_.empty();
        // Local sections win whole, without merging inside them: server sections A and B with a
        // local B give the server's A and the local B.
        for (const auto& [name, value] : document_) {
            merged.insertOrAssign(name, value);
        }
        document_ = std::move(merged);
        loaded_ = true;
        notifyListeners();
        // Edits made before the load set no timer in put, so they are saved from here.
        if (hadLocal) {
            co_await flush();
        }
    } catch (...) {
        if (guard && generation == generation_ && load_ && *load_ == done.future()) {
            load_.reset();  // the next load() fetches again
        }
        if (guard) {
            core::logDebug(QStringLiteral("prefs: loading failed: ") +
                           core::errorMessage(std::current_exception()));
        }
    }
    // Reached after a failure too: waiters are released without an error, so a finished load does
    // not prove that loaded_ is set.
    done.tryComplete();
}

core::Json TraderPrefs::map(const QString& name) const {
    const core::Json* stored = document_.find(name);
    // A stored value that is not an object reads as an empty one here, while section returns it as
    // it is.
    return stored != nullptr && stored->is_object() ? *stored : core::Json::object();
}

std::optional<core::Json> TraderPrefs::section(const QString& name) const {
    const core::Json* stored = document_.find(name);
    return stored != nullptr ? std::optional<core::Json>(*stored) : std::nullopt;
}

void TraderPrefs::put(const QString& name, core::Json value) {
    if (!value.is_object()) {
        throw core::ArgumentError("prefs: section \"" + name.toStdString() +
                                  "\" must be a JSON object");
    }
    // Sections compare by their JSON text (key order and number text included). Encoding here
    // also refuses a value the document could never be saved with (NaN, too deep).
    const std::string text = core::writeJson(value);
    if (const core::Json* stored = document_.find(name)) {
        if (core::writeJson(*stored) == text) {
            return;
        }
    }
    // Builds the new document aside, so an exception while copying or inserting leaves the current
    // one whole.
    Document next = document_;
    next.insertOrAssign(name, std::move(value));
    document_ = std::move(next);
    notifyListeners();
    if (!loaded_) {
        return;  // merged over the server's copy when the load completes
    }
    saveTimer_ = deps_.timers.singleShot(
        kSaveDelay, [this] { core::detach(flush(), QStringLiteral("prefs: saving failed: ")); });
}

QCoro::Task<void> TraderPrefs::flush() {
    // This flush covers what the timer was waiting to save.
    saveTimer_.cancel();
    if (!loaded_) {
        co_return;
    }
    co_await saves_.trigger();
}

QCoro::Task<void> TraderPrefs::flushBeforeSignOut() {
    // The timer is checked first: an edit made while a pass is running may not be in that pass and
    // needs one of its own. With neither pending there is nothing to wait for.
    if (saveTimer_.isActive()) {
        co_await flush();
    } else if (saves_.isRunning()) {
        co_await saves_.current();
    }
}

QCoro::Task<void> TraderPrefs::flushAtQuit() {
    try {
        co_await core::finishedWithin(flushBeforeSignOut(), kQuitWait, deps_.timers);
    } catch (...) {
        // flushBeforeSignOut never fails; a time-out only ends the wait.
    }
}

void TraderPrefs::waitForSaveAtQuit() {
    if (!isSavePending() && !saves_.isRunning()) {
        return;
    }
    // The quit handler has to return synchronously, yet the save needs events to finish, so a
    // local loop runs them. flushAtQuit limits the wait to kQuitWait.
    QEventLoop loop;
    bool done = false;
    auto driver = awaitThenQuit(flushAtQuit(), &done, &loop);
    // The task may finish before the loop starts; a quit() sent before exec() has no effect, so
    // entering the loop then would hang.
    if (!done) {
        loop.exec();
    }
}

QCoro::Task<void> TraderPrefs::savePass() {
    if (!loaded_) {
        co_return;  // reset meanwhile: nothing of the old document is written
    }
    co_await deps_.save(encodeDocument(document_));
}

// Drops unsaved edits along with the document, so flushBeforeSignOut has to run earlier if they
// are to be kept. Clearing load_ makes the next load() fetch afresh, and listeners are told last,
// once the state is consistent.
void TraderPrefs::reset() {
    saveTimer_.cancel();
    ++generation_;
    document_ = Document();
    loaded_ = false;
    load_.reset();
    notifyListeners();
}

void TraderPrefs::onSessionChanged() {
    const auto& current = deps_.session->current();
    if (!current) {
        userId_.reset();
        reset();
        return;
    }
    // With no trader recorded, sections put before the sign-in stay and are merged by the load.
    // For the same trader nothing is reset, and load() returns the existing task if there is one.
    if (userId_ && *userId_ != current->authUserId) {
        reset();  // another trader: the last one's sections must not reach this one
    }
    userId_ = current->authUserId;
    load();
}

}  // namespace pm::app::shell
