#pragma once

#include <QMetaType>
#include <QVariant>

#include <optional>

namespace pm::platform {

// The JSON scalar a variant holds, as the writer's own value type (QJsonValue, core::Json): a
// bool, a whole number (an int or a long long) or a double; none for any other type.
template <typename JsonValue>
std::optional<JsonValue> variantScalar(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return JsonValue(value.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
            return JsonValue(value.toLongLong());
        case QMetaType::Double:
            return JsonValue(value.toDouble());
        default:
            return std::nullopt;
    }
}

}  // namespace pm::platform
