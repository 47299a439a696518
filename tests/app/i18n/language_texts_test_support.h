#pragma once

// The table-driven tests of one language's texts: each row is a dotted key, its arguments and the
// text expected, written out by hand; TableWithout copies a compiled table with some keys left
// out, as a table that lacks them is compiled, to show that a missing key falls back to English.

#include "app/i18n/compiled_table.h"
#include "app/i18n/generated/text_keys.h"
#include "app/i18n/text_schema.h"
#include "app/i18n/translations.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace pm::app::i18n::test {

struct Row {
    const char16_t* key;
    std::vector<NamedArg> args;
    const char16_t* expected;
};

inline void PrintTo(const Row& row, std::ostream* out) {
    *out << QString::fromUtf16(row.key).toStdString();
}

// The English tree (a default Translations), built once.
inline const Translations& englishTree() {
    static const Translations tree;
    return tree;
}

// The built-in table of a locale, built once.
template <AppLocale locale>
const Translations& languageTree() {
    static const Translations tree(locale, builtInTable(locale));
    return tree;
}

// The text of a row as the tree gives it by dotted key; fails the test for a key that no table
// has.
inline void expectRow(const Translations& tree, const Row& row) {
    const auto value = tree[row.key];
    ASSERT_TRUE(value) << "no such key";
    const QString text = value->call(row.args);
    EXPECT_EQ(text, QString::fromUtf16(row.expected)) << text.toStdString();
}

class TableWithout {
  public:
    TableWithout(const CompiledTable* table, std::initializer_list<const char16_t*> keys) {
        if (!table)
            throw std::invalid_argument("no compiled table");
        std::vector<bool> left(kTextKeyCount, false);
        for (const char16_t* path : keys) {
            const auto key = findKey(path);
            if (!key)
                throw std::invalid_argument("no such key: " +
                                            QString::fromUtf16(path).toStdString());
            left[static_cast<std::size_t>(*key)] = true;
        }
        keyForms_.push_back(0);
        for (std::size_t i = 0; i < kTextKeyCount; ++i) {
            if (!left[i])
                forms_.insert(forms_.end(), table->forms + table->keyForms[i],
                              table->forms + table->keyForms[i + 1]);
            keyForms_.push_back(static_cast<std::uint32_t>(forms_.size()));
        }
        copy_ = *table;
        copy_.forms = forms_.data();
        copy_.keyForms = keyForms_.data();
    }

    TableWithout(const TableWithout&) = delete;
    TableWithout& operator=(const TableWithout&) = delete;

    const CompiledTable* get() const { return &copy_; }

  private:
    std::vector<TextForm> forms_;
    std::vector<std::uint32_t> keyForms_;
    CompiledTable copy_{};
};

}  // namespace pm::app::i18n::test
