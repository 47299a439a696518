#include "chart/label_cache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <tuple>

namespace pm::chart {

namespace {

constexpr double kDefaultTextSize = 11;
constexpr int kBoldWeight = 700;

auto tied(const LabelOptions& o) {
    return std::tie(o.foreground, o.fontSize, o.tabular, o.bold, o.weight, o.fontFamily,
                    o.letterSpacing);
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Texts the raw font can set glyph by glyph: no combining marks or complex scripts, and every
// character present in the font (else the text layout's font fallback is needed).
bool simpleText(const QString& text, const QRawFont& raw) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x0300 || !raw.supportsCharacter(c)) {
            return false;
        }
    }
    return true;
}

double widestDigit(const QRawFont& raw) {
    const QString digits = QStringLiteral("0123456789");
    const QList<quint32> glyphs = raw.glyphIndexesForString(digits);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    double widest = 0;
    for (const QPointF& a : advances) {
        widest = std::max(widest, a.x());
    }
    return widest;
}

// The glyph-by-glyph path: one run, digits at the widest digit's advance.
QList<QGlyphRun> rawRuns(const QString& text, const QRawFont& raw, double digit, double ascent,
                         double letterSpacing, double& width) {
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions.append(QPointF(x, ascent));
        const bool tabular = i < text.size() && isAsciiDigit(text[i]);
        x += (tabular ? digit : advances[i].x()) + letterSpacing;
    }
    width = x;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return {run};
}

QList<QGlyphRun> layoutRuns(const QString& text, const QFont& font, double& width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    width = line.isValid() ? line.naturalTextWidth() : 0;
    return layout.glyphRuns();
}

}  // namespace

const RawFonts::Sized& RawFonts::at(const QFont& font, double pixelSize) {
    const auto key = std::make_pair(font.key(), pixelSize);
    if (const auto found = fonts_.find(key); found != fonts_.end()) {
        return found->second;
    }
    Sized sized{.font = font, .raw = QRawFont::fromFont(font)};
    if (sized.raw.isValid()) {
        sized.raw.setPixelSize(pixelSize);
        sized.widestDigit = widestDigit(sized.raw);
    }
    return fonts_.emplace(key, std::move(sized)).first->second;
}

void ChartLabel::paint(QPainter& painter, QPointF topLeft, const std::optional<QRectF>& box,
                       const std::optional<LabelBoxColours>& colours) const {
    if (painter.device() != nullptr && painter.device()->devType() == kMeasuringDeviceType) {
        // Glyphs may reach a little past the text's box (overhangs, hinting).
        const double margin = height_ / 4 + 1;
        painter.fillRect(
            QRectF(topLeft, QSizeF(width_, height_)).adjusted(-margin, -margin, margin, margin),
            Qt::black);
        return;
    }
    painter.setPen(QColor::fromRgba(color_));
    for (const QGlyphRun& run : runs_) {
        painter.drawGlyphRun(topLeft, run);
    }
    if (DrawnLabels* drawn = DrawnLabels::current()) {
        const QTransform& at = painter.transform();
        drawn->add({.text = text_,
                    .ink = at.mapRect(QRectF(topLeft, QSizeF(width_, height_))),
                    .box = box ? std::optional<QRectF>(at.mapRect(*box)) : std::nullopt,
                    .colour = color_,
                    .fill = colours ? std::optional(colours->fill) : std::nullopt,
                    .frame = colours ? colours->frame : std::nullopt,
                    .ground = colours ? std::optional(colours->ground) : std::nullopt});
    }
}

namespace {

thread_local DrawnLabels* collecting = nullptr;

}  // namespace

DrawnLabels* DrawnLabels::current() {
    return collecting;
}

DrawnLabels::Scope::Scope(DrawnLabels* labels) : before_(std::exchange(collecting, labels)) {}

DrawnLabels::Scope::~Scope() {
    collecting = before_;
}

bool LabelCache::Key::operator<(const Key& other) const {
    if (text != other.text) {
        return text < other.text;
    }
    return tied(options) < tied(other.options);
}

QFont LabelCache::fontFor(const ChartTheme& theme, const LabelOptions& options) {
    const ChartTextStyle style = theme.resolvedTextStyle();
    QFont font;
    if (const auto family = options.fontFamily ? options.fontFamily : style.fontFamily) {
        font.setFamily(*family);
    }
    const double size = options.fontSize.value_or(style.size.value_or(kDefaultTextSize));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    if (options.weight) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp(*options.weight, 1, 1000)));
    } else if (options.bold) {
        font.setWeight(static_cast<QFont::Weight>(kBoldWeight));
    }
    if (options.letterSpacing) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, *options.letterSpacing);
    }
    font.setKerning(true);
    return font;
}

const ChartLabel& LabelCache::get(const QString& text, const ChartTheme& theme,
                                  const LabelOptions& options) {
    Key key{text, options};
    if (const auto found = index_.find(key); found != index_.end()) {
        order_.splice(order_.end(), order_, found->second);
        return *order_.back().label;
    }
    const ChartTextStyle style = theme.resolvedTextStyle();
    const double size = options.fontSize.value_or(style.size.value_or(kDefaultTextSize));
    auto label = layoutLabel(text, fontFor(theme, options), size,
                             options.foreground.value_or(style.color), fonts_);
    ++layouts_;
    order_.push_back({key, std::move(label)});
    index_.emplace(std::move(key), std::prev(order_.end()));
    while (static_cast<int>(order_.size()) > capacity_) {
        index_.erase(order_.front().key);
        order_.pop_front();
    }
    return *order_.back().label;
}

void LabelCache::clear() {
    index_.clear();
    order_.clear();
    fonts_.clear();
}

bool LabelCache::contains(const QString& text, const LabelOptions& options) const {
    return index_.find(Key{text, options}) != index_.end();
}

const ChartLabel& LetterCache::get(const QString& text, std::uint32_t color, int fontSize,
                                   const ChartTheme& theme, std::int64_t themeEpoch) {
    if (themeEpoch_ != themeEpoch) {
        // Another theme may bring another font.
        letters_.clear();
        fonts_.clear();
        themeEpoch_ = themeEpoch;
    }
    Key key{text, color, fontSize};
    const auto found = letters_.find(key);
    if (found != letters_.end()) {
        return *found->second;
    }
    if (size() > kLimit) {
        letters_.clear();
    }
    const LabelOptions options{.foreground = color, .fontSize = fontSize};
    auto label = layoutLabel(text, LabelCache::fontFor(theme, options), fontSize, color, fonts_);
    return *letters_.emplace(std::move(key), std::move(label)).first->second;
}

std::unique_ptr<const ChartLabel> layoutLabel(const QString& text, const QFont& font,
                                              double pixelSize, std::uint32_t color,
                                              RawFonts& fonts) {
    const RawFonts::Sized& sized = fonts.at(font, pixelSize);
    const QRawFont& raw = sized.raw;
    double width = 0;
    double height = 0;
    QList<QGlyphRun> runs;
    if (raw.isValid() && simpleText(text, raw)) {
        const double ascent = raw.ascent();
        height = raw.ascent() + raw.descent();
        runs = rawRuns(text, raw, sized.widestDigit, ascent, font.letterSpacing(), width);
    } else {
        const QFontMetricsF metrics(sized.font);
        height = metrics.height();
        runs = layoutRuns(text, sized.font, width);
    }
    return std::make_unique<const ChartLabel>(text, std::move(runs), width, height, color);
}

}  // namespace pm::chart
