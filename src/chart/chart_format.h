#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>

namespace pm::chart {

class ChartFormat;
using ChartFormatPtr = std::shared_ptr<const ChartFormat>;

// How the chart writes numbers: separators, signs, percent affixes and compact suffixes, in
// the trader's language. The defaults form the ASCII format. Immutable and shared.
class ChartFormat {
  public:
    QString group = QStringLiteral(",");
    QString decimal = QStringLiteral(".");
    QString minus = QStringLiteral("-");
    QString plus = QStringLiteral("+");
    QString percentPrefix;
    QString percentSuffix = QStringLiteral("%");
    // Digits a group holds left of the last three (2 in Hindi's 12,34,567.25).
    int secondaryGroupSize = 3;
    // For 10^3, 10^6, 10^9 and 10^12; a list of another length works too.
    QStringList compactSuffixes{QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("B"),
                                QStringLiteral("T")};

    static const ChartFormatPtr& defaults();

    // The four symbols are ",", ".", "-" and "+".
    bool isAscii() const;

    // Maps an ASCII number text to this format's symbols in one pass ("+", ",", "-", "."), so a
    // format that swaps the group and decimal symbols works; an empty symbol drops the
    // character.
    QString localize(const QString& ascii) const;

    // Exactly `decimals` decimals, no grouping; non-finite values as the plain writer has them.
    QString fixed(int decimals, double x) const;
    // Exactly `decimals` decimals with groups of three; "--" for NaN, "inf"/"-inf", never "-0".
    QString number(int decimals, double x) const;
    // number() with the plus sign in front of values above 0.
    QString change(int decimals, double x) const;
    // A percentage (1.5 means 1.5 %) with 2 decimals, sign and affixes.
    QString signedPercent(double x) const;
    // Short form for large values with 3 significant digits: 999, 1.23K, 12.3K, 1.00M, 5000T.
    // NaN gives "--", infinities "inf"/"-inf".
    QString compact(double x) const;
    // Up to 8 decimals without trailing zeros, no grouping; infinities "inf"/"-inf".
    QString quantity(double x) const;
    // Signed amount with 2 decimals behind the symbol: "-$1,234.50", "$0.00", "+12.00".
    QString signedMoney(double x, const QString& symbol = QStringLiteral("$")) const;

    friend bool operator==(const ChartFormat& a, const ChartFormat& b);
    std::size_t hash() const;
};

// The shared grouping rule of number(), also used by the price grid's labels: ASCII text
// ("1,234.50", "--", "inf", "-inf"), never "-0".
QString groupedAscii(int decimals, double x);

}  // namespace pm::chart
