#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"

// Readers for the JSON texts the server puts inside strategy records (a rule's arguments, an
// event's detail). They never throw: a value of an unexpected type reads as absent, so a sentence
// falls back to its general form instead of failing.
namespace pm::app::strategy::lenient {

// The object a text holds; an empty object for text that is no JSON object (or nests too deep).
core::Json parseObject(const QString& text);

// The member of an object; a null value when absent or when `object` is no object.
const core::Json& member(const core::Json& object, std::string_view key);

// A string's characters; none for a value of another type.
std::optional<QString> text(const core::Json& value);

// A string's characters, anything else as JSON writes it ("null" when absent).
QString quoted(const core::Json& value);

// A finite number truncated towards zero and saturated to the range; none for anything else.
std::optional<std::int64_t> whole(const core::Json& value);

// True only for the JSON value true.
bool isTrue(const core::Json& value);

}  // namespace pm::app::strategy::lenient
