/*
 * Picks the plural category of a number by ICU's cardinal rules for a language. The constructor
 * loads the rules and then stores the answers for the first whole numbers, so select can answer
 * those from memory and passes other values to ask, which queries ICU. ICU answers with keywords,
 * which are matched against pluralCategoryName to get the enum value.
 */
#include "app/i18n/plural_rule.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pm::app::i18n {

namespace {

constexpr PluralCategory kAllCategories[] = {PluralCategory::Zero, PluralCategory::One,
                                             PluralCategory::Two,  PluralCategory::Few,
                                             PluralCategory::Many, PluralCategory::Other};

// A keyword that matches none of the six names counts as Other.
PluralCategory categoryOf(const icu::UnicodeString& keyword) {
    for (const PluralCategory category : kAllCategories) {
        if (keyword == icu::UnicodeString(pluralCategoryName(category), -1, US_INV))
            return category;
    }
    return PluralCategory::Other;
}

// Cuts the tag at its first hyphen or underscore: "pt-BR" gives "pt", and "de" stays whole. Tags
// that differ only in region therefore share one rule.
std::string languageCodeOf(const std::string& tag) {
    return tag.substr(0, tag.find_first_of("-_"));
}

}  // namespace

const char* pluralCategoryName(PluralCategory category) {
    switch (category) {
        case PluralCategory::Zero:
            return "zero";
        case PluralCategory::One:
            return "one";
        case PluralCategory::Two:
            return "two";
        case PluralCategory::Few:
            return "few";
        case PluralCategory::Many:
            return "many";
        case PluralCategory::Other:
            return "other";
    }
    return "other";
}

PluralRule::PluralRule(const std::string& languageTag) {
    UErrorCode status = U_ZERO_ERROR;
    rules_.reset(
        icu::PluralRules::forLocale(icu::Locale(languageCodeOf(languageTag).c_str()), status));
    if (U_FAILURE(status) || !rules_)
        throw std::runtime_error("no plural rules for the language " + languageTag);
    // This needs rules_ set, and calls ask because select would read the entries still being
    // filled.
    for (std::size_t n = 0; n < small_.size(); ++n)
        small_[n] = ask(static_cast<std::int64_t>(n));
}

PluralRule::~PluralRule() = default;

PluralCategory PluralRule::select(PluralCount n) const {
    const auto* whole = std::get_if<std::int64_t>(&n);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (whole && *whole >= 0 && *whole < std::ssize(small_))
        return small_[static_cast<std::size_t>(*whole)];
    return ask(n);
}

PluralCategory PluralRule::ask(PluralCount n) const {
    if (const auto* whole = std::get_if<std::int64_t>(&n)) {
        // ICU's select takes an int32_t or a double, so a count such as 3000000000 goes as a
        // double, exact up to 2^53.
        if (*whole >= std::numeric_limits<std::int32_t>::min() &&
            *whole <= std::numeric_limits<std::int32_t>::max())
            return categoryOf(rules_->select(static_cast<std::int32_t>(*whole)));
        return categoryOf(rules_->select(static_cast<double>(*whole)));
    }
    const double real = std::get<double>(n);
    // NaN and the infinities get Other without a query to ICU.
    if (!std::isfinite(real))
        return PluralCategory::Other;
    return categoryOf(rules_->select(real));
}

std::vector<PluralCategory> PluralRule::categories() const {
    std::vector<PluralCategory> result;
    UErrorCode status = U_ZERO_ERROR;
    // The caller owns the enumeration that getKeywords returns.
    std::unique_ptr<icu::StringEnumeration> keywords(rules_->getKeywords(status));
    if (U_FAILURE(status) || !keywords)
        return {PluralCategory::Other};
    while (const icu::UnicodeString* keyword = keywords->snext(status)) {
        if (U_FAILURE(status))
            break;
        result.push_back(categoryOf(*keyword));
    }
    // std::unique drops only adjacent duplicates, so the sort must come first.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace pm::app::i18n
