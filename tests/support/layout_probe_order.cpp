// The layout probe needs Qt Widgets: only the views' form of the support library builds it.
#if PM_TEST_VIEWS

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "support/layout_probe_marks.h"

namespace pm::test::layout_probe_detail {

namespace {

// Two characters closer than this across stand at one place (a mark over its letter).
constexpr double kSamePlace = 1.0;

bool isDirectionControl(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

bool isRightToLeftLetter(QChar c) {
    return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
}

// A character that makes a stretch read left to right: a Latin letter or a digit.
bool isLeftToRightCharacter(QChar c) {
    return c.direction() == QChar::DirL || c.direction() == QChar::DirEN ||
           c.direction() == QChar::DirAN;
}

// The text a widget stands for: a label's or a button's own, else the name it gives assistive
// technologies. A label of rich text stands for the characters its markup sets.
QString logicalTextOf(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (!rich) {
            return label->text();
        }
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        if (!button->text().isEmpty()) {
            return button->text();
        }
    }
    return widget.accessibleName();
}

// A text without its direction controls, and the ranges (in it) of the runs it isolated as left
// to right, outermost only.
struct Plain {
    QString text;
    std::vector<std::pair<qsizetype, qsizetype>> isolated;
};

Plain plainOf(const QString& text) {
    Plain plain;
    int depth = 0;
    qsizetype start = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2066 || u == 0x2067 || u == 0x2068) {
            // Only a left-to-right isolate says how its run reads.
            if (depth == 0) {
                start = u == 0x2066 ? plain.text.size() : -1;
            }
            ++depth;
            continue;
        }
        if (u == 0x2069 && depth > 0) {
            if (--depth == 0 && start >= 0 && start < plain.text.size()) {
                plain.isolated.emplace_back(start, plain.text.size());
            }
            continue;
        }
        if (!isDirectionControl(c)) {
            plain.text += c;
        }
    }
    return plain;
}

// Where the middle of each character of a run stands across the window: measured in the run's
// font, scaled to the width the run was set at, from its left edge left to right and from its
// right edge right to left.
std::vector<double> placesInRun(const Mark& run, const QString& characters) {
    const QFontMetricsF metrics(run.font);
    const double natural = metrics.horizontalAdvance(characters);
    const double scale = natural > 0 ? run.rect.width() / natural : 1.0;
    std::vector<double> places;
    places.reserve(static_cast<std::size_t>(characters.size()));
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const double before = metrics.horizontalAdvance(characters.left(i)) * scale;
        const double own = metrics.horizontalAdvance(characters.mid(i, 1)) * scale;
        places.push_back(run.rightToLeft ? run.rect.right() - before - own / 2
                                         : run.rect.left() + before + own / 2);
    }
    return places;
}

