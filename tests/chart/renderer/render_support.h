#pragma once

// Shared set-up of the renderer tests: a controller on a fake clock with a fixed test font,
// bars, and painting into an image through the same call as the view's paint event.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <span>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/renderer/chart_renderer.h"
#include "core/clock.h"
#include "core/drawn_text.h"
#include "market/bar_series.h"

namespace pm::chart::test {

inline constexpr std::int64_t kStart = 1'700'000'000'000;
inline constexpr std::int64_t kMinute = 60'000;

// Rising bars of one minute, alternating up and down.
inline std::shared_ptr<market::BarSeries> risingBars(int count, double start = 100,
                                                     std::int64_t startMs = kStart) {
    auto s = std::make_shared<market::BarSeries>();
    for (int i = 0; i < count; ++i) {
        const double base = start + i * 0.5;
        const bool up = i % 2 == 0;
        const double open = up ? base : base + 1;
        const double close = up ? base + 1 : base;
        s->append(
            startMs + i * kMinute,
            {.open = open, .high = base + 1.5, .low = base - 0.5, .close = close, .volume = 10});
    }
    return s;
}

inline ChartThemePtr testTheme() {
    return ChartTheme::defaults()->withFonts(QStringLiteral("DejaVu Sans"), std::nullopt);
}

// A transparent image of `size` logical pixels at `ratio`, as a widget's backing store is.
inline QImage blankImage(QSize size, double ratio) {
    QImage image(static_cast<int>(std::ceil(size.width() * ratio)),
                 static_cast<int>(std::ceil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The test theme on the dark background, with the RSI's light violet line.
inline ChartThemePtr darkStudyTheme() {
    auto theme = std::make_shared<ChartTheme>(*testTheme());
    theme->background = 0xFF131722;
    theme->plotRsi = 0xFFCE93D8;
    return theme;
}

inline QImage render(ChartRenderer& renderer, QSize size, double ratio = 1) {
    QImage image = blankImage(size, ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    renderer.paint(painter, QSizeF(size), ratio);
    return image;
}

// A chart with its controller on a fake clock, shown with the test theme.
struct TestChart {
    explicit TestChart(int bars = 200) {
        controller.setTheme(testTheme());
        if (bars > 0) {
            series = risingBars(bars);
            controller.setSeries(series);
        }
    }
    core::FakeClock clock{kStart + 200 * kMinute};
    ChartController controller{clock};
    std::shared_ptr<market::BarSeries> series;
};

// The texts the chart says it drew in its last paint.
struct HeardTexts : core::DrawnTextSink {
    HeardTexts() { core::setDrawnTextSink(this); }
    ~HeardTexts() override { core::setDrawnTextSink(nullptr); }
    HeardTexts(const HeardTexts&) = delete;
    HeardTexts& operator=(const HeardTexts&) = delete;
    void drawn(const QPaintDevice* /*view*/, std::span<const core::DrawnText> texts) override {
        heard.assign(texts.begin(), texts.end());
    }
    std::vector<core::DrawnText> heard;
};

// The boxed texts drawn right of `plotRight`: the price axis's pills and boxes.
inline std::vector<core::DrawnText> axisBoxes(const HeardTexts& texts, qreal plotRight) {
    std::vector<core::DrawnText> boxed;
    for (const core::DrawnText& text : texts.heard) {
        if (text.box && text.box->left() >= plotRight) {
            boxed.push_back(text);
        }
    }
    return boxed;
}

// Each box shows its text whole, and no two boxes overlap.
inline void expectWholeAndApart(const std::vector<core::DrawnText>& boxed) {
    for (std::size_t i = 0; i < boxed.size(); ++i) {
        EXPECT_TRUE(boxed[i].box->adjusted(-1, -1, 1, 1).contains(boxed[i].ink))
            << boxed[i].text.toStdString() << " whole in its box";
        for (std::size_t j = i + 1; j < boxed.size(); ++j) {
            EXPECT_FALSE(boxed[i].box->intersects(*boxed[j].box))
                << boxed[i].text.toStdString() << " at " << boxed[i].box->top() << " and "
                << boxed[j].text.toStdString() << " at " << boxed[j].box->top();
        }
    }
}

}  // namespace pm::chart::test
