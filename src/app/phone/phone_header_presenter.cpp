/*
 * Turns market, feed and account state into the strings, colours and SVG that the header rows
 * show. The functions keep no state between calls: prices, quotes and the theme come in as
 * arguments, and fixed wording is read from the translations on each call. The sign that
 * priceBlockOf works out is the one changeColour maps to a colour. For the star, svgPathOf pulls
 * the outline out of an existing image and filledStarSvg builds a new one around it, using
 * svgColourOf for the colour.
 */
#include "app/phone/phone_header_presenter.h"

#include <QXmlStreamReader>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "chart/chart_theme.h"

namespace pm::app::phone {

std::optional<PriceBlock> priceBlockOf(const std::optional<market::SymbolInfo>& contract,
                                       double last,
                                       const QHash<QString, terminal::WatchQuote>& quotes,
                                       const i18n::Fmt& fmt) {
    // Written as a negated test so that a NaN price, which fails any comparison, is refused along
    // with zero and negatives.
    if (!contract || !(last > 0)) {
        return std::nullopt;
    }
    PriceBlock block{.last = fmt.number(last, contract->decimals), .change = {}, .changeSign = 0};
    const auto quote = quotes.constFind(contract->symbol);
    if (quote != quotes.constEnd() && quote->dayOpen != 0) {
        // A last of 105 on a day open of 100 gives 5, and 95 gives -5. The test above keeps zero
        // out of the divisor.
        const double change = (last - quote->dayOpen) / quote->dayOpen * 100;
        block.change = fmt.percent(change, {.decimals = 2, .signed_ = true});
        // Takes the same change and the same 2 decimals as the text; altering one call alone could
        // let colour and text disagree.
        block.changeSign = i18n::Fmt::shownSign(change, 2);
    }
    return block;
}

std::uint32_t changeColour(int sign, const terminal::TerminalTheme& theme) {
    if (sign > 0) {
        return theme.chart->up;
    }
    if (sign < 0) {
        return theme.chart->down;
    }
    return theme.chart->textSoft.value_or(theme.chart->text);
}

DotLook dotLookOf(market::FeedStatus status, const terminal::TerminalTheme& theme) {
    const auto& texts = i18n::t().phone.connection;
    switch (status) {
        case market::FeedStatus::live:
            return {theme.chart->up, texts.live(), terminal::ToastKind::success};
        case market::FeedStatus::connecting:
            return {theme.chrome.warning, texts.connecting(), terminal::ToastKind::info};
        case market::FeedStatus::stale:
            return {theme.chrome.warning, texts.stale(), terminal::ToastKind::info};
        case market::FeedStatus::disconnected:
            return {theme.chart->down, texts.disconnected(), terminal::ToastKind::error};
    }
    // Reached only by a value outside the listed cases, which then reads as disconnected.
    return {theme.chart->down, texts.disconnected(), terminal::ToastKind::error};
}

QString dotToastText(const QString& statusText, const std::optional<QString>& error) {
    if (!error) {
        return statusText;
    }
    return i18n::t().phone.connection.withReason({.reason = *error, .status = statusText});
}

SvgColour svgColourOf(std::uint32_t argb) {
    // The mask drops the alpha, and padding to six digits keeps leading zeros: 0xFF00000A gives
    // "00000a", not "a".
    const QString rgb = QStringLiteral("%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
    const double opacity = static_cast<double>((argb >> 24) & 0xFFu) / 255.0;
    // The English formatter: digits 0-9 and a point, never grouped below 1.
    return {rgb.toLower(), i18n::Fmt::forLocale(i18n::AppLocale::en).number(opacity, 3)};
}

std::optional<QString> svgPathOf(const QByteArray& svg) {
    QXmlStreamReader reader(svg);
    // atEnd also turns true on a parse error, so broken XML ends the loop instead of spinning.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("path")) {
            const QString d = reader.attributes().value(QLatin1String("d")).toString();
            // The first path decides: an empty outline gives none, even if a later path has one.
            return d.isEmpty() ? std::nullopt : std::optional<QString>(d);
        }
    }
    return std::nullopt;
}

QByteArray filledStarSvg(const QString& path, std::uint32_t argb) {
    const SvgColour colour = svgColourOf(argb);
    // The path lands inside a quoted attribute, so quotes, ampersands and angle brackets in it
    // must not end the attribute.
    QString escaped = path.toHtmlEscaped();
    // One arg call with all three strings fills the places in a single pass, so a "%2" inside the
    // path would stay as it is.
    const QString svg =
        QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
            "viewBox=\"0 0 24 24\"><path d=\"%1\" fill=\"#%2\" fill-opacity=\"%3\" "
            "stroke=\"#%2\" stroke-opacity=\"%3\" stroke-width=\"2\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"/></svg>")
            .arg(escaped, colour.rgb, colour.opacity);
    return svg.toUtf8();
}

QString identityText(const std::optional<QString>& name, const i18n::Fmt& fmt) {
    if (!name || name->isEmpty()) {
        return i18n::t().phone.signedIn();
    }
    return fmt.ltr(QStringLiteral("@") + *name);
}

}  // namespace pm::app::phone
