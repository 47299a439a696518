#pragma once

#include "app/i18n/generated/text_keys.h"

#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

namespace pm::app::i18n {

enum class TextKind : std::uint8_t { Fixed, Params, Plural };
enum class ParamType : std::uint8_t { Text, Int, Real, Any };

struct ParamInfo {
    const char16_t* name;
    std::uint8_t length;
    ParamType type;

    QStringView view() const { return QStringView(name, length); }
};

struct KeyInfo {
    std::uint32_t pathOffset;
    std::uint16_t pathLength;
    TextKind kind;
    std::uint16_t firstParam;
    std::uint8_t paramCount;
    bool typed;  // has a typed accessor
};

namespace generated {
extern const char16_t kKeyChars[];
extern const ParamInfo kParams[];
extern const KeyInfo kKeys[];
extern const std::uint16_t kIndex[];
extern const std::uint32_t kIndexMask;
}  // namespace generated

inline const KeyInfo& keyInfo(TextKey key) {
    return generated::kKeys[static_cast<std::size_t>(key)];
}

inline QStringView keyPath(TextKey key) {
    const KeyInfo& info = keyInfo(key);
    return QStringView(generated::kKeyChars + info.pathOffset, info.pathLength);
}

// The key's parameters in alphabetical order (a plural text's count n among them).
inline std::span<const ParamInfo> keyParams(TextKey key) {
    const KeyInfo& info = keyInfo(key);
    return {generated::kParams + info.firstParam, info.paramCount};
}

// The key with exactly this dotted path (case-sensitive, no trimming), if there is one.
std::optional<TextKey> findKey(QStringView path);

}  // namespace pm::app::i18n
