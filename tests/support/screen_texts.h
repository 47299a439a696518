#pragma once

// What a shown window says to a trader, as texts to compare: it paints the window once onto a
// device that keeps every text item drawn, with the widget that drew it, the pen's colour and the
// font's size and weight; the texts hand-drawn views report (core/drawn_text.h: the chart's
// labels and figures); and what widgets say without painting it: tooltips, accessible names,
// window titles, the entries of a closed list, the tabs' tooltips and the items of the menus a
// menu bar holds. Two windows that show the same things in the same language give the same
// entries, whatever order their widgets were made in.

#include <QRectF>
#include <QString>

#include <compare>
#include <span>
#include <string>
#include <tuple>
#include <vector>

class QWidget;

namespace pm::test {

class ScreenTexts {
  public:
    struct Entry {
        QString where;  // the widget's path of object names and classes
        QString what;   // "painted", "reported", "tooltip", "accessible name", "item", ...
        QString text;
        QString look;  // a painted text's colour, size and weight

        std::string describe() const;
        friend bool operator==(const Entry&, const Entry&) = default;
        friend auto operator<=>(const Entry& a, const Entry& b) {
            return std::tie(a.where, a.what, a.text, a.look) <=>
                   std::tie(b.where, b.what, b.text, b.look);
        }
    };

    // A text that tells the moment it was painted (how old the last data is, a clock): what
    // `widget` paints inside `box` (in its own coordinates) is one entry, `placeholder`, in the
    // look of its first text item, so that two looks taken moments apart compare alike.
    struct TimedText {
        const QWidget* widget = nullptr;
        QRectF box;
        QString placeholder;
    };

    // Everything `window` (shown, top level) says now, sorted.
    static std::vector<Entry> of(QWidget& window, std::span<const TimedText> timed = {});

    // Each entry one list has more often than the other, "-" for `before`'s, "+" for `after`'s.
    static std::vector<std::string> differences(const std::vector<Entry>& before,
                                                const std::vector<Entry>& after);
};

}  // namespace pm::test
