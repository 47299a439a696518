#pragma once

#include "app/i18n/compiled_table.h"
#include "app/i18n/generated/text_keys.h"
#include "app/i18n/plural_rule.h"
#include "app/i18n/text_args.h"

#include <QString>

#include <span>
#include <utility>
#include <vector>

namespace pm::app::i18n {

// Texts by name, in table order (the texts of a map namespace).
class OrderedTexts {
  public:
    using Entry = std::pair<QString, QString>;

    void append(QString name, QString text) {
        entries_.emplace_back(std::move(name), std::move(text));
    }
    // The text of a name, or nullptr.
    const QString* value(QStringView name) const;
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    std::vector<Entry> entries_;
};

// How a text takes in the values it is given: as given (the plain concatenation of the table),
// or as the interface shows its texts: each value's direction controls balanced (what it opens
// closes in it, a stray close is dropped: direction_controls.h), and, in a right-to-left
// language's own texts, each value that reads left to right (no letter of a right-to-left
// script, some Latin letter or digit) between U+2066 and U+2069, so that a figure, a symbol, a
// Latin name or code inside the text is one left-to-right run.
enum class ValueRuns : std::uint8_t { asGiven, isolated };

// The texts of one language resolved against the English base table: a key that the language's
// table lacks takes the English text (and an English plural text the English rule). A key that
// no table holds yet reads as its dotted path, so a missing text is visible.
class LocaleTexts {
  public:
    // own: the language's table, or nullptr when the language has none yet. The English root
    // passes the English table as its own.
    LocaleTexts(const CompiledTable* own, const CompiledTable& english,
                ValueRuns runs = ValueRuns::asGiven);
    LocaleTexts(const LocaleTexts&) = delete;
    LocaleTexts& operator=(const LocaleTexts&) = delete;

    const QString& fixed(TextKey key) const { return fixed_[static_cast<std::size_t>(key)]; }
    // values: one per parameter of the key, in alphabetical order of the parameter names.
    QString format(TextKey key, std::span<const QString> values) const;
    QString plural(TextKey key, PluralCount n, std::span<const QString> values) const;

    // The fixed texts of the keys [first, end), named by what follows the common prefix of their
    // namespace (the keys of a map namespace).
    OrderedTexts mapTexts(std::size_t first, std::size_t end) const;

    // Whether the language's own table holds the key (English: whether it is written).
    bool isTranslated(TextKey key) const { return source(key) == Source::Own; }
    // Whether any table holds the key.
    bool hasText(TextKey key) const { return source(key) != Source::None; }

  private:
    enum class Source : std::uint8_t { Own, English, None };

    Source source(TextKey key) const { return sources_[static_cast<std::size_t>(key)]; }
    const CompiledTable& tableOf(Source source) const {
        return source == Source::Own && own_ ? *own_ : english_;
    }
    QString build(const CompiledTable& table, const TextForm& form,
                  std::span<const QString> values) const;

    const CompiledTable* own_;
    const CompiledTable& english_;
    PluralRule ownRule_;
    PluralRule englishRule_;
    // Whether the values' direction controls are balanced.
    bool balanceValues_;
    // Whether the language's own texts isolate the values that read left to right.
    bool isolateOwn_;
    std::vector<Source> sources_;
    std::vector<QString> fixed_;
};

}  // namespace pm::app::i18n
