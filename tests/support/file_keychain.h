#pragma once

// A keychain in a JSON file of its owner's only: how a test hands a program it starts in another
// process (one the session bus starts) the entries its own run put in the keychain.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <map>
#include <optional>

#include "platform/secure_key_value_storage.h"

namespace pm::test {

class FileKeychain final : public platform::SecureKeyValueStorage {
  public:
    explicit FileKeychain(QString path) : path_(std::move(path)) {}

    static std::map<QString, QString> read(const QString& path) {
        QFile file(path);
        std::map<QString, QString> entries;
        if (!file.open(QIODevice::ReadOnly)) {
            return entries;
        }
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            entries[it.key()] = it.value().toString();
        }
        return entries;
    }
    static bool write(const QString& path, const std::map<QString, QString>& entries) {
        QJsonObject object;
        for (const auto& [key, value] : entries) {
            object.insert(key, value);
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        return file.commit();
    }

    QCoro::Task<std::optional<QString>> get(QString key) override {
        const std::map<QString, QString> entries = read(path_);
        const auto found = entries.find(key);
        co_return found != entries.end() ? std::optional<QString>(found->second) : std::nullopt;
    }
    QCoro::Task<void> set(QString key, std::optional<QString> value) override {
        std::map<QString, QString> entries = read(path_);
        if (value) {
            entries[key] = *value;
        } else {
            entries.erase(key);
        }
        if (!write(path_, entries)) {
            throw platform::SecureStorageError("the keychain file cannot be written");
        }
        co_return;
    }

  private:
    QString path_;
};

}  // namespace pm::test
