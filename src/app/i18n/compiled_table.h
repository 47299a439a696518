#pragma once

#include <cstdint>

namespace pm::app::i18n {

// CLDR plural categories, in CLDR order.
enum class PluralCategory : std::uint8_t { Zero, One, Two, Few, Many, Other };

// One piece of a text: a literal run of the table's characters, or a parameter (by its index in
// the key's alphabetical parameter list).
struct TextPiece {
    std::uint32_t offset;
    std::uint16_t length;
    std::int16_t param;  // -1: literal
};

// One form of a text: the only form of a plain text (category Other), or one plural form.
struct TextForm {
    PluralCategory category;
    std::uint32_t firstPiece;
    std::uint16_t pieceCount;
};

// A locale table as the generator compiles it: the forms of key i are
// forms[keyForms[i] .. keyForms[i + 1]); a key without forms is not translated in this table.
struct CompiledTable {
    const char* code;  // language tag of the table, e.g. "en", "zh-Hant"
    const char16_t* chars;
    const TextPiece* pieces;
    const TextForm* forms;
    const std::uint32_t* keyForms;
};

namespace generated {
// The table built into the program for a language tag, or nullptr when there is none.
const CompiledTable* builtInTable(const char* code);
}  // namespace generated

}  // namespace pm::app::i18n
