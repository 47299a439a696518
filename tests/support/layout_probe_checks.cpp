// The layout probe needs Qt Widgets: only the views' form of the support library builds it.
#if PM_TEST_VIEWS

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <optional>

#include "support/layout_probe_marks.h"

namespace pm::test::layout_probe_detail {

namespace {

// Below this contrast ratio a text is not read at a glance: its colour hardly differs from its
// ground (the faintest texts of the themes keep well above it).
constexpr double kLeastTextContrast = 1.8;
// Below this a box does not stand out from what it stands on.
constexpr double kLeastBoxContrast = 1.15;

double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` laid over the opaque `ground`.
QColor over(const QColor& top, const QColor& ground) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + ground.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + ground.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + ground.blueF() * (1 - a)));
}

// The colour painted under `point` before the mark of order `before`: the last opaque fill
// there with what tints lie over it; none where an image or a gradient lies under it, or
// nothing was painted.
std::optional<QColor> groundUnder(const std::vector<Mark>& marks, QPointF point, int before) {
    std::optional<QColor> ground;
    for (const Mark& mark : marks) {
        if (mark.order >= before) {
            break;
        }
        if ((mark.type != Mark::Type::fill && mark.type != Mark::Type::tint) ||
            !mark.shown().contains(point) || !mark.reached.contains(point.toPoint())) {
            continue;
        }
        if (!mark.colour.isValid()) {
            ground.reset();
        } else if (ground) {
            ground = over(mark.colour, *ground);
        } else if (mark.type == Mark::Type::fill) {
            ground = mark.colour;
        }
    }
    return ground;
}

QString ratioText(double ratio) {
    return QString::number(ratio, 'f', 2);
}

// Latin letters or digits and nothing of a right-to-left script.
bool isLeftToRightRun(const QString& text) {
    return !hasRightToLeftLetters(text) &&
           std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

bool bracketsPair(const QString& text) {
    int round = 0;
    int square = 0;
    for (const QChar c : text) {
        round += c == u'(' ? 1 : c == u')' ? -1 : 0;
        square += c == u'[' ? 1 : c == u']' ? -1 : 0;
        if (round < 0 || square < 0) {
            return false;
        }
    }
    return round == 0 && square == 0;
}

// A text drawn only of the icon font's glyphs (the private use area), which the size check
// leaves alone.
bool isIcon(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_PrivateUse || c.isSurrogate();
    });
}

}  // namespace

bool hasRightToLeftLetters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
}

bool isFigure(const QString& text) {
    bool digits = false;
    for (const QChar c : text) {
        if (c.isLetter()) {
            return false;
        }
        digits = digits || c.isDigit();
    }
    return digits;
}

void Findings::add(LayoutProbe::Kind kind, const QWidget* widget, const QString& text,
                   const QRectF& rect, const QString& other, const QRectF& otherRect,
                   const std::optional<QRectF>& box, const std::optional<QRectF>& otherBox) {
    const QString where = widget != nullptr ? LayoutProbe::pathOf(*widget) : QString();
    const QString key =
        LayoutProbe::kindName(kind) + QLatin1Char('|') + where + QLatin1Char('|') + text;
    if (seen_.contains(key)) {
        return;
    }
    seen_.insert(key);
    found_.push_back({.kind = kind,
                      .where = where,
                      .text = text,
                      .rect = rect,
                      .other = other,
                      .otherRect = otherRect,
                      .box = box,
                      .otherBox = otherBox});
}

void checkHalfShown(const Context& context, const Mark& text) {
    if (text.leftOut) {
        return;
    }
    const QWidget* viewport = nullptr;
    for (const QWidget* at = text.widget; at != nullptr && at != &context.window;
         at = at->parentWidget()) {
        if (isViewportOf(*at)) {
            viewport = at;
            break;
        }
    }
    if (viewport == nullptr) {
        return;
    }
    // A document the trader scrolls through line by line (an editor's text) and a list are
    // not a form's rows.
    const QWidget* area = viewport->parentWidget();
    if (qobject_cast<const QPlainTextEdit*>(area) != nullptr ||
        qobject_cast<const QTextEdit*>(area) != nullptr ||
        qobject_cast<const QAbstractItemView*>(area) != nullptr ||
        (context.options.isList && context.options.isList(*area))) {
        return;
    }
    const QRectF shows = windowRectOf(context.window, *viewport);
    // A row that scrolls sideways (a row of chips) is no list either: a chip its edge cuts in
    // the middle of its words reads as a fault, not as a cue that more follow.
    if (overlaps(text.rect, shows) && !within(text.rect, shows)) {
        context.found.add(LayoutProbe::Kind::halfShown, text.widget, text.text, text.rect,
                          LayoutProbe::pathOf(*area), shows);
    }
}

void checkContrast(const Context& context, const Mark& text) {
    if (text.leftOut || !text.colour.isValid() || text.text.trimmed().isEmpty() ||
        text.shown().isEmpty()) {
        return;
    }
    // A disabled control is faint on purpose.
    if (text.widget != nullptr && !text.widget->isEnabled()) {
        return;
    }
    const std::optional<QColor> ground =
        text.fill ? std::optional<QColor>(*text.fill)
                  : groundUnder(context.marks, text.shown().center(), text.order);
    if (ground) {
        const QColor opaqueGround = over(*ground, QColor(Qt::black));
        const double ratio = contrast(over(text.colour, opaqueGround), opaqueGround);
        if (ratio < kLeastTextContrast) {
            context.found.add(LayoutProbe::Kind::unreadable, text.widget, text.text, text.rect,
                              QStringLiteral("on ") + opaqueGround.name() +
                                  QStringLiteral(" (contrast ") + ratioText(ratio) +
                                  QLatin1Char(')'),
                              text.shown());
        }
    }
    // A box laid over other text must show where it ends, or what it covers reads as cut.
    if (!text.box || !text.fill || !text.ground) {
        return;
    }
    const double edge = std::max(contrast(*text.fill, *text.ground),
                                 text.frame ? contrast(*text.frame, *text.ground) : 0.0);
    if (edge >= kLeastBoxContrast) {
        return;
    }
    for (const Mark& other : context.marks) {
        if (&other != &text && other.isText() && other.widget == text.widget &&
            other.box != text.box && overlaps(*text.box, other.shown())) {
            context.found.add(LayoutProbe::Kind::unreadable, text.widget, text.text, *text.box,
                              QStringLiteral("its box, over \"") + other.text +
                                  QStringLiteral("\", on its ground (contrast ") + ratioText(edge) +
                                  QLatin1Char(')'),
                              other.shown());
            return;
        }
    }
}

void checkDirection(const Context& context) {
    // The runs of each line of each widget, left to right.
    QMap<QPair<const QWidget*, int>, std::vector<const Mark*>> lines;
    for (const Mark& mark : context.marks) {
        if (mark.isText() && !mark.reported && mark.widget != nullptr &&
            mark.widget->layoutDirection() == Qt::RightToLeft) {
            lines[{mark.widget.data(), static_cast<int>(std::lround(mark.baseline))}].push_back(
                &mark);
        }
    }
    const auto touching = [](const Mark* left, const Mark* right) {
        return right->rect.left() - left->rect.right() < kSlack;
    };
    for (auto& runs : lines) {
        std::sort(runs.begin(), runs.end(),
                  [](const Mark* a, const Mark* b) { return a->rect.left() < b->rect.left(); });
        const bool mixed = std::any_of(runs.begin(), runs.end(), [](const Mark* run) {
            return hasRightToLeftLetters(run->text);
        });
        if (!mixed) {
            continue;
        }
        // The left-to-right stretches of the line: touching runs set left to right (fonts and
        // formats part one stretch into several runs).
        for (std::size_t first = 0; first < runs.size();) {
            if (runs[first]->rightToLeft) {
                ++first;
                continue;
            }
            std::size_t last = first;
            while (last + 1 < runs.size() && !runs[last + 1]->rightToLeft &&
                   touching(runs[last], runs[last + 1])) {
                ++last;
            }
            QString stretch;
            QRectF rect;
            for (std::size_t i = first; i <= last; ++i) {
                stretch += runs[i]->text;
                rect = rect.united(runs[i]->rect);
            }
            const Mark& start = *runs[first];
            if (isLeftToRightRun(stretch)) {
                if (!bracketsPair(stretch)) {
                    context.found.add(LayoutProbe::Kind::reordered, start.widget, stretch, rect,
                                      QStringLiteral("its brackets, broken apart"), rect);
                }
                // Laid out right to left, the spaces between a left-to-right stretch and the
                // right-to-left text beside it belong to that text; laid out left to right they
                // are the stretch's own, and a line of more than two runs reads out of order.
                const bool spaceBeforeRtl = last + 1 < runs.size() && stretch.back().isSpace() &&
                                            hasRightToLeftLetters(runs[last + 1]->text);
                const bool spaceAfterRtl = first > 0 && stretch.front().isSpace() &&
                                           hasRightToLeftLetters(runs[first - 1]->text);
                if ((spaceBeforeRtl || spaceAfterRtl) && runs.size() > 2) {
                    context.found.add(LayoutProbe::Kind::reordered, start.widget, stretch, rect,
                                      QStringLiteral("its line, laid out left to right"), rect);
                }
            }
            first = last + 1;
        }
    }
}

void checkLeftOut(const Context& context, const Mark& text) {
    if (text.leftOut) {
        context.found.add(LayoutProbe::Kind::leftOut, text.widget, text.text,
                          text.box.value_or(text.rect), QStringLiteral("its item"),
                          text.box.value_or(text.rect));
    }
}

void checkSize(const Context& context, const Mark& text) {
    const double least = context.options.smallestPixels;
    if (least <= 0 || text.reported || text.pixels <= 0 || isIcon(text.text) ||
        text.pixels >= least - 0.25) {
        return;
    }
    context.found.add(LayoutProbe::Kind::shrunk, text.widget, text.text, text.rect,
                      QStringLiteral("set at %1 px, below %2 px")
                          .arg(QString::number(text.pixels, 'f', 1), QString::number(least)),
                      text.rect);
}

void checkNotices(const Context& context) {
    if (!context.options.isNotice) {
        return;
    }
    // What each shown notice paints (its card, not the room it keeps for a shadow).
    QMap<const QWidget*, QRectF> notices;
    for (const Mark& mark : context.marks) {
        const QWidget* widget = mark.widget;
        if (mark.type == Mark::Type::fill && widget != nullptr && widget->isVisible() &&
            context.options.isNotice(*widget)) {
            notices[widget] = notices.value(widget).united(mark.shown());
        }
    }
    for (auto notice = notices.cbegin(); notice != notices.cend(); ++notice) {
        for (const Mark& text : context.marks) {
            if (!text.isText() || text.widget == nullptr || text.widget == notice.key() ||
                !isFigure(text.text) || !overlaps(text.shown(), notice.value())) {
                continue;
            }
            bool inside = false;
            for (const QWidget* at = text.widget; at != nullptr; at = at->parentWidget()) {
                inside = inside || at == notice.key();
            }
            if (!inside) {
                context.found.add(LayoutProbe::Kind::underNotice, text.widget, text.text,
                                  text.shown(), LayoutProbe::pathOf(*notice.key()), notice.value());
            }
        }
    }
}

void checkColumns(const Context& context) {
    if (!context.options.keptColumns) {
        return;
    }
    for (const QHeaderView* header : context.window.findChildren<QHeaderView*>()) {
        if (!header->isVisible() || header->window() != &context.window) {
            continue;
        }
        const QRectF shows = windowRectOf(context.window, *header->viewport());
        for (const int section : context.options.keptColumns(*header)) {
            const QVariant label =
                header->model() != nullptr
                    ? header->model()->headerData(section, header->orientation(), Qt::DisplayRole)
                    : QVariant();
            const QString name = label.toString().isEmpty()
                                     ? QStringLiteral("column %1").arg(section)
                                     : label.toString();
            if (header->isSectionHidden(section) || header->sectionSize(section) <= 0) {
                context.found.add(LayoutProbe::Kind::dropped, header, name, shows,
                                  QStringLiteral("hidden by its header"), shows);
                continue;
            }
            const QRectF place(shows.left() + header->sectionViewportPosition(section), shows.top(),
                               header->sectionSize(section), shows.height());
            if (!within(place, shows)) {
                context.found.add(LayoutProbe::Kind::dropped, header, name, place,
                                  QStringLiteral("out of its header's view"), shows);
            }
        }
    }
}

namespace {

// The window's shown horizontal headers.
std::vector<const QHeaderView*> shownHeaders(const QWidget& window) {
    std::vector<const QHeaderView*> headers;
    for (const QHeaderView* header : window.findChildren<QHeaderView*>()) {
        if (header->isVisible() && header->orientation() == Qt::Horizontal &&
            header->window() == &window) {
            headers.push_back(header);
        }
    }
    return headers;
}

}  // namespace

void checkHeaderLabels(const Context& context) {
    for (const QHeaderView* header : shownHeaders(context.window)) {
        const QRectF shows = windowRectOf(context.window, *header->viewport());
        for (const Mark& mark : context.marks) {
            if (!mark.isText() || mark.widget != header->viewport()) {
                continue;
            }
            const int section = header->logicalIndexAt(
                static_cast<int>(std::floor(mark.rect.center().x() - shows.left())));
            if (section < 0) {
                continue;
            }
            // Past its column, or above or below what the header shows (a line too many); a
            // column past the view's side is scrolled (a table that must fit is found sideways).
            const QRectF column(shows.left() + header->sectionViewportPosition(section),
                                shows.top(), header->sectionSize(section), shows.height());
            if (!within(mark.rect, column)) {
                context.found.add(LayoutProbe::Kind::cut, mark.widget, mark.text, mark.rect,
                                  QStringLiteral("its column of ") + LayoutProbe::pathOf(*header),
                                  column);
            }
        }
    }
}

void checkHeaderGap(const Context& context) {
    for (const QHeaderView* header : shownHeaders(context.window)) {
        const auto* view = qobject_cast<const QAbstractItemView*>(header->parentWidget());
        if (view == nullptr || !view->viewport()->isVisible()) {
            continue;
        }
        const QRectF shows = windowRectOf(context.window, *header->viewport());
        const QRectF rows = windowRectOf(context.window, *view->viewport());
        std::optional<QRectF> labels;
        for (const Mark& mark : context.marks) {
            if (mark.isText() && mark.widget == header->viewport()) {
                labels = labels ? labels->united(mark.rect) : mark.rect;
            }
        }
        if (!labels) {
            continue;
        }
        // The room above the header's first line is its gap: its last line keeps at least half
        // of it above the rows (a font sets its line a little low in its box), whose first
        // starts where the header ends.
        const double above = labels->top() - shows.top();
        const double below = rows.top() - labels->bottom();
        if (below < std::max(kSlack, above / 2) || rows.top() < shows.bottom() - kSlack) {
            context.found.add(
                LayoutProbe::Kind::noGap, header->viewport(),
                QStringLiteral("%1 px above the first row, %2 px above the first line")
                    .arg(below, 0, 'f', 1)
                    .arg(above, 0, 'f', 1),
                *labels, QStringLiteral("the rows of ") + LayoutProbe::pathOf(*view), rows);
        }
    }
}

void checkSideways(const Context& context) {
    if (!context.options.fitsItsWidth) {
        return;
    }
    for (const QHeaderView* header : shownHeaders(context.window)) {
        const int view = header->viewport()->width();
        if (header->length() > view + 1 && context.options.fitsItsWidth(*header)) {
            const QRectF shows = windowRectOf(context.window, *header->viewport());
            context.found.add(LayoutProbe::Kind::sideways, header,
                              QStringLiteral("columns %1 px wide").arg(header->length()),
                              QRectF(shows.left() - header->offset(), shows.top(), header->length(),
                                     shows.height()),
                              QStringLiteral("a view %1 px wide").arg(view), shows);
        }
    }
}

void checkMirrored(const Context& context) {
    const QWidget& window = context.window;
    const QWidget* owner =
        window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    if (owner == nullptr || owner == &window ||
        window.layoutDirection() == owner->layoutDirection()) {
        return;
    }
    context.found.add(LayoutProbe::Kind::unmirrored, &window, window.windowTitle(),
                      QRectF(window.rect()),
                      (owner->layoutDirection() == Qt::RightToLeft
                           ? QStringLiteral("laid out left to right over the right-to-left ")
                           : QStringLiteral("laid out right to left over the left-to-right ")) +
                          LayoutProbe::pathOf(*owner),
                      QRectF(owner->rect()));
}

namespace {

// The widest space between an icon and the words it leads: a row's own gap (8 to 14 px) and a
// glyph's margins stay well below it; words set at the far end of their box stand much farther.
constexpr double kIconWordsGap = 24;
// An icon that leads its row stands this near the row's start edge.
constexpr double kLeadingIconReach = 28;
// A label set at its left end leaves more than this of its width free on the right.
constexpr double kFreeRoom = 8;

// Where the widget lies in the window.
QRectF widgetRect(const Context& context, const QWidget& widget) {
    return windowRectOf(context.window, widget);
}

// A painted row whose leading icon the nearest of its words on the same line stands far from.
void checkIconWords(const Context& context) {
    QMap<const QWidget*, std::vector<const Mark*>> byWidget;
    for (const Mark& mark : context.marks) {
        if (mark.isText() && !mark.reported && mark.widget != nullptr &&
            !mark.text.trimmed().isEmpty()) {
            byWidget[mark.widget.data()].push_back(&mark);
        }
    }
    for (auto at = byWidget.cbegin(); at != byWidget.cend(); ++at) {
        const QWidget& widget = *at.key();
        const QRectF row = widgetRect(context, widget);
        const bool rtl = widget.layoutDirection() == Qt::RightToLeft;
        for (const Mark* icon : at.value()) {
            if (!isIcon(icon->text)) {
                continue;
            }
            const bool leading = rtl ? row.right() - icon->rect.right() <= kLeadingIconReach
                                     : icon->rect.left() - row.left() <= kLeadingIconReach;
            if (!leading) {
                continue;
            }
            std::optional<double> nearest;
            const Mark* words = nullptr;
            for (const Mark* other : at.value()) {
                const bool sameLine = other->rect.top() < icon->rect.bottom() &&
                                      other->rect.bottom() > icon->rect.top();
                if (other == icon || isIcon(other->text) || !sameLine) {
                    continue;
                }
                const double gap = rtl ? icon->rect.left() - other->rect.right()
                                       : other->rect.left() - icon->rect.right();
                if (gap > -kSlack && (!nearest || gap < *nearest)) {
                    nearest = gap;
                    words = other;
                }
            }
            if (nearest && *nearest > kIconWordsGap) {
                context.found.add(LayoutProbe::Kind::apart, &widget, words->text, words->rect,
                                  QStringLiteral("%1 px from the icon that leads it")
                                      .arg(QString::number(*nearest, 'f', 0)),
                                  icon->rect);
            }
        }
    }
}

// Right to left, a label that sets its text by the text's own direction: one that reads left to
// right goes to the left end, the end of the line, while the row starts at the right.
void checkLabelsAtTheirStart(const Context& context) {
    for (const QLabel* label : context.window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->window() != &context.window ||
            label->layoutDirection() != Qt::RightToLeft || label->textFormat() == Qt::RichText ||
            label->wordWrap() || label->text().contains(u'\n')) {
            continue;
        }
        const Qt::Alignment align = label->alignment();
        const bool followsText = !(align & Qt::AlignAbsolute) &&
                                 (align & Qt::AlignHorizontal_Mask & ~Qt::AlignLeft) == 0;
        const QString& text = label->text();
        const bool leftToRight =
            !hasRightToLeftLetters(text) &&
            std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!followsText || !leftToRight) {
            continue;
        }
        QRectF set;
        for (const Mark& mark : context.marks) {
            if (mark.isText() && mark.widget == label) {
                set = set.united(mark.rect);
            }
        }
        const QRectF box = widgetRect(context, *label);
        if (!set.isEmpty() &&
            box.right() - set.right() > kFreeRoom + label->contentsMargins().right() +
                                            label->margin() + std::max(0, label->indent())) {
            context.found.add(LayoutProbe::Kind::apart, label, text, set,
                              QStringLiteral("at the left end of its right-to-left line"), box);
        }
    }
}

}  // namespace

void checkApart(const Context& context) {
    checkIconWords(context);
    checkLabelsAtTheirStart(context);
}

}  // namespace pm::test::layout_probe_detail

#endif  // PM_TEST_VIEWS
