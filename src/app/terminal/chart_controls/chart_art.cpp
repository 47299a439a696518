/*
 * Rasterises SVG text into bitmaps and hands them to the chart controller as legend icon and
 * watermark. update() compares the new inputs with the last ones and starts only the redraws they
 * call for; each redraw is posted and calls rasteriseSvg when its task runs. Because inputs can
 * change before then, a task carries a ticket, and for icons also the cache epoch, and checks them
 * before its bitmap is used. Errors in drawing are caught and logged inside the task, so they
 * don't reach the event loop.
 */
#include "app/terminal/chart_controls/chart_art.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

#include "chart/chart_controller.h"
#include "core/log.h"
#include "platform/asset_bundle.h"
#include "platform/platform_services.h"

namespace pm::app::terminal::chart_controls {

namespace {

// The nearest pixel count, halves away from zero, at least 1.
int pixels(double logical) {
    // Checked before rounding, since a value that is not finite or too large has no valid int
    // result. Zero and negative sizes pass and end up as 1.
    if (!std::isfinite(logical) || logical > kMaxRasterEdge) {
        throw SvgRasterError("vector art: size out of range");
    }
    return std::max(1, static_cast<int>(std::lround(logical)));
}

QByteArray withCurrentColor(QByteArray svg, const QColor& color) {
    // The alpha is applied as the drawing's opacity: SVG colours carry none.
    return svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
}

}  // namespace

QImage rasteriseSvg(const SvgRaster& request) {
    if (!isSelfContainedSvg(QString::fromUtf8(request.svg))) {
        throw SvgRasterError("vector art: too large or refers outside itself");
    }
    const QByteArray text =
        request.currentColor ? withCurrentColor(request.svg, *request.currentColor) : request.svg;
    QSvgRenderer renderer(text);
    if (!renderer.isValid()) {
        throw SvgRasterError("vector art: does not load");
    }
    // Art without a usable view box falls back to the renderer's default size.
    QSizeF intrinsic = renderer.viewBoxF().size();
    if (intrinsic.isEmpty()) {
        intrinsic = renderer.defaultSize();
    }
    const double w = intrinsic.width();
    const double h = intrinsic.height();
    // Written as negated comparisons so that a NaN is refused as well.
    if (!(w > 0) || !(h > 0) || !(request.pixelRatio > 0)) {
        throw SvgRasterError("vector art: no size");
    }
    // The free width follows the rounded height, keeping the aspect ratio in whole pixels: 40 by
    // 20 art at height 13 and ratio 1.5 gives 19.5, so 20 high and 40 wide.
    const int height = pixels(request.height * request.pixelRatio);
    const int width = pixels(request.width ? *request.width * request.pixelRatio : height * w / h);
    // The smaller factor fits the whole art inside: 40 by 20 art in a 32 by 32 image scales by 0.8
    // to 32 by 16, and the translation below leaves 8 empty pixels above and below.
    const double scale = std::min(width / w, height / h);

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw SvgRasterError("vector art: no memory for the bitmap");
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (request.currentColor) {
        painter.setOpacity(request.currentColor->alphaF());
    }
    // The offset is in image pixels, so it has to be set before the scale.
    painter.translate((width - w * scale) / 2, (height - h * scale) / 2);
    painter.scale(scale, scale);
    renderer.render(&painter, QRectF(0, 0, w, h));
    if (request.tint) {
        // Only the art is on the image yet: source-in keeps its coverage in the tint.
        painter.resetTransform();
        // Back to full opacity, or a translucent current colour would weaken the art a second
        // time.
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), *request.tint);
    }
    // The return value is built before the locals are destroyed, so the painter must let go of the
    // image first.
    painter.end();
    return image;
}

ChartArt::ChartArt(Args args) : args_(std::move(args)) {
    if (!args_.assets) {
        args_.assets = platform::PlatformServices::instance().assets.get();
    }
    if (!args_.post) {
        args_.post = [](std::function<void()> task) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                      Qt::QueuedConnection);
        };
    }
}

ChartArt::~ChartArt() {
    dispose();
}

// A glyph without its own tint is keyed as such although it is drawn in the icon tint, which is
// why update() must drop the cache when that tint changes.
ChartArt::GlyphKey ChartArt::keyOf(const SymbolGlyph& glyph) {
    return {glyph.svg, glyph.tint ? std::optional<QRgb>(glyph.tint->rgba()) : std::nullopt};
}

