#include "app/chat/ui/chat_presenter.h"

#include <algorithm>
#include <cmath>

#include "app/chat/mentions.h"
#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::chat {

namespace {

class RangeSet {
  public:
    bool free(int start, int end) const {
        return std::ranges::all_of(taken_, [&](const LinkedRange& range) {
            return range.end <= start || range.start >= end;
        });
    }
    bool take(LinkedRange range) {
        if (!free(range.start, range.end)) {
            return false;
        }
        taken_.push_back(std::move(range));
        return true;
    }
    std::vector<LinkedRange> sorted() && {
        std::ranges::stable_sort(taken_, {}, &LinkedRange::start);
        return std::move(taken_);
    }

  private:
    std::vector<LinkedRange> taken_;
};

bool rightToLeftCharacter(char32_t c) {
    return (c >= 0x0591 && c <= 0x07FF) || (c >= 0xFB1D && c <= 0xFDFD) ||
           (c >= 0xFE70 && c <= 0xFEFC);
}

QString chatPnlText(const i18n::Fmt& fmt, const api::ChatItemWire& item) {
    return item.pnl ? fmt.zld(*item.pnl, {.decimals = 2, .signed_ = true}) : QString();
}

}  // namespace

const QRegularExpression& tickerPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\$?\\b[A-Z]{2,5}\\b"));
    return pattern;
}

std::vector<LinkedRange> linkedRanges(const LinkedTextSource& source) {
    RangeSet ranges;
    const QString& text = source.text;
    for (int index = 0; index < static_cast<int>(source.links.size()); ++index) {
        const QString& label = source.links[static_cast<std::size_t>(index)];
        if (label.isEmpty()) {
            continue;
        }
        // The first occurrence that no earlier link took (a symbol inside a handle is not the
        // symbol's place).
        for (int at = text.indexOf(label); at >= 0; at = text.indexOf(label, at + 1)) {
            if (ranges.take({.start = at,
                             .end = at + static_cast<int>(label.size()),
                             .style = LinkedStyle::link,
                             .link = index,
                             .symbol = std::nullopt})) {
                break;
            }
        }
    }
    if (source.mentions) {
        const QString mine = source.handle.value_or(QString()).toLower();
        auto matches = mentionPattern().globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const bool own = source.handle && match.captured(1).toLower() == mine;
            ranges.take({.start = static_cast<int>(match.capturedStart()),
                         .end = static_cast<int>(match.capturedEnd()),
                         .style = own ? LinkedStyle::mine : LinkedStyle::mention,
                         .link = std::nullopt,
                         .symbol = std::nullopt});
        }
    }
    if (source.tickers && source.lists) {
        auto matches = tickerPattern().globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            QString symbol = match.captured(0);
            if (symbol.startsWith(u'$')) {
                symbol.remove(0, 1);
            }
            if (source.lists(symbol)) {
                ranges.take({.start = static_cast<int>(match.capturedStart()),
                             .end = static_cast<int>(match.capturedEnd()),
                             .style = LinkedStyle::link,
                             .link = std::nullopt,
                             .symbol = symbol});
            }
        }
    }
    return std::move(ranges).sorted();
}

Qt::LayoutDirection textDirectionOf(const QString& text, Qt::LayoutDirection surrounding) {
    for (const char32_t c : text.toUcs4()) {
        if (rightToLeftCharacter(c)) {
            return Qt::RightToLeft;
        }
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirL) {
            return Qt::LeftToRight;
        }
        if (direction == QChar::DirR || direction == QChar::DirAL) {
            return Qt::RightToLeft;
        }
    }
    return surrounding;
}

