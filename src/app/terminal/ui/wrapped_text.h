#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/i18n/app_locale.h"

class QPainter;

namespace pm::app::terminal {

// How the lines of a wrapped text stand.
struct LinePlacement {
    // The language whose rule says where a line may end (i18n::lineBreaksOf).
    i18n::AppLocale locale = i18n::AppLocale::en;
    // Where a line shorter than the width stands, as seen: Qt::AlignLeft, AlignRight or
    // AlignHCenter.
    Qt::Alignment alignment = Qt::AlignLeft;
    // Each line's pitch, its text in the middle of it; none: the font's own lines, one under
    // another as a painter sets a wrapped text (its leading above each, on whole pixels).
    std::optional<qreal> lineHeight;
    // Stretches of the text (start, end exclusive) no line ends inside, such as a fragment of
    // code in a sentence, unless one is wider than a whole line.
    std::vector<std::pair<qsizetype, qsizetype>> keptWhole;
};

struct WrappedSize {
    // The widest line's width, its trailing spaces left out.
    qreal width = 0;
    qreal height = 0;
    int lines = 0;
};

// Lays `layout` out (its text, font, direction and formats set; it keeps its shaping between
// calls with its cache enabled) in lines no wider than `width`, each line ending only where the
// language's rule lets a line end, or where the text's own line breaks (U+2028) stand. A word
// goes whole onto the next line; only a word wider than a whole line is parted, at its hyphen or
// slash if it has one, else where the width ends. The rule's breaks are asked for only when a
// line does not hold the rest of the text. The lines stand from (0, 0) down, each set by
// `placement`.
WrappedSize wrapLines(QTextLayout& layout, qreal width, const LinePlacement& placement);

// The narrowest width `layout`'s text can be set in without parting a word (between two places
// the rule lets a line end, or a line break of the text): its widest such piece. Lays the layout
// out, one line a piece.
qreal widestPiece(QTextLayout& layout, i18n::AppLocale locale);

// A text set in lines by its language's rule (wrapLines), shaped once and laid out again only at
// another width: what a label that wraps draws.
class WrappedText {
  public:
    WrappedText();

    // The text, in `font`, set in `direction`, its lines ending by `locale`'s rule; whether any
    // of the four changed (nothing is laid out again when none did; a change drops the formats).
    bool set(const QString& text, const QFont& font, Qt::LayoutDirection direction,
             i18n::AppLocale locale);
    // Ranges of the text set in formats of their own (links, mentions).
    void setFormats(const QList<QTextLayout::FormatRange>& formats);
    // A pitch of its own for every line (none: the font's).
    void setLineHeight(std::optional<qreal> lineHeight);

    const QString& text() const { return text_; }
    const QFont& font() const { return font_; }
    i18n::AppLocale locale() const { return placement_.locale; }

    // The size it takes laid out at `width` (the last few widths asked are kept).
    WrappedSize sizeAt(qreal width);
    // Its width on one line.
    qreal naturalWidth();
    // The narrowest it can be set without parting a word.
    qreal widestPiece();

    // The layout with its lines laid out at `width`, set by `alignment` (as seen): to draw, and
    // to find where a point of it lies.
    const QTextLayout& laidOut(qreal width, Qt::Alignment alignment);
    // Draws it laid out at `width` with its top left at `at`, in the painter's pen.
    void draw(QPainter& painter, QPointF at, qreal width, Qt::Alignment alignment);

  private:
    void changed();

    QString text_;
    QFont font_;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
    LinePlacement placement_;
    std::unique_ptr<QTextLayout> layout_;
    std::optional<std::pair<qreal, Qt::Alignment>> laid_;
    std::vector<std::pair<qreal, WrappedSize>> sizes_;
    std::optional<qreal> natural_;
    std::optional<qreal> widest_;
};

// The size `text` takes wrapped in `font` within `width`, its lines ending by the language
// shown's rule: as QFontMetrics::boundingRect gives it with Qt::TextWordWrap.
QSizeF wrappedTextSize(const QFont& font, qreal width, const QString& text);

// Draws `text` wrapped within `rect` in the painter's font and pen, its lines ending by the
// language shown's rule: as QPainter::drawText with Qt::TextWordWrap and `flags` (its alignment,
// Qt::TextForceLeftToRight or Qt::TextForceRightToLeft; else the painter's direction).
void drawWrappedText(QPainter& painter, const QRectF& rect, int flags, const QString& text);

}  // namespace pm::app::terminal
