// The chat session's kept chat: restoring the signed-in trader's file, saving a second after the
// first change, trimming at the end of a turn, and forgetting or deleting a trader's chat when
// the sign-in changes.

#include <QUuid>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/client_wiring.h"
#include "app/chat/chat_controller.h"
#include "app/i18n/locale_settings.h"
#include "app/strategy/assistant/chat_session.h"
#include "app/strategy/assistant/chat_store.h"
#include "core/failures.h"
#include "core/log.h"

namespace pm::app::strategy {

namespace chat_keeping_detail {

core::SharedTask<void> finishedRead() {
    core::Completer<void> done;
    done.complete();
    return done.future();
}

// The file work is enqueued by plain functions: g++ miscompiles some lambdas made inside
// coroutines.
core::SharedTask<void> readLater(StrategyChatStore& store, const QString& key,
                                 std::shared_ptr<std::optional<QString>> text) {
    return ChatFileChain::instance().enqueue(
        [&store, key, text = std::move(text)] { *text = store.read(key); });
}

void setAsideLater(StrategyChatStore& store, const QString& key) {
    ChatFileChain::instance().enqueue([&store, key] { store.setAside(key); });
}

core::SharedTask<void> removeLater(StrategyChatStore& store, const QString& key) {
    return ChatFileChain::instance().enqueue([&store, key] { store.remove(key); });
}

QString userIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

}  // namespace chat_keeping_detail

// --- Who is signed in

StrategyChatSignIn StrategyChatSignIn::process() {
    return StrategyChatSignIn{
        .host = [] { return auth::client().host(); },
        .userId = [] { return chat::ChatController::me(); },
        .changes = []() -> api::AuthInfoListenable& {
            return auth::clientWiring().session().authInfo();
        },
    };
}

StrategyChatSignIn StrategyChatSignIn::of(api::Client& client,
                                          api::ClientAuthSessionManager& session) {
    return StrategyChatSignIn{
        .host = [&client] { return client.host(); },
        .userId = [&session]() -> std::optional<QString> {
            if (const auto& current = session.current()) {
                return chat_keeping_detail::userIdText(current->authUserId);
            }
            return std::nullopt;
        },
        .changes = [&session]() -> api::AuthInfoListenable& { return session.authInfo(); },
    };
}

std::optional<QString> StrategyChatSignIn::key() const {
    const std::optional<QString> user = userId();
    if (!user) {
        return std::nullopt;
    }
    return strategyChatKey(host(), *user);
}

// --- The session's kept chat

QCoro::Task<void> StrategyChatSession::restore() {
    const core::SharedTask<void> restoring = startRestore();
    co_await restoring;
}

core::SharedTask<void> StrategyChatSession::startRestore() {
    const std::optional<QString> key = signIn_->key();
    if (key == key_ && restoring_) {
        return *restoring_;  // a chat is read once per key
    }
    if (key != key_) {
        const bool hadChat = !entries_.empty() || !history_.empty();
        forget();
        key_ = key;
        if (hadChat) {
            // Another trader's chat must not stay on screen while this one's is read.
            notifyListeners();
        }
    }
    if (key) {
        restoring_.emplace(readKept(*key));
    } else {
        restoring_ = chat_keeping_detail::finishedRead();
    }
    return *restoring_;
}

QCoro::Task<void> StrategyChatSession::readKept(QString key) {
    const core::LifeGuard guard = life_.guard();
    const auto text = std::make_shared<std::optional<QString>>();
    const core::SharedTask<void> reading = chat_keeping_detail::readLater(store_, key, text);
    co_await reading;
    // Only into the chat it was read for, and only while nothing has been said in it.
    if (!guard || !*text || key_ != key || running_ || !entries_.empty()) {
        co_return;
    }
    try {
        KeptStrategyChat chat = decodeKeptChat(**text);
        entries_ = std::move(chat.entries);
        history_ = std::move(chat.history);
        rounds_ = std::move(chat.rounds);
        notes_ = std::move(chat.notes);
    } catch (...) {
        core::logDebug(QStringLiteral("Bot chat unreadable, starting afresh: ") +
                       core::errorMessage(std::current_exception()));
        // Kept for the trader rather than deleted: a newer program's file or one bad entry
        // does not destroy the chat.
        chat_keeping_detail::setAsideLater(store_, key);
        co_return;
    }
    // What was read needs no save.
    notifyTimer_.cancel();
    notifyListeners();
}

void StrategyChatSession::saveSoon() {
    if (!key_ || saveTimer_.isActive()) {
        return;
    }
    saveTimer_ = clock_.singleShot(kSaveDelay, [this] {
        saveTimer_ = core::Timer();
        saveNow();
    });
}

void StrategyChatSession::saveNow() {
    if (!key_) {
        return;
    }
    const QString closed = i18n::t().strategyChat.closedMidReply();
    QString text =
        QString::fromStdString(encodeKeptChat(entries_, history_, rounds_, notes_, closed));
    ChatFileChain::instance().enqueue(
        [&store = store_, key = *key_, text = std::move(text)] { store.write(key, text); });
}

void StrategyChatSession::trim() {
    if (entries_.size() > kKeptEntries) {
        entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(kKeptEntries));
    }
    core::Json trimmed = trimHistory(history_);
    if (trimmed.size() != history_.size()) {
        history_ = std::move(trimmed);
    }
}

void StrategyChatSession::forgetKept(const QString& key) {
    // A copy: a listener may make or end a session.
    const std::set<StrategyChatSession*> sessions = live();
    for (StrategyChatSession* session : sessions) {
        if (!live().contains(session)) {
            continue;
        }
        if (session->key_ == key) {
            session->forget();
            session->key_.reset();
            session->notifyListeners();
        }
    }
}

// --- Sign-in changes, sign-out and account deletion

KeptStrategyChats::KeptStrategyChats() : KeptStrategyChats(Dependencies{}) {}

KeptStrategyChats::KeptStrategyChats(Dependencies dependencies)
    : signIn_(std::move(dependencies.signIn)),
      store_(dependencies.store != nullptr ? *dependencies.store : StrategyChatStore::device()) {}

void KeptStrategyChats::followAuth() {
    host_ = signIn_.host();
    previous_ = signIn_.userId();
    following_ = signIn_.changes().addListener([this] { forgetOnSignOut(signIn_.userId()); });
}

void KeptStrategyChats::forgetOnSignOut(const std::optional<QString>& now) {
    const std::optional<QString> previous = std::exchange(previous_, now);
    if (!previous || previous == now) {
        return;
    }
    // The file stays: the same trader signing in again on this server finds it.
    StrategyChatSession::forgetKept(strategyChatKey(host_, *previous));
}

QCoro::Task<void> KeptStrategyChats::deleteSignedIn() {
    const std::optional<QString> user = signIn_.userId();
    if (!user) {
        co_return;
    }
    co_await deleteKept(signIn_.host(), QUuid::fromString(*user));
}

QCoro::Task<void> KeptStrategyChats::deleteKept(QString serverHost, QUuid userId) {
    const QString key = strategyChatKey(serverHost, chat_keeping_detail::userIdText(userId));
    StrategyChatSession::forgetKept(key);
    const core::SharedTask<void> removed = chat_keeping_detail::removeLater(store_, key);
    co_await removed;
}

}  // namespace pm::app::strategy
