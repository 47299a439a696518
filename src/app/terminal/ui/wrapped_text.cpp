#include "app/terminal/ui/wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"

namespace pm::app::terminal {
namespace {

constexpr QChar kLineSeparator(0x2028);

// The widths a text keeps the sizes of.
constexpr std::size_t kKeptSizes = 4;

// The layout's text as lines are made of it: a line breaks at each of its line separators.
bool endsAtSeparator(const QString& text, qsizetype end) {
    return end > 0 && text[end - 1] == kLineSeparator;
}

bool insideKept(const LinePlacement& placement, qsizetype at) {
    return std::any_of(placement.keptWhole.begin(), placement.keptWhole.end(),
                       [at](const auto& kept) { return kept.first < at && at < kept.second; });
}

// The last place in (from, end] where the rule lets a line end: between words, or else inside
// a word (after its hyphen or slash); outside the stretches kept whole where one is left.
std::optional<qsizetype> lastBreakIn(const i18n::LineBreaks& breaks, const LinePlacement& placement,
                                     qsizetype from, qsizetype end) {
    for (const bool keeping : {true, false}) {
        for (const std::vector<qsizetype>* places : {&breaks.between, &breaks.inside}) {
            for (auto at = std::upper_bound(places->begin(), places->end(), end);
                 at != places->begin() && *(at - 1) > from; --at) {
                if (!keeping || !insideKept(placement, *(at - 1))) {
                    return *(at - 1);
                }
            }
        }
        if (placement.keptWhole.empty()) {
            break;
        }
    }
    return std::nullopt;
}

qsizetype lineEnd(const QTextLine& line) {
    return line.textStart() + line.textLength();
}

// The most clusters a line is laid out again with to find its end.
constexpr int kMostTries = 64;

// Lays `line` (from `from`) out to end at `at`. A line is laid out by clusters of glyphs, one for
// each character but where a font joins several into one (a ligature, a surrogate pair) or a tab
// counts for more, and it ends only between letters: the count starts from the characters' and
// moves until the line ends there (or just before, where the place lies inside a letter).
void endLineAt(QTextLine& line, const QString& text, qsizetype from, qsizetype at) {
    int clusters = static_cast<int>(at - from);
    for (qsizetype i = from; i < at; ++i) {
        clusters -= text[i].isLowSurrogate() ? 1 : 0;
    }
    clusters = std::max(1, clusters);
    line.setNumColumns(clusters);
    for (int tries = 0; tries < kMostTries && clusters > 1 && lineEnd(line) > at; ++tries) {
        line.setNumColumns(--clusters);
    }
    // A cluster more may leave the end where it was (a letter of several clusters ends only
    // with its last).
    int fitting = clusters;
    for (int tries = 0; tries < kMostTries && lineEnd(line) < at; ++tries) {
        line.setNumColumns(++clusters);
        if (lineEnd(line) > at) {
            line.setNumColumns(fitting);
            break;
        }
        fitting = clusters;
    }
}

// The first place after `end` where the rule lets a line end, between words or inside one.
std::optional<qsizetype> firstBreakAfter(const i18n::LineBreaks& breaks, qsizetype end) {
    std::optional<qsizetype> first;
    for (const std::vector<qsizetype>* places : {&breaks.between, &breaks.inside}) {
        const auto after = std::upper_bound(places->begin(), places->end(), end);
        if (after != places->end() && (!first || *after < *first)) {
            first = *after;
        }
    }
    return first;
}

// How far past its width a line's last letter may reach where the words it holds fit it by
// their advances: Qt's own wrapping counts a letter's overhang (a negative right bearing) in.
constexpr qreal kOverhang = 0.01;

qreal lineX(const QTextLine& line, qreal width, Qt::Alignment alignment) {
    const qreal advance = line.horizontalAdvance();
    if (alignment & Qt::AlignRight) {
        return width - advance;
    }
    if (alignment & Qt::AlignHCenter) {
        return (width - advance) / 2;
    }
    return 0;
}

// Lines that wrap anywhere: a line then ends at any place Qt is told, the rule choosing which.
// Their positions are set here, left to right as seen.
void prepareForLines(QTextLayout& layout) {
    QTextOption option = layout.textOption();
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignAbsolute;
    if (option.wrapMode() != QTextOption::WrapAnywhere || option.alignment() != left) {
        option.setWrapMode(QTextOption::WrapAnywhere);
        option.setAlignment(left);
        layout.setTextOption(option);
    }
}

}  // namespace

WrappedSize wrapLines(QTextLayout& layout, qreal width, const LinePlacement& placement) {
    prepareForLines(layout);
    const QString& text = layout.text();
    const qreal room = std::max<qreal>(width, 1);
    const qreal leading = QFontMetricsF(layout.font()).leading();
    std::shared_ptr<const i18n::LineBreaks> breaks;
    WrappedSize size;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        const qsizetype from = line.textStart();
        const qsizetype end = lineEnd(line);
        if (end < text.size() && !endsAtSeparator(text, end)) {
            if (!breaks) {
                breaks = i18n::lineBreaksOf(text, placement.locale);
            }
            if (const std::optional<qsizetype> at = lastBreakIn(*breaks, placement, from, end)) {
                if (*at != end) {
                    endLineAt(line, text, from, *at);
                }
            } else if (const std::optional<qsizetype> next = firstBreakAfter(*breaks, end)) {
                // The first word is wider than the line by Qt's count: it stays whole where its
                // advances fit the line (its last letter's overhang aside), else it is parted
                // where the width ends.
                endLineAt(line, text, from, *next);
                if (line.naturalTextWidth() > room + kOverhang || lineEnd(line) > *next) {
                    line.setLineWidth(room);
                }
            }
        }
        const qreal x = lineX(line, room, placement.alignment);
        if (placement.lineHeight) {
            line.setPosition({x, size.lines * *placement.lineHeight +
                                     (*placement.lineHeight - line.height()) / 2});
            y = (size.lines + 1) * *placement.lineHeight;
        } else {
            y = std::ceil(y + leading);
            line.setPosition({x, y});
            y += line.ascent() + line.descent();
        }
        size.width = std::max(size.width, line.naturalTextWidth());
        ++size.lines;
    }
    layout.endLayout();
    size.height = y;
    return size;
}

