#pragma once

#include "app/i18n/compiled_table.h"
#include "app/i18n/text_args.h"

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
    std::unique_ptr<icu::PluralRules> rules_;
};

const char* pluralCategoryName(PluralCategory category);

}  // namespace pm::app::i18n
