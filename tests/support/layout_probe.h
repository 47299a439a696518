#pragma once

// Finds text a trader cannot read whole in a shown window: it paints the window once onto a
// device that keeps, instead of pixels, every text item drawn (where its glyphs were set, after
// layout, and the clip it was drawn under), every opaque fill and every line, each with the
// widget that painted it; hand-drawn views that report their texts (core/drawn_text.h: the
// chart's labels with their pills, the heatmap's tiles, the backtest chart) add theirs with the
// box each was laid in. Then it reports:
// - cut: a text that needs more room than its widget, its clip or its box gives it;
// - elided: a text shortened with an ellipsis ("…") that the view did not mean, unless
//   `Options::mayElide` lets that widget elide words (a figure is never meant to be cut);
// - overlap: two texts of different items drawn over each other;
// - covered: a text under an opaque fill of another widget painted after it (a sibling, an
//   overlay, a scroll bar), under a line crossing it, or under another item's box;
// - outside: a text (or a widget holding text) outside what its window shows, where no scroll
//   container (a scroll area's viewport, or what `Options::scrolls` says scrolls) clips it, or
//   above or below a row that scrolls only sideways (its vertical bar always off);
// - half-shown: a text a form's scroll area or a row that scrolls sideways shows only in part (a
//   row cut in half at its edge, a chip cut at the row's end; lists, item views and editors
//   scroll line by line and may);
// - unreadable: a text in a colour that hardly differs from the ground under it, or a view's box
//   laid over other text that does not stand out from its own ground;
// - reordered: in a right-to-left window, a line of mixed scripts laid out left to right, a
//   left-to-right run of code or figures broken apart by the layout, a run its text isolates as
//   left to right that does not read so or that is set over two lines where one line of the
//   widget would hold it, or figures, a Latin name or code that the letters around them do not
//   stand beside in their order (measured where each character stands);
// - left out: a text a view reported leaving out although it drew what it names (a tile's icon
//   without its symbol);
// - shrunk: a text set below the smallest size the theme draws text at (a label shrunk to fit);
// - unmirrored: a popup, menu or dialog laid out left to right over a right-to-left window (or
//   the other way round);
// - apart: a row's words standing away from the icon that leads them (a painted row, a menu's
//   entry), or, in a right-to-left window, a label whose text reads left to right (a handle, a
//   figure) set at the left end of its line, away from where the line starts;
// - under a notice: a figure under a toast or a snack bar;
// - dropped: a column a list always shows that its header hides, or scrolls out of view;
// - sideways: a table whose columns are wider than its view where it must fit its width (it
//   scrolls sideways, its last columns cut at the edge);
// - split: a text set over two lines that parts two letters or figures where its language
//   breaks no line (`Options::lineBreaks`): a word cut in two ("証拠 / 金"); a label that sets
//   its own lines (`Options::linesOf`) is read by them, in either direction, and a label that
//   wraps over lines Qt broke is split however its words fall;
// - no gap: a table's header whose last line keeps less than half the room above the first row
//   that its first line keeps below the header's top, or that reaches into the rows.
// Headers are read as they paint: a label cut short, or set past its column or its header's edge,
// is cut; `headersIn` paints only the window's headers, for a quick look at the tables alone.
// Beside one paint, it gives the texts a window shows (`texts`), so that a layout met again (the
// same width after a trip through the phone's) can be held against a fresh start's
// (`unrestored`).
// Each finding names the widget or painter, the text and the two rectangles, in the window's
// coordinates.

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHeaderView;
class QWidget;

namespace pm::test {

class LayoutProbe {
  public:
    enum class Kind {
        cut,
        elided,
        overlap,
        covered,
        outside,
        halfShown,
        unreadable,
        reordered,
        leftOut,
        shrunk,
        unmirrored,
        apart,
        underNotice,
        dropped,
        unrestored,
        sideways,
        split,
        noGap
    };

    struct Finding {
        Kind kind = Kind::cut;
        QString where;  // the widget's path of object names and classes
        QString text;
        QRectF rect;    // where the text was set
        QString other;  // what covers, holds or clips it
        QRectF otherRect;
        // The box (a pill, a cell) a hand-drawn view laid the text in, where it gave one, and the
        // box of the other text a text overlaps.
        std::optional<QRectF> box;
        std::optional<QRectF> otherBox;

