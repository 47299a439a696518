#pragma once

#include "app/i18n/app_locale.h"
#include "app/i18n/generated/translation_tree.h"
#include "app/i18n/locale_texts.h"
#include "app/i18n/text_args.h"
#include "app/i18n/text_schema.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pm::app::i18n {

// One named argument of a text function reached by dotted key.
struct NamedArg {
    QStringView name;
    AnyArg value;
};

// The value of a key found by dotted key: a fixed text, or a text function that takes the key's
// parameters by name (a plural one also the count n). A value stays valid as long as the root
// that gave it.
class TextValue {
  public:
    TextValue(const LocaleTexts* texts, TextKey key) : texts_(texts), key_(key) {}

    TextKey key() const { return key_; }
    TextKind kind() const { return keyInfo(key_).kind; }
    bool isFunction() const { return kind() != TextKind::Fixed; }
    // The parameter names the function requires, in alphabetical order.
    std::span<const ParamInfo> parameters() const { return keyParams(key_); }

    // The fixed text; throws TextArgumentError for a text function.
    const QString& text() const;
    // Builds the text; every parameter must be given exactly once and nothing else. Throws
    // TextArgumentError otherwise, and for a fixed text that is given arguments.
    QString operator()(std::initializer_list<NamedArg> args) const {
        return call(std::span(args.begin(), args.size()));
    }
    QString call(std::span<const NamedArg> args) const;

  private:
    const LocaleTexts* texts_;
    TextKey key_;
};

// What the root of a text tree records about itself.
struct TranslationsMeta {
    AppLocale locale;
};

// The texts of one study: name, short name and the labels of its inputs, plots, bands and the
// values of its choice inputs.
struct StudyTexts {
    QString name;
    QString shortName;
    OrderedTexts inputs;
    OrderedTexts plots;
    OrderedTexts bands;
    std::vector<std::pair<QString, OrderedTexts>> choices;  // by input key
};

// The study texts by study id in table order, and the labels of the price sources.
struct StudyTextMap {
    std::vector<std::pair<QString, StudyTexts>> studies;
    OrderedTexts sources;

    const StudyTexts* find(QStringView id) const;
};

namespace detail {
struct TextsOwner {
    std::unique_ptr<const LocaleTexts> ownedTexts;
};
}  // namespace detail

// The root of the text tree of one language: the typed accessors (t.settings.account.signOut()),
// the lookup by dotted key and the study texts. One type serves every language; a key that the
// language's table lacks gives the English text, by accessor and by key alike.
class Translations final : private detail::TextsOwner, public TranslationTree {
  public:
    // table: the language's compiled table; nullptr gives a tree of English texts that reports
    // `locale` (a language whose table is not written yet). `runs`: how its texts take in their
    // values (the interface's trees isolate them).
    Translations(AppLocale locale, const CompiledTable* table, ValueRuns runs = ValueRuns::asGiven);
    // The English tree.
    Translations();

    const TranslationsMeta& meta() const { return meta_; }
    AppLocale locale() const { return meta_.locale; }
    const LocaleTexts& texts() const { return *ownedTexts; }

    // The key's value, or nothing for a text that no table has: a namespace path, a key in the
    // wrong case, with spaces around it, or empty.
    std::optional<TextValue> operator[](QStringView key) const;

    // A new map on each call.
    StudyTextMap studies() const;

  private:
    TranslationsMeta meta_;
};

// The table built into the program for a locale, or nullptr when it has none yet.
const CompiledTable* builtInTable(AppLocale locale);
const CompiledTable& englishTable();

}  // namespace pm::app::i18n
