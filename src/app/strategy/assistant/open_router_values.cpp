#include "app/strategy/assistant/open_router_values.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "core/errors.h"

namespace pm::app::strategy {

namespace {

// The part of `text` before or after the first colon that does not stand first.
std::optional<qsizetype> providerColon(const QString& name) {
    const qsizetype colon = name.indexOf(u':');
    return colon > 0 ? std::optional(colon) : std::nullopt;
}

// A price per token as the gateway sends it (a number or a decimal text), per million tokens.
std::optional<double> pricePerMillion(const QJsonValue& pricing, const char* field) {
    if (!pricing.isObject()) {
        return std::nullopt;
    }
    const QJsonValue value = pricing.toObject().value(QLatin1String(field));
    double perToken = 0;
    if (value.isDouble()) {
        perToken = value.toDouble();
    } else {
        // Objects, lists, flags and null have no decimal text form.
        bool ok = false;
        perToken = value.isString() ? value.toString().trimmed().toDouble(&ok) : 0;
        if (!ok) {
            return std::nullopt;
        }
    }
    if (!std::isfinite(perToken)) {
        return std::nullopt;
    }
    return perToken * 1'000'000;
}

// A numeric field: `fallback` when missing or null; FormatError for any other kind.
std::optional<double> numberField(const QJsonObject& json, const char* field,
                                  std::optional<double> fallback) {
    const QJsonValue value = json.value(QLatin1String(field));
    if (value.isUndefined() || value.isNull()) {
        return fallback;
    }
    if (!value.isDouble()) {
        throw core::FormatError(std::string("\"") + field + "\" is not a number");
    }
    return value.toDouble();
}

// A count of tokens: the number truncated, held inside the range of the integer.
std::int64_t tokenField(const QJsonObject& json, const char* field) {
    const double value = numberField(json, field, 0.0).value_or(0);
    constexpr double kMax = 9.0e18;
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, -kMax, kMax)));
}

}  // namespace

QString OpenRouterModel::shortName() const {
    const auto colon = providerColon(name);
    return colon ? name.mid(*colon + 1).trimmed() : name;
}

QString OpenRouterModel::provider() const {
    if (const auto colon = providerColon(name)) {
        return name.left(*colon).trimmed();
    }
    const qsizetype slash = id.indexOf(u'/');
    return slash > 0 ? id.left(slash) : id;
}

std::optional<OpenRouterModel> OpenRouterModel::fromJson(const QJsonObject& json) {
    const QJsonValue id = json.value(QLatin1String("id"));
    const QJsonValue parameters = json.value(QLatin1String("supported_parameters"));
    if (!id.isString() || !parameters.isArray() ||
        !parameters.toArray().contains(QJsonValue(QStringLiteral("tools")))) {
        return std::nullopt;
    }
    const QJsonValue name = json.value(QLatin1String("name"));
    if (!name.isString() && !name.isNull() && !name.isUndefined()) {
        throw OpenRouterException(i18n::t().strategyChat.openRouter.failed());
    }
    const QJsonValue pricing = json.value(QLatin1String("pricing"));
    return OpenRouterModel{
        .id = id.toString(),
        .name = name.isString() ? name.toString() : id.toString(),
        .promptPrice = pricePerMillion(pricing, "prompt"),
        .completionPrice = pricePerMillion(pricing, "completion"),
    };
}

std::optional<OpenRouterSpend> OpenRouterSpend::fromKey(const QJsonObject& data) {
    const auto total = numberField(data, "usage", std::nullopt);
    if (!total) {
        return std::nullopt;
    }
    const auto reset = data.value(QLatin1String("limit_reset"));
    if (!reset.isString() && !reset.isNull() && !reset.isUndefined()) {
        throw core::FormatError("\"limit_reset\" is not a text");
    }
    return OpenRouterSpend{
        .daily = *numberField(data, "usage_daily", 0.0),
        .weekly = *numberField(data, "usage_weekly", 0.0),
        .monthly = *numberField(data, "usage_monthly", 0.0),
        .total = *total,
        .limit = numberField(data, "limit", std::nullopt),
        .limitRemaining = numberField(data, "limit_remaining", std::nullopt),
        .limitReset = reset.isString() ? std::optional(reset.toString()) : std::nullopt,
        .credit = std::nullopt,
    };
}

const OpenRouterUsage OpenRouterUsage::zero{};

OpenRouterUsage OpenRouterUsage::operator+(const OpenRouterUsage& other) const {
    std::optional<double> costs;
    if (cost || other.cost) {
        costs = cost.value_or(0) + other.cost.value_or(0);
    }
    return OpenRouterUsage{
        .promptTokens = promptTokens + other.promptTokens,
        .completionTokens = completionTokens + other.completionTokens,
        .cost = costs,
    };
}

OpenRouterUsage OpenRouterUsage::sum(std::span<const OpenRouterUsage> usages) {
    OpenRouterUsage total = zero;
    for (const OpenRouterUsage& usage : usages) {
        total = total + usage;
    }
    return total;
}

OpenRouterUsage OpenRouterUsage::fromJson(const QJsonObject& json) {
    return OpenRouterUsage{
        .promptTokens = tokenField(json, "prompt_tokens"),
        .completionTokens = tokenField(json, "completion_tokens"),
        .cost = numberField(json, "cost", std::nullopt),
    };
}

QString usdText(const i18n::Fmt& fmt, double amount) {
    if (!(amount > 0)) {
        return fmt.ltr(u'$' + fmt.number(0, 0));
    }
    if (amount < 0.001) {
        return fmt.ltr(QStringLiteral("<$") + fmt.number(0.001, 3));
    }
    // A sum past the largest double (a gateway's absurd figures) has no digits to count.
    if (std::isinf(amount)) {
        return fmt.ltr(u'$' + fmt.number(amount, 2));
    }
    int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(amount))), 2, 4);
    while (decimals > 2 && std::fmod(std::round(amount * std::pow(10.0, decimals)), 10.0) == 0) {
        --decimals;
    }
    return fmt.ltr(u'$' + fmt.number(amount, decimals));
}

QString tokensText(const i18n::Fmt& fmt, std::int64_t count) {
    return fmt.number(static_cast<double>(count), 0);
}

}  // namespace pm::app::strategy