qreal widestPiece(QTextLayout& layout, i18n::AppLocale locale) {
    prepareForLines(layout);
    const QString& text = layout.text();
    const std::shared_ptr<const i18n::LineBreaks> breaks = i18n::lineBreaksOf(text, locale);
    std::vector<qsizetype> ends = breaks->between;
    ends.insert(ends.end(), breaks->inside.begin(), breaks->inside.end());
    std::sort(ends.begin(), ends.end());
    ends.push_back(text.size());
    qreal widest = 0;
    auto next = ends.begin();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        const qsizetype from = line.textStart();
        while (next != ends.end() && *next <= from) {
            ++next;
        }
        // A line separator before the next place ends the piece there.
        const qsizetype separator = text.indexOf(kLineSeparator, from);
        const qsizetype at =
            separator >= 0 && separator + 1 < *next ? separator + 1 : std::min(*next, text.size());
        endLineAt(line, text, from, at);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

// ---- WrappedText

WrappedText::WrappedText() : layout_(std::make_unique<QTextLayout>()) {
    layout_->setCacheEnabled(true);
}

bool WrappedText::set(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                      i18n::AppLocale locale) {
    if (text == text_ && direction == direction_ && locale == placement_.locale && font == font_) {
        return false;
    }
    text_ = text;
    font_ = font;
    direction_ = direction;
    placement_.locale = locale;
    // A line of the text ends at each of its line breaks.
    QString shown = text;
    shown.replace(u'\n', kLineSeparator);
    layout_ = std::make_unique<QTextLayout>(shown, font);
    layout_->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(direction);
    layout_->setTextOption(option);
    changed();
    return true;
}

void WrappedText::setFormats(const QList<QTextLayout::FormatRange>& formats) {
    layout_->setFormats(formats);
    changed();
}

void WrappedText::setLineHeight(std::optional<qreal> lineHeight) {
    if (lineHeight == placement_.lineHeight) {
        return;
    }
    placement_.lineHeight = lineHeight;
    changed();
}

void WrappedText::changed() {
    laid_.reset();
    sizes_.clear();
    natural_.reset();
    widest_.reset();
}

WrappedSize WrappedText::sizeAt(qreal width) {
    for (const auto& [at, size] : sizes_) {
        if (at == width) {
            return size;
        }
    }
    laid_.reset();
    const WrappedSize size = wrapLines(*layout_, width, placement_);
    if (sizes_.size() == kKeptSizes) {
        sizes_.erase(sizes_.begin());
    }
    sizes_.emplace_back(width, size);
    return size;
}

qreal WrappedText::naturalWidth() {
    if (!natural_) {
        QTextLayout& layout = *layout_;
        QTextOption option = layout.textOption();
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        laid_.reset();
        qreal widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(0);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        natural_ = widest;
    }
    return *natural_;
}

qreal WrappedText::widestPiece() {
    if (!widest_) {
        laid_.reset();
        widest_ = terminal::widestPiece(*layout_, placement_.locale);
    }
    return *widest_;
}

const QTextLayout& WrappedText::laidOut(qreal width, Qt::Alignment alignment) {
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (!laid_ || laid_->first != width || laid_->second != horizontal) {
        LinePlacement placement = placement_;
        placement.alignment = horizontal;
        const WrappedSize size = wrapLines(*layout_, width, placement);
        laid_.emplace(width, horizontal);
        if (std::none_of(sizes_.begin(), sizes_.end(),
                         [width](const auto& kept) { return kept.first == width; })) {
            if (sizes_.size() == kKeptSizes) {
                sizes_.erase(sizes_.begin());
            }
            sizes_.emplace_back(width, size);
        }
    }
    return *layout_;
}

void WrappedText::draw(QPainter& painter, QPointF at, qreal width, Qt::Alignment alignment) {
    laidOut(width, alignment).draw(&painter, at);
}

// ---- Painters' wrapped texts

namespace {

i18n::AppLocale shownLocale() {
    return i18n::LocaleSettings::instance().currentLocale();
}

}  // namespace

QSizeF wrappedTextSize(const QFont& font, qreal width, const QString& text) {
    WrappedText wrapped;
    wrapped.set(text, font, text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight,
                shownLocale());
    const WrappedSize size = wrapped.sizeAt(width);
    return {size.width, size.height};
}

void drawWrappedText(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    Qt::LayoutDirection direction = painter.layoutDirection();
    if (flags & Qt::TextForceLeftToRight) {
        direction = Qt::LeftToRight;
    } else if (flags & Qt::TextForceRightToLeft) {
        direction = Qt::RightToLeft;
    }
    const Qt::Alignment alignment = QStyle::visualAlignment(direction, Qt::Alignment(flags));
    WrappedText wrapped;
    wrapped.set(text, painter.font(), direction, shownLocale());
    const WrappedSize size = wrapped.sizeAt(rect.width());
    qreal top = rect.top();
    if (alignment & Qt::AlignVCenter) {
        top += (rect.height() - size.height) / 2;
    } else if (alignment & Qt::AlignBottom) {
        top += rect.height() - size.height;
    }
    const bool overflows = size.height > rect.height() || size.width > rect.width();
    if (overflows && !(flags & Qt::TextDontClip)) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    wrapped.draw(painter, {rect.left(), top}, rect.width(), alignment);
    if (overflows && !(flags & Qt::TextDontClip)) {
        painter.restore();
    }
}

}  // namespace pm::app::terminal
