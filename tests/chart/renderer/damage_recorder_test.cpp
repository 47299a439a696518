// The renderer keeps the frame's pixels under the objects and the interaction layer where their
// painters say they draw: whatever a painter inks must lie in the damage the recorder notes for
// the same calls, at every ratio, or a lifted layer would leave stale pixels behind. Also the
// kept pixels go back exactly.

#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <functional>

#include "chart/label_cache.h"
#include "chart/renderer/damage_recorder.h"
#include "chart/renderer/pixels_under.h"

using namespace pm::chart;

namespace damage_recorder_test {

namespace {

// The view in logical pixels. Each image and recorder is this size times the ratio, rounded up, so
// at 1.5 they are 480 by 300 device pixels.
const QSize kView(320, 200);

using Drawing = std::function<void(QPainter&)>;

// Lays the text out as a single line. The glyph runs exist only once createLine has run between
// beginLayout and endLayout, so the order of these calls matters.
QList<QGlyphRun> glyphsOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// Each drawing runs twice per ratio, once onto an image and once into the recorder, so it must
// issue the same calls both times and set every pen, brush and font it relies on. The font and the
// icon are captured by value because the returned functions outlive this one's locals.
std::vector<std::pair<const char*, Drawing>> drawings() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QImage icon(12, 12, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    return {
        {"thick lines",
         [](QPainter& p) {
             // The square caps carry the ink 2.5 px past both end points, so damage taken from the
             // points alone would miss it.
             p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
             p.drawLine(QPointF(20, 20), QPointF(80, 120));
             p.drawLine(QPointF(300, 10), QPointF(300, 190));
         }},
        {"hairline and dashes",
         [](QPainter& p) {
             // A cosmetic pen of width 0 stays one device pixel wide at any ratio, so its reach in
             // logical pixels shrinks as the ratio grows.
             QPen pen(Qt::black, 0);
             pen.setCosmetic(true);
             pen.setStyle(Qt::DashLine);
             p.setPen(pen);
             p.drawLine(QPointF(10.3, 50.7), QPointF(250.2, 51.1));
         }},
        {"stroked path with miters",
         [](QPainter& p) {
             QPainterPath path;
             path.moveTo(40, 150);
             path.lineTo(60, 60);
             path.lineTo(80, 150);
             // At the sharp corner (60, 60) a mitred join can reach farther from the path than
             // half the pen's width.
             p.strokePath(path, QPen(Qt::blue, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
         }},
        {"fills",
         [](QPainter& p) {
             // The edges fall inside pixels: at ratio 1 the rectangle runs from 100.4 to 140.6
             // across and from 30.6 to 40.7 down, so it inks columns 100 to 140 and rows 30 to 40,
             // the outer ones partly.
             p.fillRect(QRectF(100.4, 30.6, 40.2, 10.1), QColor(0x801565C0));
             p.setBrush(Qt::green);
             p.setPen(Qt::NoPen);
             p.drawEllipse(QPointF(200, 100), 12.5, 7.25);
             p.drawRoundedRect(QRectF(150, 140, 60, 20), 4, 4);
         }},
        {"texts",
         [font](QPainter& p) {
             p.setFont(font);
             p.setPen(Qt::black);
             p.drawText(QPointF(12, 180), QStringLiteral("Wg jy 1,234.56 ƒ"));
             for (const QGlyphRun& run : glyphsOf(QStringLiteral("Ájy 98.7 %"), font)) {
                 p.drawGlyphRun(QPointF(160, 170), run);
             }
         }},
        {"labels",
         [font](QPainter& p) {
             RawFonts fonts;
             const auto label =
                 layoutLabel(QStringLiteral("Ŋjy 1,234.5 ¶"), font, 12, 0xFF000000, fonts);
             label->paint(p, QPointF(30.5, 60.25));
             p.scale(1.25, 1.25);
             // The same laid-out label again under a scale, so the damage has to follow the
             // painter's transform and not the label's own size.
             label->paint(p, QPointF(120, 20));
         }},
        {"image under a transform",
         [icon](QPainter& p) {
             p.translate(250, 120);
             p.rotate(30);
             // Turned by 30 degrees about (250, 120), the 12 px icon spans about x 244 to 260.4
             // and y 120 to 136.4, so it also inks pixels left of its origin.
             p.drawImage(QPointF(0, 0), icon);
         }},
    };
}

}  // namespace

TEST(DamageRecorder, EveryInkedPixelLiesInTheDamage) {
    for (const double ratio : {1.0, 1.5, 2.0}) {
        const QSize device(qCeil(kView.width() * ratio), qCeil(kView.height() * ratio));
        for (const auto& [name, draw] : drawings()) {
            SCOPED_TRACE(testing::Message() << name << " at ratio " << ratio);
            QImage image(device, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // Starting from full transparency makes any alpha above 0 a sign of ink, even a faint
            // antialiased edge.
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                draw(painter);
            }
            DamageRecorder recorder(device, ratio, image);
            {
                // The same hint as for the image, so both painters get the same calls. The
                // painter's scope closes before the damage is read.
                QPainter painter(&recorder);
                painter.setRenderHint(QPainter::Antialiasing);
                draw(painter);
            }
            const QRegion damage = recorder.damage();
            int inked = 0;
            int outside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) != 0) {
                        ++inked;
                        outside += damage.contains(QPoint(x, y)) ? 0 : 1;
                    }
                }
            }
            // Without ink the check below would pass for a drawing that painted nothing.
            ASSERT_GT(inked, 0);
            EXPECT_EQ(outside, 0);
            // And not the whole view: the damage follows the drawing.
            EXPECT_LT(damage.boundingRect().width() * damage.boundingRect().height(),
                      device.width() * device.height());
        }
    }
}

TEST(DamageRecorder, KeptPixelsGoBackExactly) {
    QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            // The factors keep the channels within a byte (63 * 4 = 252, 47 * 5 = 235) and make
            // each pixel's colour unique, so pixels put back in the wrong place would show.
            frame.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) & 0xff));
        }
    }
    const QImage before = frame.copy();
    PixelsUnder under;
    QRegion region(QRect(3, 4, 20, 10));
    region |= QRect(10, 8, 40, 30);   // overlapping
    // Only 4 by 8 pixels of this rectangle lie within the 64 by 48 frame; keep has to cope with
    // the rest.
    region |= QRect(60, 40, 10, 10);  // beyond the frame
    under.keep(frame, region);
    frame.fill(Qt::black);
    under.lift(frame);
    EXPECT_TRUE(under.count() > 0);
    for (const QRect& r : region& frame.rect()) {
        EXPECT_TRUE(frame.copy(r) == before.copy(r));
    }
    EXPECT_FALSE(under.kept());
    frame.fill(Qt::black);
    under.lift(frame);  // nothing kept any more
    // Pixel (5, 5) lies in the first kept rectangle, so a second restore would show there as
    // qRgb(20, 25, 0).
    EXPECT_EQ(frame.pixel(5, 5), qRgb(0, 0, 0));
}

}  // namespace damage_recorder_test
