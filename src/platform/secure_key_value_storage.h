#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <map>
#include <optional>
#include <stdexcept>

namespace pm::platform {

// The keychain failed (no keychain service, access denied, ...). Never a missing key: that
// reads as none.
class SecureStorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The app's keychain store of texts by key ("corvane_auth_success_key", "pm.openRouter.key").
// get gives the text, or none when the key is not set; set(key, text) writes it and set(key,
// none) deletes the key (deleting a missing key succeeds). A keychain failure throws
// SecureStorageError to the caller.
class SecureKeyValueStorage {
  public:
    virtual ~SecureKeyValueStorage() = default;
    virtual QCoro::Task<std::optional<QString>> get(QString key) = 0;
    virtual QCoro::Task<void> set(QString key, std::optional<QString> value) = 0;
};

// The store over QtKeychain (the Secret Service on Linux, the keychain on macOS). Items are
// filed under `service`. The plain-text fallback of QtKeychain stays off: without a keychain
// the calls fail rather than write secrets to disk.
class KeychainSecureKeyValueStorage final : public SecureKeyValueStorage {
  public:
    explicit KeychainSecureKeyValueStorage(QString service = QStringLiteral("Plovermint"));
    QCoro::Task<std::optional<QString>> get(QString key) override;
    QCoro::Task<void> set(QString key, std::optional<QString> value) override;

  private:
    QString service_;
};

// The store for tests. failNextWith makes the next call (get or set) throw SecureStorageError
// with the given message, as a locked keychain would.
class InMemorySecureKeyValueStorage final : public SecureKeyValueStorage {
  public:
    QCoro::Task<std::optional<QString>> get(QString key) override;
    QCoro::Task<void> set(QString key, std::optional<QString> value) override;

    void failNextWith(QString message) { nextFailure_ = std::move(message); }
    const std::map<QString, QString>& entries() const { return entries_; }

  private:
    void throwIfFailing();

    std::map<QString, QString> entries_;
    std::optional<QString> nextFailure_;
};

}  // namespace pm::platform