void ChartArt::dropCache() {
    icons_.clear();
}

// Tasks already posted may still run and draw, but they see the flag and discard their bitmap.
void ChartArt::dispose() {
    disposed_ = true;
    dropCache();
}

void ChartArt::update(const ChartArtSpec& art) {
    if (disposed_ || art == last_) {
        return;
    }
    const std::optional<ChartArtSpec> prev = std::exchange(last_, art);
    // Doubles compare unequal when either is not a number, which counts as a change.
    const bool stale = !prev || art.iconTint != prev->iconTint || art.iconSize != prev->iconSize ||
                       art.pixelRatio != prev->pixelRatio;
    if (stale) {
        // The epoch moves together with the cache, so an icon task posted earlier can't put its
        // outdated bitmap into the emptied cache.
        ++cacheEpoch_;
        dropCache();
    }
    if (stale || art.glyph != prev->glyph) {
        showIcon(art);
    }
    if (!prev || art.watermarkTint != prev->watermarkTint || art.pixelRatio != prev->pixelRatio) {
        showWatermark(art);
    }
}

void ChartArt::showIcon(const ChartArtSpec& art) {
    // Taken even when nothing is drawn, so that a pending task for an earlier glyph can't replace
    // an empty or cached icon.
    const int ticket = ++iconRequests_;
    if (!art.glyph || art.glyph->svg.isEmpty()) {
        args_.controller->setLegendIcon(std::nullopt);
        return;
    }
    const GlyphKey key = keyOf(*art.glyph);
    if (const auto cached = icons_.constFind(key); cached != icons_.cend()) {
        args_.controller->setLegendIcon(*cached);
        return;
    }
    // The previous glyph's icon is cleared at once and the place stays empty until the task
    // succeeds.
    args_.controller->setLegendIcon(std::nullopt);
    const SvgRaster request{
        .svg = art.glyph->svg.toUtf8(),
        .pixelRatio = art.pixelRatio,
        .height = art.iconSize,
        .width = art.iconSize,
        .tint = art.glyph->tint.value_or(art.iconTint),
    };
    args_.post([this, guard = life_.guard(), request, key, ticket, epoch = cacheEpoch_] {
        // Comes before any use of members, as the object may be gone when the task runs.
        if (!guard) {
            return;
        }
        QImage image;
        try {
            image = rasteriseSvg(request);
        } catch (const std::exception& e) {
            core::logNote(core::chartLog(),
                          QStringLiteral("chart: no legend icon: ") + QString::fromUtf8(e.what()));
            return;
        }
        ++iconDrawings_;
        // The epoch decides whether a bitmap may be cached, the ticket below whether it is shown.
        // If glyph A is requested and then B under the same settings, A's bitmap is kept for later
        // but only B's appears.
        if (disposed_ || epoch != cacheEpoch_) {
            return;
        }
        // A bitmap another request cached meanwhile wins over this one.
        auto kept = icons_.constFind(key);
        if (kept == icons_.cend()) {
            kept = icons_.insert(key, image);
        }
        if (ticket == iconRequests_) {
            args_.controller->setLegendIcon(*kept);
        }
    });
}

void ChartArt::showWatermark(const ChartArtSpec& art) {
    const int ticket = ++watermarkRequests_;
    args_.post([this, guard = life_.guard(), ticket, tint = art.watermarkTint,
                ratio = art.pixelRatio] {
        if (!guard) {
            return;
        }
        QImage image;
        try {
            if (!args_.assets) {
                throw platform::AssetError("no assets");
            }
            // The colour goes in as current colour, not as tint, so parts of the logo with colours
            // of their own keep them.
            image = rasteriseSvg({
                .svg = args_.assets->read(kLogoAsset),
                .pixelRatio = ratio,
                .height = kWatermarkHeight,
                .currentColor = tint,
            });
        } catch (const std::exception& e) {
            // The controller isn't called on failure, so a watermark set earlier stays.
            core::logDebug(QStringLiteral("chart: no watermark: ") + QString::fromUtf8(e.what()));
            return;
        }
        ++watermarkDrawings_;
        if (disposed_ || ticket != watermarkRequests_) {
            return;
        }
        args_.controller->setWatermarkImage(image);
    });
}

}  // namespace pm::app::terminal::chart_controls
