#pragma once

#include <QFont>

namespace pm::app::terminal {

// The fonts the views measure and paint with, held while the program runs so their faces stay
// loaded. Qt keeps a font's loaded faces only while a QFont in use refers to them, and once it
// knows 256 fonts it drops every face not in use each time it loads another: a view that makes
// its fonts in each paint then loads them (and their fallbacks, for Arabic or Japanese) again
// each time. Fonts are held on the GUI thread only; elsewhere the font comes back as given.
QFont heldFont(const QFont& font);

// How many fonts are held, for tests.
int heldFontCount();

}  // namespace pm::app::terminal
