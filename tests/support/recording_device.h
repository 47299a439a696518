#pragma once

// A paint device the size of a window whose painting goes to an engine that records instead of
// drawing, and the listener that tells the engine which widget paints (a paint event reaches the
// filter just before the widget's own paint) and hands it what hand-drawn views report. The
// engine has `startPainting(QWidget*)`, `painting()` and `reported(const QWidget&, texts)`.
// `renderAsOnScreen` paints a window onto such a device as the screen gets it.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSize>
#include <QWidget>

#include <climits>
#include <span>

#include "core/drawn_text.h"

namespace pm::test {

template <typename Engine>
class RecordingDevice : public QPaintDevice {
  public:
    explicit RecordingDevice(QSize size) : size_(size) {}

    QPaintEngine* paintEngine() const override { return &engine; }

    mutable Engine engine;

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return qRound(size_.width() * 25.4 / 96);
            case PdmHeightMM:
                return qRound(size_.height() * 25.4 / 96);
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    QSize size_;
};

template <typename Engine>
class PaintListener : public QObject, public core::DrawnTextSink {
  public:
    // `shared`: the painter the window is rendered with, which each widget's painter starts
    // from.
    explicit PaintListener(Engine& engine, QPainter* shared = nullptr)
        : engine_(engine), shared_(shared) {
        qApp->installEventFilter(this);
        core::setDrawnTextSink(this);
    }
    ~PaintListener() override {
        core::setDrawnTextSink(nullptr);
        qApp->removeEventFilter(this);
    }
    PaintListener(const PaintListener&) = delete;
    PaintListener& operator=(const PaintListener&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // On the screen a widget's painter takes the widget's direction, and drawText
            // mirrors a left or right alignment by it; a render into a device leaves it
            // undecided, so the widget's painter gets it from the shared one.
            if (shared_ != nullptr) {
                shared_->setLayoutDirection(widget->layoutDirection());
            }
            engine_.startPainting(widget);
        }
        return false;
    }

    void drawn(const QPaintDevice* view, std::span<const core::DrawnText> texts) override {
        QWidget* widget = engine_.painting();
        if (widget == nullptr || static_cast<const QPaintDevice*>(widget) != view) {
            return;
        }
        engine_.reported(*widget, texts);
    }

  private:
    Engine& engine_;
    QPainter* shared_;
};

// Paints `window` onto `device` as its widgets paint on the screen, each painter in its widget's
// direction, with the listener of `engine` (the device's) listening; of `only` where given, at
// its place in the window.
template <typename Engine>
void renderAsOnScreen(QWidget& window, QPaintDevice& device, Engine& engine,
                      const QRegion& only = QRegion()) {
    QPainter painter(&device);
    PaintListener<Engine> listening(engine, &painter);
    window.render(&painter, only.boundingRect().topLeft(), only,
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

}  // namespace pm::test
