#pragma once

// A copy of a compiled language table with some keys left out, as a table that lacks those keys
// would be compiled: the tests of a language use it to show that a missing key falls back to
// English.

#include "app/i18n/compiled_table.h"
#include "app/i18n/generated/text_keys.h"
#include "app/i18n/text_schema.h"

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace pm::app::i18n::test {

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
