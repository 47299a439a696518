#pragma once

// What the chat rows show, computed from an item: the ranges of a linked text, a text's own
// direction, an event's sentence, icon and colour. Pure; the rows only draw it.

#include <QColor>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::chat {

enum class LinkedStyle { link, mention, mine };

// One styled range of a linked text: [start, end) in UTF-16 units. A link carries what it runs:
// the index of an explicit link, or a symbol for the symbol action. Mentions run nothing.
struct LinkedRange {
    int start = 0;
    int end = 0;
    LinkedStyle style = LinkedStyle::link;
    std::optional<int> link;
    std::optional<QString> symbol;
    friend bool operator==(const LinkedRange&, const LinkedRange&) = default;
};

struct LinkedTextSource {
    QString text;
    // Labels of explicit links, in order; each takes its label's first free occurrence.
    std::vector<QString> links;
    // Capital words of listed symbols ("CLD", "$CLD") become symbol links.
    bool tickers = false;
    // Mentions are styled (the trader's own with `mine`); off: left plain.
    bool mentions = false;
    std::optional<QString> handle;
    // Whether the catalog lists a symbol.
    std::function<bool(const QString&)> lists;
};

// An optional "$", then 2 to 5 capital ASCII letters standing as a whole word.
const QRegularExpression& tickerPattern();

// The ranges of a linked text, sorted by start, never overlapping: explicit links first, then
// mentions, then tickers; a range that overlaps one taken before is dropped.
std::vector<LinkedRange> linkedRanges(const LinkedTextSource& source);

// The direction the text's first strong character gives, else `surrounding`.
Qt::LayoutDirection textDirectionOf(const QString& text, Qt::LayoutDirection surrounding);

// The sentence of an event item. The texts are the row's: handle = "@" and the handle,
// repository = the listed repository, symbol = the item's symbol (each isolated for
// right-to-left languages); empty ones count as absent.
QString chatEventText(const i18n::Translations& texts, const i18n::Fmt& fmt,
                      const api::ChatItemWire& item, const QString& handleText,
                      const QString& repoText, const QString& symbolText);

// An event sentence's colour: the soft colour, mixed 55 % toward up (pnl 0 or more) or down
// when the item has a pnl.
QColor chatEventColour(const api::ChatItemWire& item, QColor soft, QColor up, QColor down);

// The icon colour of an event's kind.
enum class ChatEventTone { accent, up, down, rank, soft };
ChatEventTone chatEventTone(const QString& kind);
// The event icon's glyph (icon font) of a kind.
char16_t chatEventGlyph(const QString& kind);
// The fixed colour of the ranking icons.
inline constexpr std::uint32_t kChatRankColour = 0xFFC8FF00;

}  // namespace pm::app::chat
