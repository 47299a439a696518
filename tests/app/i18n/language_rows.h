#pragma once

// Rows of one language's texts read by dotted key, for the table-driven tests of each language:
// the key, the arguments and the exact text expected, written out by hand.

#include "app/i18n/translations.h"

#include <gtest/gtest.h>

#include <ostream>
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

// The text of a row as the language's tree gives it by dotted key; fails the test for a key that
// no table has.
inline void expectRow(const Translations& texts, const Row& row) {
    const auto value = texts[row.key];
    ASSERT_TRUE(value) << "no such key";
    const QString text = value->call(row.args);
    EXPECT_EQ(text, QString::fromUtf16(row.expected)) << text.toStdString();
}

}  // namespace pm::app::i18n::test
