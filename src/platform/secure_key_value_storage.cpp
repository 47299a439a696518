/*
 * Keeps texts by key behind coroutines, once in the system's keychain and once in a map. Each
 * keychain call makes a job of its own, waits for it in run and then reads the error from the same
 * job; failure turns that error into the exception. The map version waits for nothing and throws a
 * planted failure instead.
 */
#include "platform/secure_key_value_storage.h"

#include <qt6keychain/keychain.h>
#include <memory>

#include "core/shared_task.h"
#include "core/delete_later.h"

namespace pm::platform {
namespace {

using core::DeleteLater;

template <typename Job>
std::unique_ptr<Job, DeleteLater> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<Job, DeleteLater> job(new Job(service));
    // A job deletes itself after finishing unless told otherwise, but here the pointer owns it and
    // its error and text are read after the wait.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for its end. The wait is wired before start(), so an early finish
// is not missed.
QCoro::Task<void> run(QKeychain::Job* job) {
    core::Completer<void> finished;
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [finished](QKeychain::Job*) mutable { finished.tryComplete(); });
    job->start();
    const core::SharedTask<void> done = finished.future();
    co_await done;
}

SecureStorageError failure(const char* action, const QString& key, const QKeychain::Job& job) {
    return SecureStorageError(std::string("keychain: cannot ") + action + " \"" +
                              key.toStdString() + "\": " + job.errorString().toStdString());
}

}  // namespace

KeychainSecureKeyValueStorage::KeychainSecureKeyValueStorage(QString service)
    : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureKeyValueStorage::get(QString key) {
    const auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await run(job.get());
    // Tested before the general check, since a missing entry is an answer and not a failure.
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw failure("read", key, *job);
    }
    const QString text = job->textData();
    co_return text;
}

QCoro::Task<void> KeychainSecureKeyValueStorage::set(QString key, std::optional<QString> value) {
    if (value) {
        const auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
        job->setTextData(*value);
        co_await run(job.get());
        if (job->error() != QKeychain::NoError) {
            throw failure("write", key, *job);
        }
        co_return;
    }
    const auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await run(job.get());
    // Deleting an entry that is not there leaves what the caller asked for, so it counts as done.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw failure("delete", key, *job);
    }
}

void InMemorySecureKeyValueStorage::throwIfFailing() {
    // The exchange empties the planted failure before the throw, so the call after this one works
    // again.
    if (const auto message = std::exchange(nextFailure_, std::nullopt)) {
        throw SecureStorageError(message->toStdString());
    }
}

QCoro::Task<std::optional<QString>> InMemorySecureKeyValueStorage::get(QString key) {
    throwIfFailing();
    const auto it = entries_.find(key);
    std::optional<QString> value = it == entries_.end() ? std::nullopt : std::optional(it->second);
    co_return value;
}

QCoro::Task<void> InMemorySecureKeyValueStorage::set(QString key, std::optional<QString> value) {
    throwIfFailing();
    // An empty text is still a value and gets an entry; only none erases the key.
    if (value) {
        entries_.insert_or_assign(key, *value);
    } else {
        entries_.erase(key);
    }
    co_return;
}

}  // namespace pm::platform