// A text with its no-break spaces as plain ones: a run may hold either for the other (a line's
// figures keep their units with no-break spaces).
QString plainSpaces(QString text) {
    return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

// Where a run's characters lie in the text: the one place among its occurrences that no other
// run took; none while two are left.
std::optional<qsizetype> placeOfRun(const QString& text, const QString& run,
                                    const std::vector<bool>& taken) {
    std::optional<qsizetype> found;
    for (qsizetype at = text.indexOf(run); at >= 0; at = text.indexOf(run, at + 1)) {
        const bool free = std::none_of(taken.begin() + at, taken.begin() + at + run.size(),
                                       [](bool t) { return t; });
        if (!free) {
            continue;
        }
        if (found) {
            return std::nullopt;
        }
        found = at;
    }
    return found;
}

// The widgets of a right-to-left window whose texts are read here.
bool readRightToLeft(const Mark& mark) {
    return mark.isText() && !mark.reported && mark.widget != nullptr &&
           mark.widget->layoutDirection() == Qt::RightToLeft;
}

double placeOf(const LayoutProbe::SetLine& line, qsizetype i) {
    return *line.x[static_cast<std::size_t>(i)];
}

bool placed(const LayoutProbe::SetLine& line, qsizetype i) {
    return line.x[static_cast<std::size_t>(i)].has_value() && !line.text[i].isSpace();
}

// Code: a call of a function by its name ("ta.sma(").
bool isCode(const QString& text) {
    static const QRegularExpression call(QStringLiteral("[A-Za-z_][A-Za-z0-9_.]*\\("));
    return call.match(text).hasMatch();
}

// The part of a stretch without right-to-left letters that reads left to right: from its first
// Latin letter or digit to its last, and the closing brackets of what it opened.
std::pair<qsizetype, qsizetype> coreOf(const QString& text, qsizetype start, qsizetype end) {
    qsizetype first = start;
    while (first < end && !isLeftToRightCharacter(text[first])) {
        ++first;
    }
    qsizetype last = end;
    while (last > first && !isLeftToRightCharacter(text[last - 1])) {
        --last;
    }
    int open = 0;
    for (qsizetype i = first; i < last; ++i) {
        open += text[i] == u'(' || text[i] == u'['   ? 1
                : text[i] == u')' || text[i] == u']' ? -1
                                                     : 0;
    }
    while (open > 0 && last < end &&
           (text[last] == u')' || text[last] == u']' || text[last] == u' ')) {
        open -= text[last] == u' ' ? 0 : 1;
        ++last;
    }
    return {first, last};
}

// Whether the placed characters of [first, last) stand left to right in their order.
bool readsLeftToRight(const LayoutProbe::SetLine& line, qsizetype first, qsizetype last) {
    std::optional<double> previous;
    for (qsizetype i = first; i < last; ++i) {
        if (!placed(line, i)) {
            continue;
        }
        if (previous && placeOf(line, i) < *previous - kSamePlace) {
            return false;
        }
        previous = placeOf(line, i);
    }
    return true;
}

// A run the text isolated as left to right whose characters do not stand left to right in their
// order.
std::optional<QString> isolatedOutOfOrder(
    const LayoutProbe::SetLine& line, const std::vector<std::pair<qsizetype, qsizetype>>& runs) {
    for (const auto& [start, end] : runs) {
        if (!readsLeftToRight(line, start, std::min(end, line.text.size()))) {
            return QStringLiteral("its left-to-right run \"") + line.text.mid(start, end - start) +
                   QStringLiteral("\" read out of order");
        }
        // Its brackets shaped right to left come out mirrored: "(close, 20(".
        for (qsizetype i = start; i < std::min(end, line.text.size()); ++i) {
            if (line.text[i].hasMirrored() && line.rightToLeft[static_cast<std::size_t>(i)]) {
                return QStringLiteral("its left-to-right run \"") +
                       line.text.mid(start, end - start) + QStringLiteral("\" set mirrored at \"") +
                       line.text[i] + QStringLiteral("\"");
            }
        }
    }
    return std::nullopt;
}

// A run the text isolated as left to right that is set over two lines or more although it fits on
// one of the widget's (measured where its characters stand on each line): its pieces swap sides,
// its end at the left of one line and the rest at the right of the next.
std::optional<QString> isolatedOverLines(const std::vector<LayoutProbe::SetLine>& lines,
                                         const std::vector<std::pair<qsizetype, qsizetype>>& runs,
                                         double room) {
    for (const auto& [start, end] : runs) {
        int pieces = 0;
        double width = 0;
        double widest = 0;
        for (const LayoutProbe::SetLine& line : lines) {
            std::optional<double> left;
            std::optional<double> right;
            int set = 0;
            for (qsizetype i = start; i < std::min(end, line.text.size()); ++i) {
                if (const auto& x = line.x[static_cast<std::size_t>(i)]) {
                    left = std::min(left.value_or(*x), *x);
                    right = std::max(right.value_or(*x), *x);
                    ++set;
                }
            }
            if (set == 0) {
                continue;
            }
            ++pieces;
            // From the middles of its first and last characters to their outer edges.
            const double each = set > 1 ? (*right - *left) / (set - 1) : 0;
            width += *right - *left + each;
            widest = std::max(widest, each);
        }
        if (pieces > 1 && width + widest <= room) {
            return QStringLiteral("its left-to-right run \"") +
                   lines.front().text.mid(start, end - start) +
                   QStringLiteral("\" set over two lines, which one line holds");
        }
    }
    return std::nullopt;
}

// A stretch without right-to-left letters (figures, a Latin name, code) that the letters before
// it do not stand right of, or the letters after it left of; or code that does not read left to
// right.
std::optional<QString> stretchOutOfPlace(const LayoutProbe::SetLine& line) {
    const QString& text = line.text;
    for (qsizetype start = 0; start < text.size();) {
        if (isRightToLeftLetter(text[start])) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && !isRightToLeftLetter(text[end])) {
            ++end;
        }
        const auto [first, last] = coreOf(text, start, end);
        const QString stretch = text.mid(first, last - first);
        std::optional<double> left;
        std::optional<double> right;
        for (qsizetype i = first; i < last; ++i) {
            if (placed(line, i) && isLeftToRightCharacter(text[i])) {
                left = std::min(left.value_or(placeOf(line, i)), placeOf(line, i));
                right = std::max(right.value_or(placeOf(line, i)), placeOf(line, i));
            }
        }
        if (left) {
            if (isCode(stretch) && !readsLeftToRight(line, first, last)) {
                return QStringLiteral("the code \"") + stretch +
                       QStringLiteral("\" read out of order");
            }
            // The nearest letters of this line on each side.
            qsizetype before = start - 1;
            while (before >= 0 && !(placed(line, before) && isRightToLeftLetter(text[before]))) {
                --before;
            }
            qsizetype after = end;
            while (after < text.size() &&
                   !(placed(line, after) && isRightToLeftLetter(text[after]))) {
                ++after;
            }
            if (before >= 0 && placeOf(line, before) < *right + kSamePlace) {
                return QStringLiteral("\"") + stretch +
                       QStringLiteral("\" stands right of the words it follows");
            }
            if (after < text.size() && placeOf(line, after) > *left - kSamePlace) {
                return QStringLiteral("\"") + stretch +
                       QStringLiteral("\" stands left of the words that follow it");
            }
        }
        start = end;
    }
    return std::nullopt;
}

}  // namespace

