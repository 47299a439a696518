#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/json.h"

namespace pm::api::test {

// Bytes from a text of hex pairs ("0a 01 61"); spaces are ignored.
inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

inline std::string hexOf(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// Bytes from their values, e.g. bytes({0x0a, 0x01, 0x61}).
inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

using Keys = std::vector<std::string>;

// The keys of a JSON object in their stored order.
inline Keys keysOf(const core::Json& json) {
    Keys keys;
    for (const auto& item : json.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

}  // namespace pm::api::test
