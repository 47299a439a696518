#pragma once

// The frame's pixels under a layer painted straight into it, kept so that the layer can be
// lifted off again: the frame then shows what lay beneath without painting it again.

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <vector>

namespace pm::chart {

class PixelsUnder {
  public:
    // Keeps the frame's pixels in `region` (device pixels), before a layer is painted there.
    void keep(const QImage& frame, const QRegion& region);
    // Puts the kept pixels back into the frame; nothing is kept afterwards.
    void lift(QImage& frame);
    // The frame was painted again from the bottom: nothing is left to lift.
    void forget();

    bool kept() const { return kept_; }
    // Pixels kept (for tests and benchmarks).
    std::int64_t count() const { return static_cast<std::int64_t>(pixels_.size()); }

  private:
    std::vector<QRect> rects_;
    std::vector<std::uint32_t> pixels_;
    bool kept_ = false;
};

}  // namespace pm::chart
