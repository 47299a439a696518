#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace pm::api::test {

// Bytes from a text of hex pairs ("0a 01 61"); spaces are ignored.
inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

inline std::string hexOf(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

}  // namespace pm::api::test