std::vector<LayoutProbe::SetLine> setLinesOf(const std::vector<Mark>& marks,
                                             const QWidget& widget) {
    const Plain plain = plainOf(logicalTextOf(widget));
    if (plain.text.trimmed().isEmpty()) {
        return {};
    }
    QMap<long, std::vector<const Mark*>> byBaseline;
    for (const Mark& mark : marks) {
        if (mark.isText() && !mark.reported && mark.widget == &widget) {
            byBaseline[std::lround(mark.baseline)].push_back(&mark);
        }
    }
    std::vector<bool> taken(static_cast<std::size_t>(plain.text.size()), false);
    const QString matched = plainSpaces(plain.text);
    std::vector<LayoutProbe::SetLine> lines;
    for (auto line = byBaseline.cbegin(); line != byBaseline.cend(); ++line) {
        LayoutProbe::SetLine set{
            .text = plain.text,
            .x = std::vector<std::optional<double>>(static_cast<std::size_t>(plain.text.size())),
            .rightToLeft = std::vector<bool>(static_cast<std::size_t>(plain.text.size()), false),
            .baseline = static_cast<double>(line.key())};
        // The longest runs first: a short one ("2") may stand in several places of the text.
        std::vector<const Mark*> runs = line.value();
        std::sort(runs.begin(), runs.end(),
                  [](const Mark* a, const Mark* b) { return a->text.size() > b->text.size(); });
        for (const Mark* run : runs) {
            QString characters;
            for (const QChar c : run->text) {
                if (!isDirectionControl(c)) {
                    characters += c;
                }
            }
            if (characters.trimmed().isEmpty()) {
                continue;
            }
            const std::optional<qsizetype> at = placeOfRun(matched, plainSpaces(characters), taken);
            if (!at) {
                continue;
            }
            const std::vector<double> places = placesInRun(*run, characters);
            for (qsizetype i = 0; i < characters.size(); ++i) {
                const auto index = static_cast<std::size_t>(*at + i);
                taken[index] = true;
                set.x[index] = places[static_cast<std::size_t>(i)];
                set.rightToLeft[index] = run->rightToLeft;
            }
        }
        lines.push_back(std::move(set));
    }
    return lines;
}

