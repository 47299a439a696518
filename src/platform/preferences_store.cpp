/*
 * Keeps typed preferences in QSettings as tagged texts, and offers the same interface over a map
 * in memory. A write passes through encodeValue(), then is synced and checked for an error; a read
 * fetches the text and passes it through decodeValue(), which picks the type by the first
 * character. The two functions must stay exact inverses, because entries written by an earlier run
 * are read back through them. The map keeps the variants as they are and needs no encoding.
 */
#include "platform/preferences_store.h"

#include <QSettings>
#include <charconv>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "core/number_text.h"

namespace pm::platform {
namespace {

// Quotes at most the first 40 characters, so a long stored text cannot flood the message. Being
// noreturn, it lets the cases of decodeValue() end with a call to it without falling through.
[[noreturn]] void unreadable(const QString& text) {
    throw PreferenceTypeError("preferences: unreadable stored value \"" +
                              text.left(40).toStdString() + "\"");
}

// Accepts the text only if all of it is one number in range. "42" gives 42; "42x" stops before the
// end, an empty text has no digits, and 9223372036854775808 is one too large for int64, so these
// are rejected. `whole` is the tagged text, used for the error message.
template <typename Number>
Number parseNumber(const QString& text, const QString& whole) {
    // A named copy, because from_chars() returns a pointer into it that is compared below.
    const std::string digits = text.toStdString();
    Number value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        unreadable(whole);
    }
    return value;
}

}  // namespace

struct SettingsPreferencesStore::Impl {
    std::unique_ptr<QSettings> settings;
};

SettingsPreferencesStore::SettingsPreferencesStore() : impl_(std::make_unique<Impl>()) {
    // The default QSettings finds its place from the organization and application names, so these
    // must be set on the application before this store is made.
    impl_->settings = std::make_unique<QSettings>();
}

SettingsPreferencesStore::SettingsPreferencesStore(const QString& iniPath)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to destroy it.
SettingsPreferencesStore::~SettingsPreferencesStore() = default;

QString SettingsPreferencesStore::encodeValue(const PreferenceValue& value) {
    struct Encoder {
        QString operator()(bool flag) const {
            return flag ? QStringLiteral("b:true") : QStringLiteral("b:false");
        }
        QString operator()(std::int64_t number) const {
            return QStringLiteral("i:") + QString::number(number);
        }
        QString operator()(double number) const {
            return QStringLiteral("d:") + core::doubleToShortestQString(number);
        }
        // The text needs no escaping, since decoding cuts just the first two characters: the text
        // "i:42" is stored as "s:i:42" and comes back as a text, not as a number.
        QString operator()(const QString& text) const { return QStringLiteral("s:") + text; }
        QString operator()(const QStringList& texts) const {
            core::Json list = core::Json::array();
            for (const QString& text : texts) {
                list.push_back(text.toStdString());
            }
            return QStringLiteral("l:") + core::writeJsonQString(list);
        }
    };
    return std::visit(Encoder{}, value);
}

PreferenceValue SettingsPreferencesStore::decodeValue(const QString& text) {
    // The size is checked first, so that text[1] exists. "s:" passes and decodes to an empty text.
    if (text.size() < 2 || text[1] != QLatin1Char(':')) {
        unreadable(text);
    }
    const QString body = text.mid(2);
    switch (text[0].unicode()) {
        case 'b':
            if (body == QLatin1String("true") || body == QLatin1String("false")) {
                return body == QLatin1String("true");
            }
            unreadable(text);
        case 'i':
            return parseNumber<std::int64_t>(body, text);
        case 'd':
            return parseNumber<double>(body, text);
        case 's':
            return body;
        case 'l': {
            try {
                const core::Json list = core::parseJson(body);
                if (!list.is_array()) {
                    unreadable(text);
                }
                QStringList texts;
                for (const auto& item : list) {
                    texts.append(QString::fromStdString(core::asString(item, "list item")));
                }
                return texts;
            } catch (const core::JsonFormatError&) {
                unreadable(text);
            }
        }
        default:
            unreadable(text);
    }
}

// An absent key gives none, but a present entry without a valid tag throws from decodeValue().
// containsKey() goes through here, so it throws for such an entry as well.
std::optional<PreferenceValue> SettingsPreferencesStore::get(const QString& key) const {
    const QVariant stored = impl_->settings->value(key);
    if (!stored.isValid()) {
        return std::nullopt;
    }
    return decodeValue(stored.toString());
}

void SettingsPreferencesStore::set(const QString& key, const PreferenceValue& value) {
    impl_->settings->setValue(key, encodeValue(value));
    // setValue() alone may leave the change in memory; sync() writes it out now, so that status()
    // can tell about a failed write before set() returns.
    impl_->settings->sync();
    if (impl_->settings->status() != QSettings::NoError) {
        throw std::runtime_error("preferences: cannot write \"" + key.toStdString() + "\"");
    }
}

void SettingsPreferencesStore::remove(const QString& key) {
    // An absent key is no error. QSettings also removes the subkeys, so removing "a" takes "a/b"
    // with it, unlike the map in memory, which erases the one key.
    impl_->settings->remove(key);
    impl_->settings->sync();
    if (impl_->settings->status() != QSettings::NoError) {
        throw std::runtime_error("preferences: cannot remove \"" + key.toStdString() + "\"");
    }
}

QStringList SettingsPreferencesStore::keys() const {
    return impl_->settings->allKeys();
}

std::optional<PreferenceValue> InMemoryPreferencesStore::get(const QString& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
}

void InMemoryPreferencesStore::set(const QString& key, const PreferenceValue& value) {
    values_.insert_or_assign(key, value);
}

void InMemoryPreferencesStore::remove(const QString& key) {
    values_.erase(key);
}

// The keys come out sorted, in the order of the map.
QStringList InMemoryPreferencesStore::keys() const {
    QStringList out;
    for (const auto& [key, value] : values_) {
        out.append(key);
    }
    return out;
}

}  // namespace pm::platform
