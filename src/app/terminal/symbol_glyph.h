#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace pm::app::terminal {

// A contract's glyph from the catalog: its SVG text and, when the contract has one, its tint.
struct SymbolGlyph {
    std::optional<QColor> tint;
    QString svg;
    friend bool operator==(const SymbolGlyph&, const SymbolGlyph&) = default;
};

// Whether a glyph's SVG text may be drawn: at most kMaxGlyphBytes, and no reference to anything
// outside the picture (every href is "#..." or "data:").
inline constexpr qsizetype kMaxGlyphBytes = 64 * 1024;
bool isSelfContainedSvg(const QString& svg);

}  // namespace pm::app::terminal
