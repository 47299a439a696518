#pragma once

#include "app/i18n/compiled_table.h"
#include "app/i18n/text_args.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class PluralRules;
U_NAMESPACE_END

namespace pm::app::i18n {

// The CLDR cardinal plural rule of a language, as ICU gives it.
class PluralRule {
  public:
    // languageTag: "en", "zh-Hant", ...; the rule is that of its language code ("zh" for both
    // Chinese). A language that ICU does not know gets the root rule, whose only category is
    // other.
    explicit PluralRule(const std::string& languageTag);
    ~PluralRule();
    PluralRule(const PluralRule&) = delete;
    PluralRule& operator=(const PluralRule&) = delete;

    PluralCategory select(PluralCount n) const;
    // The categories that the rule uses, in CLDR order.
    std::vector<PluralCategory> categories() const;

  private:
    PluralCategory ask(PluralCount n) const;

    std::unique_ptr<icu::PluralRules> rules_;
    // Counts shown in the interface are mostly small: their categories are looked up once.
    std::array<PluralCategory, 128> small_{};
};

const char* pluralCategoryName(PluralCategory category);

}  // namespace pm::app::i18n
