#include "app/i18n/text_schema.h"

namespace pm::app::i18n {

namespace {

// Must match the hash the generator builds the index with (FNV-1a over UTF-16 code units).
std::uint32_t hashPath(QStringView path) {
    std::uint32_t h = 0x811C9DC5u;
    for (const QChar c : path) {
        h ^= c.unicode();
        h *= 0x01000193u;
    }
    return h;
}

}  // namespace

std::optional<TextKey> findKey(QStringView path) {
    std::uint32_t slot = hashPath(path) & generated::kIndexMask;
    while (const std::uint16_t entry = generated::kIndex[slot]) {
        const auto key = static_cast<TextKey>(entry - 1);
        if (keyPath(key) == path)
            return key;
        slot = (slot + 1) & generated::kIndexMask;
    }
    return std::nullopt;
}

}  // namespace pm::app::i18n
