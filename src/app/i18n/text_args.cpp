/*
 * Gives argument values their text form and a plural text its count, by testing which alternative
 * the variant holds.
 */
#include "app/i18n/text_args.h"

#include "app/i18n/text_errors.h"
#include "core/number_text.h"

namespace pm::app::i18n {

QString realNumberText(double value) {
    return core::doubleToShortestQString(value);
}

QString AnyArg::text() const {
    if (const auto* text = std::get_if<QString>(&value_))
        return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value_))
        return QString::number(*whole);
    // Text and whole number are ruled out above, so the double is what remains.
    return realNumberText(std::get<double>(value_));
}

PluralCount AnyArg::count() const {
    if (const auto* whole = std::get_if<std::int64_t>(&value_))
        return *whole;
    if (const auto* real = std::get_if<double>(&value_))
        return *real;
    throw TextArgumentError("the count n of a plural text must be a number");
}

}  // namespace pm::app::i18n