        std::string describe() const;
    };

    struct Options {
        // Whether a widget scrolls what it clips, its children's or its own (beside scroll
        // areas): pagers, carousels, strips of tabs that scroll sideways.
        std::function<bool(const QWidget&)> scrolls;
        // Whether a widget may cut a text of words with an ellipsis (its design says so).
        std::function<bool(const QWidget&, const QString& text)> mayElide;
        // Whether a text's ellipsis is its own (a text of the tables that ends in "…").
        std::function<bool(const QString& text)> ownEllipsis;
        // Whether a scroll area is a list the trader scrolls through (a chat, a feed) beside
        // item views: its edge may cut a row. A form's scroll area (a ticket, a page of
        // settings) shows its rows whole.
        std::function<bool(const QWidget& area)> isList;
        // The least size, in pixels, a text of letters or figures may be set at (the theme's
        // smallest text); 0: any size.
        double smallestPixels = 0;
        // Whether a widget is a notice (a toast, a snack bar): no figure may lie under it.
        std::function<bool(const QWidget&)> isNotice;
        // The columns (logical sections) a header always shows whatever its width; its others
        // may go first.
        std::function<std::vector<int>(const QHeaderView&)> keptColumns;
        // Whether a header's columns must fit its view: a table that never scrolls sideways.
        std::function<bool(const QHeaderView&)> fitsItsWidth;
        // Where a text of the language shown may break onto another line (UTF-16 offsets inside
        // it); none: lines are not read for words parted.
        std::function<std::vector<qsizetype>(const QString& text)> lineBreaks;
        // The lines a label set its text in as its own layout made them, each line's part of
        // the text in its order (none: the label's lines are read from where its runs stand).
        // With it, a label that wraps plain text over lines Qt broke, not its layout, is split:
        // Qt parts a word of Japanese or Chinese anywhere, and a name at its hyphen.
        std::function<std::optional<std::vector<QString>>(const QWidget&)> linesOf;
    };

    // One text as a window shows it: the widget's path, the words, where they are set and at
    // what size (pixels, after the painter's scale).
    struct ShownText {
        QString where;
        QString text;
        QRectF rect;
        double pixels = 0;
    };

    // One line of a widget's text as it was set: the text the widget stands for (its label's or
    // button's text, the characters a label's markup sets, else its accessible name), its
    // direction controls left out, and
    // where across the window the middle of each of its characters stands (none for a character
    // of another line, a space, or one the probe could not place), and whether it was set in a run
    // shaped right to left (a bracket there comes out mirrored).
    struct SetLine {
        QString text;
        std::vector<std::optional<double>> x;
        std::vector<bool> rightToLeft;
        double baseline = 0;
    };

    LayoutProbe() = default;
    explicit LayoutProbe(Options options) : options_(std::move(options)) {}

    // Paints `window` (shown, top level) and gives what it finds.
    std::vector<Finding> in(QWidget& window) const;
    // Paints only the headers of `window`'s tables and gives what it finds of them: labels cut
    // or elided, kept columns dropped, tables that scroll sideways.
    std::vector<Finding> headersIn(QWidget& window) const;
    // Paints `window` and gives the texts of its widgets (not those hand-drawn views report).
    std::vector<ShownText> texts(QWidget& window) const;
    // Paints `window` and gives the lines `widget` (inside it) set of its text, top to bottom.
    std::vector<SetLine> linesOf(QWidget& window, const QWidget& widget) const;
    // The texts `after` sets otherwise than `before` (a fresh start at the same width): the same
    // words of the same widget at another size, or, with `places`, in another place. Words
    // shown in only one of them (a price that moved on) are not compared.
    static std::vector<Finding> unrestored(const std::vector<ShownText>& before,
                                           const std::vector<ShownText>& after, bool places);

    static QString kindName(Kind kind);
    // The path that findings name a widget by.
    static QString pathOf(const QWidget& widget);

  private:
    Options options_;
};

}  // namespace pm::test
