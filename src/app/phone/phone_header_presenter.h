#pragma once

// What the phone's header rows show, computed from state without a widget.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/settings/terminal_theme.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/toast_kind.h"
#include "market/market_records.h"

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::phone {

// The header's price: the last price in the contract's decimals and, when known, the change on
// the day as a signed percentage with its sign (1 up, -1 down, 0 flat).
struct PriceBlock {
    QString last;
    std::optional<QString> change;
    int changeSign = 0;
    friend bool operator==(const PriceBlock&, const PriceBlock&) = default;
};

// None without a contract or while last is not above zero. The change is unknown without a
// quote for the contract or with a day open of zero.
std::optional<PriceBlock> priceBlockOf(const std::optional<market::SymbolInfo>& contract,
                                       double last,
                                       const QHash<QString, terminal::WatchQuote>& quotes,
                                       const i18n::Fmt& fmt);
// The change's colour: up above zero, down below, the soft text colour at zero.
std::uint32_t changeColour(int sign, const terminal::TerminalTheme& theme);

// The connection dot of a feed status: its colour, the status text and the toast kind of a tap.
struct DotLook {
    std::uint32_t colour = 0;
    QString text;
    terminal::ToastKind kind = terminal::ToastKind::info;
    friend bool operator==(const DotLook&, const DotLook&) = default;
};
DotLook dotLookOf(market::FeedStatus status, const terminal::TerminalTheme& theme);
// The toast of a tap: the status text, with ": " and the desk's error when it has one.
QString dotToastText(const QString& statusText, const std::optional<QString>& error);

// A colour as SVG wants it: the red, green and blue as six lower-case hex digits, and the
// opacity with three decimals ("ffa000", "0.502" for 0x80FFA000).
struct SvgColour {
    QString rgb;
    QString opacity;
    friend bool operator==(const SvgColour&, const SvgColour&) = default;
};
SvgColour svgColourOf(std::uint32_t argb);
// The first path's outline ("d") of an SVG image; none when it has none or does not parse.
std::optional<QString> svgPathOf(const QByteArray& svg);
// The filled star: a 24 × 24 view box with the outline filled and stroked in the colour,
// stroke width 2, round caps and joins.
QByteArray filledStarSvg(const QString& path, std::uint32_t argb);

// The home header's name: "@" and the public name, kept left to right in right-to-left
// languages; "Signed in" while the trader has none.
QString identityText(const std::optional<QString>& name, const i18n::Fmt& fmt);

}  // namespace pm::app::phone
