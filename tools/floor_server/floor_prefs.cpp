#include "floor_server/floor_prefs.h"

#include <algorithm>
#include <vector>

#include "floor_server/floor_errors.h"

namespace pm::floor {

std::optional<QString> FloorPrefs::document(const QUuid& trader) const {
    const auto it = documents_.constFind(trader);
    if (it == documents_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void FloorPrefs::save(const QUuid& trader, const QString& doc) {
    const QByteArray utf8 = doc.toUtf8();
    if (utf8.size() > kMaxDocumentBytes) {
        throw plainRefusal(QStringLiteral("PrefsTooLarge"),
                           QStringLiteral("The preferences document is larger than %1 bytes.")
                               .arg(kMaxDocumentBytes));
    }
    try {
        // Only checked: the text itself is what is kept.
        if (!core::parseJson(utf8).is_object()) {
            throw core::JsonFormatError("not an object");
        }
    } catch (const core::JsonFormatError& error) {
        throw plainRefusal(QStringLiteral("PrefsInvalid"),
                           QStringLiteral("The preferences document is not a JSON object: ") +
                               QString::fromUtf8(error.what()));
    }
    documents_.insert(trader, doc);
}

bool FloorPrefs::hasMuted(const QUuid& trader, const QString& userId) const {
    const auto it = documents_.constFind(trader);
    if (it == documents_.constEnd()) {
        return false;
    }
    try {
        const core::Json doc = core::parseJson(*it);
        const auto chat = doc.find("chat");
        if (chat == doc.end() || !chat->is_object()) {
            return false;
        }
        const auto muted = chat->find("muted");
        if (muted == chat->end() || !muted->is_object()) {
            return false;
        }
        const auto entry = muted->find(userId.toStdString());
        return entry != muted->end() && entry->is_string();
    } catch (const core::JsonFormatError&) {
        return false;  // a restored document that no longer reads mutes nobody
    }
}

core::Json FloorPrefs::save() const {
    // Sorted by trader id, so that the same state writes the same file.
    std::vector<QUuid> traders(documents_.keyBegin(), documents_.keyEnd());
    std::sort(traders.begin(), traders.end());
    core::Json out = core::Json::object();
    for (const QUuid& trader : traders) {
        out[trader.toString(QUuid::WithoutBraces).toStdString()] =
            documents_.value(trader).toStdString();
    }
    return out;
}

void FloorPrefs::restore(const core::Json& state) {
    if (!state.is_object()) {
        throw core::JsonFormatError("preferences: not an object");
    }
    QHash<QUuid, QString> documents;
    for (const auto& [key, value] : state.items()) {
        const QUuid trader(QString::fromStdString(key));
        if (trader.isNull()) {
            throw core::JsonFormatError("preferences: not a trader id: " + key);
        }
        documents.insert(trader,
                         QString::fromStdString(core::asString(value, "a preferences document")));
    }
    documents_ = std::move(documents);
}

}  // namespace pm::floor
