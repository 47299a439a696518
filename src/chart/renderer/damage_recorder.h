#pragma once

// A paint device that draws nothing and keeps where everything painted onto it would have
// landed: the device rectangle of each drawing call, widened by its pen and a pixel of
// antialiasing. Painting a layer onto it first tells which pixels of the frame that layer will
// change, so that they alone are kept and put back when the layer is painted again.

#include <QPaintDevice>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <memory>

#include "chart/label_cache.h"

namespace pm::chart {

class DamageEngine;

class DamageRecorder : public QPaintDevice {
  public:
    // A device of `size` device pixels at `ratio`, with the dots per inch of `like` (the image
    // the layer is really painted onto, so that texts measure the same).
    DamageRecorder(QSize size, double ratio, const QPaintDevice& like);
    ~DamageRecorder() override;
    DamageRecorder(const DamageRecorder&) = delete;
    DamageRecorder& operator=(const DamageRecorder&) = delete;

    QPaintEngine* paintEngine() const override;
    int devType() const override;

    // Everything painted so far, in device pixels, cut to the device.
    QRegion damage() const;

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    QSize size_;
    double ratio_;
    int dpiX_;
    int dpiY_;
    std::unique_ptr<DamageEngine> engine_;
};

}  // namespace pm::chart
