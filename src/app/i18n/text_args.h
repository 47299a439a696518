#pragma once

// Argument types of the typed text accessors. None has a default constructor, so a designated
// initialiser that leaves out a parameter does not compile.

#include "core/errors.h"

#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <utility>
#include <variant>

namespace pm::app::i18n {

namespace detail {
// An unsigned number beyond the signed 64-bit range is refused rather than wrapped.
template <typename T>
std::int64_t wholeValue(T value) {
    if (!std::in_range<std::int64_t>(value))
        throw core::ArgumentError("a whole number beyond the range of the texts");
    return static_cast<std::int64_t>(value);
}
}  // namespace detail

template <typename T>
concept WholeNumber =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

// The count that chooses a plural form: a whole or a real number.
using PluralCount = std::variant<std::int64_t, double>;

// The text form of a real number as the program shows unformatted numbers.
QString realNumberText(double value);

// A value shown through its text form; the caller formats it first.
class TextArg {
  public:
    TextArg() = delete;
    TextArg(QString text) : text_(std::move(text)) {}
    TextArg(QStringView text) : text_(text.toString()) {}
    TextArg(const char16_t* text) : text_(QString::fromUtf16(text)) {}
    TextArg(const char* utf8) : text_(QString::fromUtf8(utf8)) {}

    const QString& text() const { return text_; }

  private:
    QString text_;
};

// A whole number shown in decimal digits, with a minus sign when negative and no grouping.
class IntArg {
  public:
    IntArg() = delete;
    template <WholeNumber T>
    IntArg(T value) : value_(detail::wholeValue(value)) {}

    std::int64_t value() const { return value_; }
    QString text() const { return QString::number(value_); }
    PluralCount count() const { return value_; }

  private:
    std::int64_t value_;
};

// A real number, shown in its default text form.
class RealArg {
  public:
    RealArg() = delete;
    RealArg(double value) : value_(value) {}
    template <WholeNumber T>
    RealArg(T value) : value_(static_cast<double>(value)) {}

    double value() const { return value_; }
    QString text() const { return realNumberText(value_); }
    PluralCount count() const { return value_; }

  private:
    double value_;
};

// A text or a number.
class AnyArg {
  public:
    AnyArg() = delete;
    AnyArg(QString text) : value_(std::move(text)) {}
    AnyArg(QStringView text) : value_(text.toString()) {}
    AnyArg(const char16_t* text) : value_(QString::fromUtf16(text)) {}
    AnyArg(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
    AnyArg(double value) : value_(value) {}
    template <WholeNumber T>
    AnyArg(T value) : value_(detail::wholeValue(value)) {}

    bool isNumber() const { return !std::holds_alternative<QString>(value_); }
    QString text() const;
    // The count of a plural text; throws TextArgumentError when the value is a text.
    PluralCount count() const;

  private:
    std::variant<QString, std::int64_t, double> value_;
};

}  // namespace pm::app::i18n
