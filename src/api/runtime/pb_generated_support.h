#pragma once

// Small helpers that only the generated record code uses.

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <algorithm>
#include <string_view>
#include <vector>

#include "api/runtime/pb_values.h"

namespace pm::api {

// Keeps the first occurrence of every element, in order: a list read into a set. Linear in
// the length (a hash of the elements seen), so a long list from outside costs little.
template <class T>
void dropRepeats(std::vector<T>& list) {
    QSet<T> seen;
    seen.reserve(static_cast<qsizetype>(list.size()));
    auto kept = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (seen.contains(*it)) {
            continue;
        }
        seen.insert(*it);
        if (kept != it) {
            *kept = std::move(*it);
        }
        ++kept;
    }
    list.erase(kept, list.end());
}

template <class T>
std::vector<T> pbSortedNumbers(std::vector<T> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

void requireJsonObject(const Json& json, std::string_view record);
// The member `key`, or nullptr when it is missing or null.
const Json* jsonMember(const Json& object, std::string_view key);
// The member `key`; a missing or null member is a format error.
const Json& requireJsonMember(const Json& object, std::string_view key);
const Json& jsonArray(const Json& value, std::string_view what);
const Json& jsonObject(const Json& value, std::string_view what);
int64_t jsonMapKey(const std::string& key);

// Text forms of values inside a record's text form.
QString bytesText(const QByteArray& bytes);
QString timeText(const QDateTime& time);

}  // namespace pm::api
