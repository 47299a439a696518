#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstdint>
#include <vector>

#include "core/json.h"

namespace pm::api {

using core::Json;

// The UUID of a text as the server writes it: lower-cased and not checked further; the empty
// text (and any text that spells no UUID) gives the nil UUID.
QUuid pbUuid(const QString& text);
// Lower-case 8-4-4-4-12 form without braces.
QString uuidText(const QUuid& uuid);

// The UTC time `ms` milliseconds after 1970-01-01T00:00:00Z.
QDateTime pbDateTime(int64_t ms);
int64_t pbMillis(const QDateTime& time);
// ISO-8601 text of the UTC time with milliseconds and "Z": 2025-01-02T03:04:05.000Z.
QString isoTimeText(const QDateTime& time);

// Orders texts by Unicode code point (a surrogate pair counts as one code point, a lone surrogate
// as itself), which is the key order of maps on the wire; UTF-16 order differs above U+FFFF.
int compareCodePoints(QStringView a, QStringView b);
std::vector<QString> pbSortedKeys(std::vector<QString> keys);

// Lenient JSON readers of stored records; each throws core::JsonFormatError with a clear text.
bool jsonBool(const Json& value);
QUuid jsonUuid(const Json& value);
QDateTime jsonDateTime(const Json& value);

// A short name of a JSON value's type, for error texts ("String", "double", "Map").
QString jsonTypeName(const Json& value);

Json toJsonText(const QString& text);
Json toJsonBytes(const QByteArray& bytes);
QString jsonText(const Json& value, std::string_view what);
QByteArray jsonBytes(const Json& value, std::string_view what);

// Compact JSON text of a record's JSON map for its text form. Unlike storage, diagnostics must
// never fail, so NaN and the infinities are written as their number texts.
QString jsonTextForm(Json json);

}  // namespace pm::api
