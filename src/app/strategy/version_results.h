#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/strategy/backtest_text.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

// What each saved version of the bot earned: its trades, found by the version their tag names.
namespace pm::app::strategy {

// The version a bot trade's tag names: "strategy:v" followed by one or more ASCII digits that
// fit an int. Anything else (letters, a sign, blanks, a number too large) names none.
std::optional<int> versionOfTag(QStringView tag);
std::optional<int> versionOfTag(const std::optional<QString>& tag);
inline std::optional<int> versionOfTag(const QString& tag) {
    return versionOfTag(QStringView(tag));
}

// Version number to its trades, in the order given; trades that name no version are left out.
using VersionResults = std::map<std::int64_t, std::vector<api::TradeWire>>;
VersionResults resultsByVersion(const std::vector<api::TradeWire>& trades);

struct VersionResultLine {
    QString text;
    FigureTone tone = FigureTone::soft;
};

// "No trades while it ran" in soft text, else "While it ran: +12.00 ZLD over 3 trades" with the
// P&L after fees, up at or above 0 and down below.
VersionResultLine versionResultText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                    const std::vector<api::TradeWire>& trades);

}  // namespace pm::app::strategy
