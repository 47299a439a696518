#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "core/errors.h"

namespace pm::platform {

// One stored preference. The kind is kept with the value, so an int stays an int and a double a
// double across restarts.
using PreferenceValue = std::variant<bool, std::int64_t, double, QString, QStringList>;

// A stored value of another kind than the reader asked for, or a stored entry that cannot be
// read at all. Nothing is changed by the failed read.
class PreferenceTypeError : public core::FormatError {
  public:
    using core::FormatError::FormatError;
};

// The key-value preferences store ("pm.<name>" keys). Reads are immediate; writes go to the
// backing store at once and throw std::runtime_error if it cannot be written. Main thread only.
class PreferencesStore {
  public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<PreferenceValue> get(const QString& key) const = 0;
    virtual void set(const QString& key, const PreferenceValue& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    bool containsKey(const QString& key) const { return get(key).has_value(); }

    // Typed reads: none when the key is absent; PreferenceTypeError when it holds another kind.
    std::optional<QString> getString(const QString& key) const {
        return typed<QString>(key, "a text");
    }
    std::optional<std::int64_t> getInt(const QString& key) const {
        return typed<std::int64_t>(key, "an integer");
    }
    std::optional<double> getDouble(const QString& key) const {
        return typed<double>(key, "a double");
    }
    std::optional<bool> getBool(const QString& key) const { return typed<bool>(key, "a flag"); }
    std::optional<QStringList> getStringList(const QString& key) const {
        return typed<QStringList>(key, "a list of texts");
    }

    void setString(const QString& key, const QString& value) { set(key, value); }
    void setInt(const QString& key, std::int64_t value) { set(key, value); }
    void setDouble(const QString& key, double value) { set(key, value); }
    void setBool(const QString& key, bool value) { set(key, value); }
    void setStringList(const QString& key, const QStringList& value) { set(key, value); }

  private:
    template <typename T>
    std::optional<T> typed(const QString& key, const char* kind) const {
        const auto value = get(key);
        if (!value) {
            return std::nullopt;
        }
        if (const T* typedValue = std::get_if<T>(&*value)) {
            return *typedValue;
        }
        throw PreferenceTypeError("preferences: \"" + key.toStdString() + "\" does not hold " +
                                  kind);
    }
};

// The store over QSettings (the platform's native settings of the application, or an INI file
// at `iniPath`). Values are written as tagged texts ("i:42", "d:0.5", "s:text", "b:true",
// "l:[...]") so that every backend keeps their kind.
class SettingsPreferencesStore final : public PreferencesStore {
  public:
    SettingsPreferencesStore();
    explicit SettingsPreferencesStore(const QString& iniPath);
    ~SettingsPreferencesStore() override;

    std::optional<PreferenceValue> get(const QString& key) const override;
    void set(const QString& key, const PreferenceValue& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

    // The tagged text of a value and back; decodeValue throws PreferenceTypeError on a text
    // that is not one.
    static QString encodeValue(const PreferenceValue& value);
    static PreferenceValue decodeValue(const QString& text);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The store for tests: a map in memory.
class InMemoryPreferencesStore final : public PreferencesStore {
  public:
    std::optional<PreferenceValue> get(const QString& key) const override;
    void set(const QString& key, const PreferenceValue& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

  private:
    std::map<QString, PreferenceValue> values_;
};

}  // namespace pm::platform