QString chatEventText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                      const api::ChatItemWire& item, const QString& handleText,
                      const QString& repoText, const QString& symbolText) {
    const auto& event = texts.chat.event;
    const QString qty = fmt.number(item.qty.value_or(0), 0);
    const QString price = fmt.number(item.price.value_or(0), 2);
    const QString side = item.long_.value_or(true) ? event.long_() : event.short_();
    const QString closedQty = fmt.number(item.closedQty.value_or(0), 0);
    const QString pnl = chatPnlText(fmt, item);
    const QString rank = fmt.number(static_cast<double>(item.rank.value_or(0)), 0);
    const QString trader =
        item.strategy ? texts.strategyTrading.chatBot({.handle = handleText}) : handleText;
    const bool closing = item.closedQty.has_value() && item.pnl.has_value();
    const QString& kind = item.kind;

    if (kind == u"joined") {
        return event.joined({.handle = handleText});
    }
    if (kind == u"online") {
        return event.online({.handle = handleText});
    }
    if (kind == u"buy" || kind == u"sell") {
        const bool buy = kind == u"buy";
        if (closing) {
            return buy ? event.boughtClosing({.closedQty = closedQty,
                                              .handle = trader,
                                              .pnl = pnl,
                                              .price = price,
                                              .qty = qty,
                                              .side = side,
                                              .symbol = symbolText})
                       : event.soldClosing({.closedQty = closedQty,
                                            .handle = trader,
                                            .pnl = pnl,
                                            .price = price,
                                            .qty = qty,
                                            .side = side,
                                            .symbol = symbolText});
        }
        return buy ? event.bought(
                         {.handle = trader, .price = price, .qty = qty, .symbol = symbolText})
                   : event.sold(
                         {.handle = trader, .price = price, .qty = qty, .symbol = symbolText});
    }
    if (kind == u"takeProfit") {
        return event.takeProfit({.closedQty = closedQty,
                                 .handle = trader,
                                 .pnl = pnl,
                                 .price = price,
                                 .side = side,
                                 .symbol = symbolText});
    }
    if (kind == u"stopLoss") {
        return event.stopLoss({.closedQty = closedQty,
                               .handle = trader,
                               .pnl = pnl,
                               .price = price,
                               .side = side,
                               .symbol = symbolText});
    }
    if (kind == u"liquidated") {
        return event.liquidated({.closedQty = closedQty,
                                 .handle = handleText,
                                 .pnl = pnl,
                                 .price = price,
                                 .side = side,
                                 .symbol = symbolText});
    }
    if (kind == u"rankEntered") {
        return event.rankEntered({.handle = handleText, .rank = rank});
    }
    if (kind == u"rankUp") {
        return event.rankUp({.handle = handleText, .rank = rank});
    }
    if (kind == u"rankDropped") {
        return event.rankDropped({.handle = handleText});
    }
    if (kind == u"listed") {
        if (item.qty) {
            return event.listedByScout({.count = qty,
                                        .n = *item.qty,
                                        .price = price,
                                        .repo = repoText,
                                        .symbol = symbolText});
        }
        return event.listed(
            {.handle = handleText, .price = price, .repo = repoText, .symbol = symbolText});
    }
    if (kind == u"graduated") {
        return event.graduated({.count = qty, .n = item.qty.value_or(0), .symbol = symbolText});
    }
    if (kind == u"delisted") {
        const QString reason = item.text.value_or(QString());
        if (reason == u"archived") {
            return event.delistedArchived({.price = price, .symbol = symbolText});
        }
        if (reason == u"deleted") {
            return event.delistedDeleted({.price = price, .symbol = symbolText});
        }
        if (reason == u"admin") {
            return event.delistedAdmin({.price = price, .symbol = symbolText});
        }
        if (reason == u"cooled") {
            return event.delistedCooled({.price = price, .symbol = symbolText});
        }
        return event.delisted({.price = price, .symbol = symbolText});
    }
    return event.unknown({.handle = handleText});
}

QColor chatEventColour(const api::ChatItemWire& item, QColor soft, QColor up, QColor down) {
    if (!item.pnl) {
        return soft;
    }
    // Toward the colour of the figure as it shows: 0.00 counts as a gain, as zero does.
    const QColor toward =
        !std::isnan(*item.pnl) && i18n::Fmt::shownSign(*item.pnl, 2) >= 0 ? up : down;
    constexpr double kMix = 0.55;
    const auto mix = [](double a, double b) { return a + (b - a) * kMix; };
    return QColor::fromRgbF(static_cast<float>(mix(soft.redF(), toward.redF())),
                            static_cast<float>(mix(soft.greenF(), toward.greenF())),
                            static_cast<float>(mix(soft.blueF(), toward.blueF())),
                            static_cast<float>(mix(soft.alphaF(), toward.alphaF())));
}

ChatEventTone chatEventTone(const QString& kind) {
    if (kind == u"joined" || kind == u"listed") {
        return ChatEventTone::accent;
    }
    if (kind == u"online" || kind == u"buy" || kind == u"takeProfit" || kind == u"graduated") {
        return ChatEventTone::up;
    }
    if (kind == u"sell" || kind == u"stopLoss" || kind == u"liquidated") {
        return ChatEventTone::down;
    }
    if (kind == u"rankEntered" || kind == u"rankUp" || kind == u"rankDropped") {
        return ChatEventTone::rank;
    }
    return ChatEventTone::soft;
}

char16_t chatEventGlyph(const QString& kind) {
    static const std::vector<std::pair<QString, char16_t>> glyphs = {
        {QStringLiteral("joined"), 0xE1A2},      // user-plus
        {QStringLiteral("online"), 0xE345},      // circle-dot
        {QStringLiteral("buy"), 0xE191},         // trending-up
        {QStringLiteral("sell"), 0xE190},        // trending-down
        {QStringLiteral("takeProfit"), 0xE180},  // target
        {QStringLiteral("stopLoss"), 0xE1FE},    // shield-alert
        {QStringLiteral("liquidated"), 0xE221},  // skull
        {QStringLiteral("rankEntered"), 0xE373}, {QStringLiteral("rankUp"), 0xE373},
        {QStringLiteral("rankDropped"), 0xE373},  // trophy
        {QStringLiteral("listed"), 0xE412},       // sparkles
        {QStringLiteral("graduated"), 0xE234},    // graduation-cap
        {QStringLiteral("delisted"), 0xE041},     // archive
    };
    for (const auto& [name, glyph] : glyphs) {
        if (name == kind) {
            return glyph;
        }
    }
    return 0xE038;  // activity
}

}  // namespace pm::app::chat
