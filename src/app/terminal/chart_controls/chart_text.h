#pragma once

#include "chart/chart_format.h"
#include "chart/chart_strings.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal::chart_controls {

// How the chart writes numbers in the trader's language: separators as the formatter writes
// 1234.5, percent affixes as it writes 1 %, compact suffixes from the chart texts.
chart::ChartFormatPtr chartFormatOf(const i18n::Translations& t, const i18n::Fmt& fmt);

// Every word the chart paints in the trader's language. In a right-to-left language the short
// Latin-looking trading words get a left-to-right mark so they sit correctly beside numbers.
// The strings keep referring to `t` and `fmt`, which live as long as the process (the language
// service keeps every tree it built; formatters are cached per locale).
chart::ChartStringsPtr chartStringsOf(const i18n::Translations& t, const i18n::Fmt& fmt);

}  // namespace pm::app::terminal::chart_controls
