/*
 * Checks JSON on its way into generated records, and writes bytes and times for a record's text
 * form. A failed check throws JsonFormatError with the record, key or value it concerns. The
 * lookups and the list and map checks hand back pointers or references into the caller's JSON,
 * which must outlive them.
 */
#include "api/runtime/pb_generated_support.h"

#include <QStringList>

#include <charconv>
#include <string>

namespace pm::api {

using core::JsonFormatError;

void requireJsonObject(const Json& json, std::string_view record) {
    if (!json.is_object()) {
        throw JsonFormatError("Expected a JSON object for " + std::string(record) + ", got " +
                              jsonTypeName(json).toStdString());
    }
}

const Json* jsonMember(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json& requireJsonMember(const Json& object, std::string_view key) {
    if (const Json* value = jsonMember(object, key)) {
        return *value;
    }
    throw JsonFormatError("Missing key \"" + std::string(key) + "\"");
}

const Json& jsonArray(const Json& value, std::string_view what) {
    if (!value.is_array()) {
        throw JsonFormatError("Expected " + std::string(what) + " to be a list, got " +
                              jsonTypeName(value).toStdString());
    }
    return value;
}

const Json& jsonObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        throw JsonFormatError("Expected " + std::string(what) + " to be a map, got " +
                              jsonTypeName(value).toStdString());
    }
    return value;
}

int64_t jsonMapKey(const std::string& key) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    // The end check refuses trailing characters: "12a" parses as 12 but stops before the "a". An
    // empty key, a leading "+" or space, and a number beyond 64 bits fail too; "-5" is accepted.
    if (error != std::errc() || end != key.data() + key.size()) {
        throw JsonFormatError("Expected an integer map key, got \"" + key + "\"");
    }
    return value;
}

QString bytesText(const QByteArray& bytes) {
    QStringList parts;
    for (const char byte : bytes) {
        // Without the cast a platform with signed char would print 0xFF as -1; bytes 01 FF give
        // "[1, 255]", and no bytes give "[]".
        parts.append(QString::number(static_cast<uint8_t>(byte)));
    }
    return u'[' + parts.join(u", ") + u']';
}

QString timeText(const QDateTime& time) {
    // The ISO text with a space for the "T": the same for every year the wire can carry.
    QString text = isoTimeText(time);
    text[text.indexOf(u'T')] = u' ';
    return text;
}

}  // namespace pm::api