// A label that wraps plain text over two lines or more.
bool wrapsPlainText(const QWidget& widget) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    return label != nullptr && label->wordWrap() && !logicalTextOf(widget).isEmpty();
}

QRectF rectOfText(const Context& context, const QWidget& widget) {
    QRectF rect;
    for (const Mark& mark : context.marks) {
        if (mark.isText() && !mark.reported && mark.widget == &widget) {
            rect = rect.united(mark.rect);
        }
    }
    return rect;
}

// A label read by the lines its own layout made: each line must end where its language lets one.
void checkOwnLines(const Context& context, const QWidget& widget,
                   const std::vector<QString>& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
    }
    const std::vector<qsizetype> allowed = context.options.lineBreaks(text);
    qsizetype end = 0;
    for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
        end += lines[line].size();
        if (std::binary_search(allowed.begin(), allowed.end(), end)) {
            continue;
        }
        const QRectF rect = rectOfText(context, widget);
        context.found.add(
            LayoutProbe::Kind::split, &widget, text, rect,
            QStringLiteral("its lines part \"%1 / %2\"")
                .arg(text.mid(std::max<qsizetype>(0, end - 6), std::min<qsizetype>(end, 6)),
                     text.mid(end, 6)),
            rect);
    }
}

void checkSplitWords(const Context& context) {
    if (!context.options.lineBreaks) {
        return;
    }
    // Labels whose layout gives its lines are read by them; a label that wraps over lines Qt
    // broke (it sets no lines of its own) parts words where it likes.
    QSet<const QWidget*> readByTheirLines;
    if (context.options.linesOf) {
        QHash<const QWidget*, QSet<long>> baselines;
        for (const Mark& mark : context.marks) {
            if (mark.isText() && !mark.reported && mark.widget != nullptr) {
                baselines[mark.widget.data()].insert(std::lround(mark.baseline));
            }
        }
        for (auto at = baselines.cbegin(); at != baselines.cend(); ++at) {
            const QWidget& widget = *at.key();
            if (!wrapsPlainText(widget)) {
                continue;
            }
            readByTheirLines.insert(&widget);
            if (const auto lines = context.options.linesOf(widget)) {
                checkOwnLines(context, widget, *lines);
            } else if (at.value().size() > 1) {
                const QRectF rect = rectOfText(context, widget);
                context.found.add(LayoutProbe::Kind::split, &widget, logicalTextOf(widget), rect,
                                  QStringLiteral("its lines are Qt's breaks, not its language's"),
                                  rect);
            }
        }
    }
    // The runs each widget set of its own text, by line; a widget with a run set right to left
    // is read by its order of reading (checkReadingOrder), not here.
    QHash<const QWidget*, QMap<long, std::vector<const Mark*>>> lines;
    QSet<const QWidget*> rightToLeft;
    for (const Mark& mark : context.marks) {
        if (mark.isText() && !mark.reported && mark.widget != nullptr) {
            lines[mark.widget.data()][std::lround(mark.baseline)].push_back(&mark);
            if (mark.rightToLeft) {
                rightToLeft.insert(mark.widget.data());
            }
        }
    }
    const auto kept = [](QChar c) { return !c.isSpace() && !isDirectionControl(c); };
    const auto inWord = [](QChar c) {
        return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing ||
               c.category() == QChar::Mark_SpacingCombining;
    };
    for (auto at = lines.cbegin(); at != lines.cend(); ++at) {
        if (at.value().size() < 2 || rightToLeft.contains(at.key()) ||
            readByTheirLines.contains(at.key())) {
            continue;
        }
        const QWidget& widget = *at.key();
        const QString text = plainOf(logicalTextOf(widget)).text;
        // The text's characters that lines show (no spaces), and where each stands in it.
        QString shown;
        std::vector<qsizetype> from;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (kept(text[i])) {
                shown += text[i];
                from.push_back(i);
            }
        }
        // Each line's characters left to right; together they must be the text's (a line cut
        // short with an ellipsis is not read).
        QString joined;
        std::vector<qsizetype> starts;
        for (const std::vector<const Mark*>& runs : at.value()) {
            std::vector<const Mark*> ordered = runs;
            std::sort(ordered.begin(), ordered.end(),
                      [](const Mark* a, const Mark* b) { return a->rect.left() < b->rect.left(); });
            starts.push_back(joined.size());
            for (const Mark* run : ordered) {
                for (const QChar c : run->text) {
                    if (kept(c)) {
                        joined += c;
                    }
                }
            }
        }
        if (joined != shown) {
            continue;
        }
        const std::vector<qsizetype> allowed = context.options.lineBreaks(text);
        for (std::size_t line = 1; line < starts.size(); ++line) {
            const auto start = static_cast<std::size_t>(starts[line]);
            if (start == 0 || start >= from.size()) {
                continue;
            }
            const qsizetype b = from[start];
            const qsizetype before = from[start - 1];
            // Parted by a space, or between a letter and a sign: no word broken.
            if (before != b - 1 || !inWord(text[before]) || !inWord(text[b]) ||
                std::binary_search(allowed.begin(), allowed.end(), b)) {
                continue;
            }
            QRectF rect;
            for (const Mark* run : at.value().first()) {
                rect = rect.united(run->rect);
            }
            for (const Mark* run : at.value().last()) {
                rect = rect.united(run->rect);
            }
            context.found.add(
                LayoutProbe::Kind::split, &widget, text, rect,
                QStringLiteral("its lines part \"%1 / %2\"")
                    .arg(text.mid(std::max<qsizetype>(0, b - 6), std::min<qsizetype>(b, 6)),
                         text.mid(b, 6)),
                rect);
        }
    }
}

