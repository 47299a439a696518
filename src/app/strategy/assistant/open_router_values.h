#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::strategy {

// The one error of the AI gateway. The message is shown as it is: it was translated when the
// failure happened. `status` is the HTTP status of a failed reply.
class OpenRouterException : public std::runtime_error {
  public:
    explicit OpenRouterException(QString message, std::optional<int> status = std::nullopt)
        : std::runtime_error(message.toStdString()), message_(std::move(message)),
          status_(status) {}
    const QString& message() const { return message_; }
    std::optional<int> status() const { return status_; }

  private:
    QString message_;
    std::optional<int> status_;
};

// A model the gateway lists as able to use tools. Prices are US dollars per million tokens.
struct OpenRouterModel {
    QString id;    // provider "/" model
    QString name;  // the id when the list gives none
    std::optional<double> promptPrice;
    std::optional<double> completionPrice;

    // The name after "Provider: ", or the whole name.
    QString shortName() const;
    // The name before "Provider: ", else the id before its "/", else the id.
    QString provider() const;

    // None unless "id" is text and "supported_parameters" lists "tools". Throws
    // OpenRouterException (the failed text) for a "name" that is neither text nor null.
    static std::optional<OpenRouterModel> fromJson(const QJsonObject& json);

    bool operator==(const OpenRouterModel&) const = default;
};

// What a key has spent, in US dollars, and the account's credit left.
struct OpenRouterSpend {
    double daily = 0;
    double weekly = 0;
    double monthly = 0;
    double total = 0;
    std::optional<double> limit;
    std::optional<double> limitRemaining;
    std::optional<QString> limitReset;  // "daily", "weekly", "monthly" or the gateway's other name
    std::optional<double> credit;

    OpenRouterSpend withCredit(std::optional<double> left) const {
        OpenRouterSpend copy = *this;
        copy.credit = left;
        return copy;
    }
    // None when "usage" is missing or null. Throws core::FormatError for a numeric field that
    // holds something else than a number.
    static std::optional<OpenRouterSpend> fromKey(const QJsonObject& data);

    bool operator==(const OpenRouterSpend&) const = default;
};

// The tokens and cost of one or more replies.
struct OpenRouterUsage {
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::optional<double> cost;

    static const OpenRouterUsage zero;

    OpenRouterUsage operator+(const OpenRouterUsage& other) const;
    static OpenRouterUsage sum(std::span<const OpenRouterUsage> usages);
    // Token counts truncated (and held inside the integer's range); throws core::FormatError for
    // a field that is present but not a number.
    static OpenRouterUsage fromJson(const QJsonObject& json);

    bool operator==(const OpenRouterUsage&) const = default;
};

// A dollar amount as the assistant shows it: "$0", "<$0.001", "$0.50", "$0.0123", "$12.35".
QString usdText(const i18n::Fmt& fmt, double amount);
// A token count with the locale's grouping.
QString tokensText(const i18n::Fmt& fmt, std::int64_t count);

}  // namespace pm::app::strategy
