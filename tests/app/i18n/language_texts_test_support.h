#pragma once

// Table-driven checks of a language's text table: each row is a dotted key, its arguments and
// the text expected, written out by hand.

#include "app/i18n/translations.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace pm::app::i18n::texttest {

struct TextRow {
    const char16_t* key;
    std::vector<NamedArg> args;
    const char16_t* expected;
};

inline void PrintTo(const TextRow& row, std::ostream* out) {
    *out << QString::fromUtf16(row.key).toStdString();
}

// The built-in table of a locale, built once.
template <AppLocale locale>
const Translations& languageTree() {
    static const Translations tree(locale, builtInTable(locale));
    return tree;
}

inline void expectRow(const Translations& tree, const TextRow& row) {
    const auto value = tree[row.key];
    ASSERT_TRUE(value) << "no such key";
    const QString text = value->call(row.args);
    EXPECT_EQ(text, QString::fromUtf16(row.expected)) << text.toStdString();
}

}  // namespace pm::app::i18n::texttest