void checkReadingOrder(const Context& context) {
    QSet<const QWidget*> read;
    for (const Mark& mark : context.marks) {
        if (!readRightToLeft(mark) || read.contains(mark.widget.data())) {
            continue;
        }
        const QWidget& widget = *mark.widget;
        read.insert(&widget);
        const Plain plain = plainOf(logicalTextOf(widget));
        if (!hasRightToLeftLetters(plain.text)) {
            continue;
        }
        const std::vector<LayoutProbe::SetLine> lines = setLinesOf(context.marks, widget);
        for (const LayoutProbe::SetLine& line : lines) {
            std::optional<QString> fault = isolatedOutOfOrder(line, plain.isolated);
            if (!fault) {
                fault = stretchOutOfPlace(line);
            }
            if (!fault) {
                continue;
            }
            QRectF rect;
            for (const Mark& run : context.marks) {
                if (run.isText() && run.widget == &widget &&
                    std::lround(run.baseline) == std::lround(line.baseline)) {
                    rect = rect.united(run.rect);
                }
            }
            context.found.add(LayoutProbe::Kind::reordered, &widget, plain.text, rect, *fault,
                              rect);
        }
        if (const std::optional<QString> fault =
                isolatedOverLines(lines, plain.isolated, widget.contentsRect().width())) {
            QRectF rect;
            for (const Mark& run : context.marks) {
                if (run.isText() && run.widget == &widget) {
                    rect = rect.united(run.rect);
                }
            }
            context.found.add(LayoutProbe::Kind::reordered, &widget, plain.text, rect, *fault,
                              rect);
        }
    }
}

}  // namespace pm::test::layout_probe_detail

#endif  // PM_TEST_VIEWS
