#pragma once

// Where hand-drawn views say what text they drew, for layout tests: a probe that listens gets,
// for each paint of a view, every text with the rectangle its glyphs were set in after layout
// and the box (pill, cell, tile) the view gave it. Nothing listens in the program, and a view
// asks only whether something listens before it collects anything.
//
// Views draw on the GUI thread: the sink is set, read and called there only. A view that
// records off that thread (the chart's layers) keeps its texts and hands them over when it
// paints.

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

class QPaintDevice;

namespace pm::core {

struct DrawnText {
    QString text;
    // Where the text was set, in the view's coordinates.
    QRectF ink;
    // The pill, cell or tile the text was laid in; none when the view gave it no box of its own.
    std::optional<QRectF> box;
    // Its colours, ARGB, where the view says them: the text's, its box's fill and frame, and
    // the ground the box stands on.
    std::optional<std::uint32_t> colour;
    std::optional<std::uint32_t> fill;
    std::optional<std::uint32_t> frame;
    std::optional<std::uint32_t> ground;
    // A text the view left out although it drew the item it names (a tile's icon without its
    // symbol): no ink, and the item's rectangle as its box.
    bool leftOut = false;
};

class DrawnTextSink {
  public:
    virtual ~DrawnTextSink() = default;
    // The texts a view drew in its paint just now (`view` is the widget painted).
    virtual void drawn(const QPaintDevice* view, std::span<const DrawnText> texts) = 0;
};

// The sink that listens now, or null (the program: always null).
DrawnTextSink* drawnTextSink();
// Listens with `sink` (null: nothing listens).
void setDrawnTextSink(DrawnTextSink* sink);

}  // namespace pm::core
