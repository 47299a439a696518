#pragma once

// Small probes that tests of views share.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace pm::test {

// The widget and its children as a trader would see them, on a transparent ground.
inline QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The middle height of what `mark` paints (its ink), in `in`'s coordinates; none where it paints
// nothing. A dot or a bullet drawn anywhere in its widget is found where it is drawn.
inline std::optional<double> inkMiddle(QWidget& mark, const QWidget& in) {
    const QImage image = rendered(mark);
    double sum = 0;
    double weight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double alpha = qAlpha(image.pixel(x, y)) / 255.0;
            sum += alpha * (y + 0.5);
            weight += alpha;
        }
    }
    if (weight == 0) {
        return std::nullopt;
    }
    return mark.mapTo(&in, QPointF(0, sum / weight)).y();
}

// Where a widget's ink stands across it: its first and last inked columns (the last one past) and
// the widest run of columns without ink between them.
struct InkSpan {
    int left = 0;
    int right = 0;
    int widestGap = 0;

    double middle() const { return (left + right) / 2.0; }
};

// What `window`'s own painting has put on the screen. A render into an image would not do: its
// painter has no direction, where the screen's reads right to left in a right-to-left window, and
// the style places some labels by the painter's direction. The window must be shown.
inline QImage onScreen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

// The ink of `widget` in `screen` (as onScreen gave it for the widget's window), `border` pixels
// at each edge left out; none where it paints nothing over its ground (the colour just inside
// that border).
inline std::optional<InkSpan> inkSpanIn(const QImage& screen, const QWidget& widget,
                                        int border = 3) {
    const QPoint origin = widget.mapTo(widget.window(), QPoint(0, 0));
    const auto at = [&](int x, int y) { return screen.pixelColor(origin + QPoint(x, y)); };
    const QColor ground = at(border + 1, border + 1);
    std::vector<bool> inked(std::max(widget.width(), 0), false);
    for (int x = border; x < widget.width() - border; ++x)
        for (int y = border; y < widget.height() - border && !inked[x]; ++y)
            inked[x] = at(x, y) != ground;
    const auto first = std::find(inked.begin(), inked.end(), true);
    if (first == inked.end()) {
        return std::nullopt;
    }
    InkSpan span{.left = int(first - inked.begin()),
                 .right = int(inked.rend() - std::find(inked.rbegin(), inked.rend(), true))};
    for (int x = span.left, gap = 0; x < span.right; ++x) {
        gap = inked[x] ? 0 : gap + 1;
        span.widestGap = std::max(span.widestGap, gap);
    }
    return span;
}

// The room between a push button's icon and its label as the screen shows it: the clear columns
// between the icon's ink and the label's. The icon stands at the start of the button's ink (its
// left, or its right right to left); where its own picture leaves clear columns at its sides,
// they are taken into account. None where the button shows no icon or no label.
inline std::optional<int> iconLabelGapIn(const QImage& screen, const QPushButton& button,
                                         int border = 3) {
    const std::optional<InkSpan> span = inkSpanIn(screen, button, border);
    const QSize size = button.iconSize();
    const QImage icon = button.icon().pixmap(size, 1.0).toImage();
    if (!span || icon.isNull() || button.text().isEmpty()) {
        return std::nullopt;
    }
    // The icon's inked columns in its own picture.
    std::optional<int> iconFirst;
    int iconLast = 0;
    for (int x = 0; x < icon.width(); ++x) {
        for (int y = 0; y < icon.height(); ++y) {
            if (qAlpha(icon.pixel(x, y)) > 0) {
                iconFirst = iconFirst.value_or(x);
                iconLast = x;
                break;
            }
        }
    }
    if (!iconFirst) {
        return std::nullopt;
    }
    const QPoint origin = button.mapTo(button.window(), QPoint(0, 0));
    const QColor ground = screen.pixelColor(origin + QPoint(border + 1, border + 1));
    const auto inked = [&](int x) {
        for (int y = border; y < button.height() - border; ++y) {
            if (screen.pixelColor(origin + QPoint(x, y)) != ground) {
                return true;
            }
        }
        return false;
    };
    if (!button.isRightToLeft()) {
        const int iconLeft = span->left - *iconFirst;
        for (int x = iconLeft + iconLast + 1; x < span->right; ++x) {
            if (inked(x)) {
                return x - (iconLeft + iconLast) - 1;
            }
        }
        return std::nullopt;
    }
    const int iconLeft = span->right - 1 - iconLast;
    for (int x = iconLeft + *iconFirst - 1; x >= span->left; --x) {
        if (inked(x)) {
            return iconLeft + *iconFirst - x - 1;
        }
    }
    return std::nullopt;
}

// The ink of `widget` as its window's own painting puts it on the screen, just repainted.
inline std::optional<InkSpan> inkSpanOnScreen(QWidget& widget, int border = 3) {
    widget.repaint();
    return inkSpanIn(onScreen(*widget.window()), widget, border);
}

// The widest gap in the ink of an icon and its label that still reads as one: a glyph's own
// margins and the style's spacing between them stay below it.
inline constexpr int kIconLabelGap = 12;
// Less room than this between an icon and its label reads as the two touching: the style's
// spacing is 4 px, its glyphs' margins a pixel or so.
inline constexpr int kIconLabelTouching = 2;

// Whether `widget`'s ink on the screen reads as one icon and label standing together in its
// middle, and if not, why.
inline ::testing::AssertionResult iconBesideLabelInTheMiddle(QWidget& widget) {
    const std::optional<InkSpan> ink = inkSpanOnScreen(widget);
    if (!ink) {
        return ::testing::AssertionFailure() << "no ink on the screen";
    }
    if (ink->widestGap > kIconLabelGap) {
        return ::testing::AssertionFailure()
               << "the icon stands " << ink->widestGap << " px apart from its label";
    }
    if (std::abs(ink->middle() - widget.width() / 2.0) > 6) {
        return ::testing::AssertionFailure()
               << "the ink's middle is at " << ink->middle() << " of " << widget.width() << " px";
    }
    return ::testing::AssertionSuccess();
}

// Runs what is queued, deferred deletes included, a few rounds deep.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace pm::test
