/*
 * Draws a symbol's icon as a tinted SVG glyph, a fetched picture or the symbol's initial, and
 * keeps the results as ready images. The widgets and other painters go through paintSymbolIcon(),
 * which asks the one shared SymbolIconCache for an image and draws it at once. The cache groups
 * images into variants by size, look and pixel ratio, and render() runs only when a variant has no
 * image for the symbol. A changed catalogue or an arriving picture empties the whole cache, and an
 * arriving picture also notifies its listeners. Images are handed out by reference into the cache,
 * so they must be used before the next lookup.
 */
#include "app/terminal/ui/symbol_icon.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

#include "app/terminal/icon_images.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/log.h"

namespace pm::app::terminal {
namespace {

// Sizes and ratios outside these bounds are drawn at the bound.
double bounded(double value, double lo, double hi) {
    // Infinity goes to the lower bound as well, not to the upper one. NaN has to be caught before
    // the clamp, which would let it through.
    return std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
}

// The glyph drawn into a square of `pixels`, fitted inside, every drawn pixel in the tint.
std::optional<QImage> glyphRaster(const SymbolGlyph& glyph, int pixels, QColor tint) {
    // An empty result here or below is no error for the caller: render() then tries the icon
    // address and after that the initial.
    if (!isSelfContainedSvg(glyph.svg)) {
        return std::nullopt;
    }
    QSvgRenderer renderer(glyph.svg.toUtf8());
    if (!renderer.isValid()) {
        return std::nullopt;
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The shape and its transparency stay; its colours become the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

void paintRounded(QPainter& painter, const QRectF& box, double radius, const QImage& image) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    // The picture keeps its proportions and is centred: one of 200 by 100 in a box of 16 becomes
    // 16 by 8 and starts 4 below the top. The uncovered strips keep what was there before.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.setClipping(false);
}

void paintInitial(QPainter& painter, const QRectF& box, double size, const QString& symbol,
                  const SymbolIconLook& look) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(look.initialFill));
    painter.drawRoundedRect(box, look.radius, look.radius);
    QFont font(look.fontFamily);
    // The letter takes 0.6 of the icon's size, so 16 gives 9.6 and rounds to 10. The minimum of 1
    // is there because QFont accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 0.6))));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(look.initialText));
    painter.drawText(box, Qt::AlignCenter, symbolInitial(symbol));
}

}  // namespace

std::optional<SymbolGlyph> symbolGlyph(const QString& symbol, const ContractCatalog& catalog) {
    // The catalogue is asked with the upper-case symbol, so the caller's spelling does not matter.
    // An unknown symbol, a missing glyph and an empty one all end the same way.
    const api::ContractWire* contract = catalog[symbol.toUpper()];
    if (contract == nullptr || !contract->glyph || contract->glyph->isEmpty()) {
        return std::nullopt;
    }
    SymbolGlyph glyph{.svg = *contract->glyph};
    if (contract->glyphColor) {
        // Only the low 32 bits are kept and read as alpha, red, green, blue: 0xFF089981 is an
        // opaque green. Without a colour the tint stays unset and render() takes the look's own.
        glyph.tint = QColor::fromRgba(static_cast<QRgb>(*contract->glyphColor & 0xFFFFFFFF));
    }
    return glyph;
}

SymbolIconLook SymbolIconLook::of(const TerminalTheme& theme) {
    return {.glyphTint = theme.chrome.text,
            .initialFill = theme.chrome.highlight,
            .initialText = theme.textPrimary(),
            .radius = TerminalRadius::xs(),
            .fontFamily = uiFontFamily()};
}

QString symbolInitial(const QString& symbol) {
    const QString upper = symbol.toUpper();
    if (upper.isEmpty()) {
        return QStringLiteral("?");
    }
    // A character outside the basic plane takes two UTF-16 units, and cutting between them would
    // leave half a character that cannot be drawn. Otherwise one unit is enough: "btc" gives "B".
    const bool pair = upper.size() >= 2 && upper[0].isHighSurrogate() && upper[1].isLowSurrogate();
    return upper.left(pair ? 2 : 1);
}

SymbolIconCache& SymbolIconCache::instance() {
    // Made on first use and never deleted, so its images and listeners are not torn down among
    // other statics when the program exits.
    static SymbolIconCache* cache = new SymbolIconCache();
    return *cache;
}

SymbolIconCache::SymbolIconCache(IconImages* images, QObject* parent)
    : ChangeNotifier(parent), images_(images) {}

SymbolIconCache::~SymbolIconCache() = default;

IconImages& SymbolIconCache::images() const {
    return images_ != nullptr ? *images_ : IconImages::instance();
}

void SymbolIconCache::follow(const ContractCatalog& catalog) {
    if (!follows(catalog)) {
        adopt(catalog);
    }
}

void SymbolIconCache::adopt(const ContractCatalog& catalog) {
    // The first catalogue is no change of catalogue, so failures are forgotten only from the
    // second adoption on.
    const bool installed = catalog_ != nullptr;
    catalog_ = &catalog;
    seenContracts_ = catalog.sharedContracts();
    clear();
    if (installed) {
        images().forgetFailures();
    }
}

void SymbolIconCache::clear() {
    variants_.clear();
    // last_ points into the variants just destroyed and must be reset with them. References handed
    // out by earlier lookups end here too.
    last_ = nullptr;
    count_ = 0;
}

bool SymbolIconCache::matches(const Variant& variant, double size, const SymbolIconLook& look,
                              qreal dpr) {
    return variant.size == size && variant.dpr == dpr && sameLook(variant.look, look);
}

std::size_t SymbolIconCache::recentSet(const QString& symbol) {
    // Fibonacci hashing spreads the even strides of allocated addresses over the sets.
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<quintptr>(symbol.constData()));
    // The shift by 58 keeps the top six bits of the product, a number from 0 to 63, and the
    // remainder brings it into the range of sets.
    return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> 58) % kRecentSets;
}

bool SymbolIconCache::Replay::resume(std::size_t position, const QString& symbol) {
    // The slot may have been overwritten since its position was remembered, so the symbol is
    // compared before the replay continues behind it.
    if (position < entries.size() && sameString(entries[position].symbol, symbol)) {
        next = position + 1;
        return true;
    }
    return false;
}

std::size_t SymbolIconCache::Replay::record(const QString& symbol, const QImage& image) {
    if (next >= kLength) {
        next = 0;  // longer than any table paints at once: round again
    }
    // next never exceeds the number of entries: it either equals it, and the entry is appended, or
    // points at an old entry that is replaced. Breaking this would write past the end.
    if (next == entries.size()) {
        if (entries.empty()) {
            entries.reserve(kLength);  // never moves: handed-out pictures stay where they are
        }
        entries.push_back(Recent{symbol, image});
    } else {
        entries[next] = Recent{symbol, image};
    }
    // Returns the slot just filled and moves next behind it; lookUp() keeps that slot as the
    // position for a later resume().
    return next++;
}

// Tries the cheapest source first: the replay of the last paint order, then the recent set chosen
// by the string's address, then the hash of rasters, and render() last. The reference returned
// points into one of these stores, where a later call may overwrite or clear it.
const QImage& SymbolIconCache::lookUp(const QString& symbol, double size,
                                      const SymbolIconLook& look, qreal dpr,
                                      const ContractCatalog& catalog) {
    // Has to come before any use of last_, because adopting another catalogue destroys every
    // variant.
    follow(catalog);
    lastSize_ = size;
    lastDpr_ = dpr;
    // Bounded before the search, so that stored and asked values compare equal. An unbounded NaN
    // never equals itself and would add a new variant at each call.
    size = bounded(size, 1, 1024);
    dpr = bounded(dpr, 0.25, 16);
    if (last_ == nullptr || !matches(*last_, size, look, dpr)) {
        last_ = nullptr;
        for (const auto& variant : variants_) {
            if (matches(*variant, size, look, dpr)) {
                last_ = variant.get();
                break;
            }
        }
        if (last_ == nullptr) {
            // Each variant lives in its own allocation, so last_ stays valid when variants_ grows
            // and moves its pointers.
            variants_.push_back(std::make_unique<Variant>(Variant{size, look, dpr, {}}));
            last_ = variants_.back().get();
        }
    }
    Replay& replay = last_->replay;
    if (const QImage* image = replay.find(symbol)) {
        return *image;
    }
    RecentSet& recent = last_->recent[recentSet(symbol)];
    for (std::size_t way = 0; way < kRecentWays; ++way) {
        // Comparing addresses costs no look at the text and rules out most ways quickly. A match
        // is only a hint, so the text and the presence of an image are checked before the entry is
        // used.
        if (recent.addresses[way] == symbol.constData()) {
            Recent& held = recent.held[way];
            if (sameString(held.symbol, symbol) && !held.image.isNull()) {
                // The replay expected another symbol here. If the remembered slot still holds this
                // one, the replay goes on from there; otherwise the symbol is recorded anew and
                // its position updated.
                if (!replay.resume(held.position, symbol)) {
                    held.position = replay.record(symbol, held.image);
                }
                return held.image;
            }
        }
    }
    auto found = last_->rasters.constFind(SymbolKey{symbol});
    if (found == last_->rasters.constEnd()) {
        if (count_ >= kMaxRasters) {
            // A full cache is emptied as a whole instead of dropping single images. That also
            // destroys the variant behind replay and recent, so neither may be touched again and
            // the lookup starts over, now with a count of zero.
            clear();
            return raster(symbol, size, look, dpr, catalog);
        }
        ++count_;
        found = last_->rasters.insert(SymbolKey{symbol}, render(symbol, *last_, catalog));
    }
    // The ways of a set are replaced in turn, whichever was used last.
    const std::size_t way = recent.next++ % kRecentWays;
    recent.held[way] = Recent{symbol, *found, replay.record(symbol, *found)};
    // Copying a QString shares its buffer, so this is normally the caller's own address. The held
    // copy also keeps that buffer alive, so the address cannot pass to another string while it is
    // listed.
    recent.addresses[way] = recent.held[way].symbol.constData();
    return recent.held[way].image;
}

QImage SymbolIconCache::render(const QString& symbol, Variant& variant,
                               const ContractCatalog& catalog) {
    const double size = variant.size;
    const qreal dpr = variant.dpr;
    const SymbolIconLook& look = variant.look;
    const QString upper = symbol.toUpper();
    // Rounded up so that the image covers the whole icon: size 15 at a ratio of 1.25 needs 18.75
    // and gets 19 pixels.
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * dpr)));
    if (const auto glyph = symbolGlyph(upper, catalog)) {
        if (auto image = glyphRaster(*glyph, pixels,
                                     glyph->tint.value_or(QColor::fromRgba(look.glyphTint)))) {
            // With the ratio set, painters take the image in logical units and draw it at the
            // icon's size, not at its pixel count.
            image->setDevicePixelRatio(dpr);
            return *image;
        }
    }
    const auto blank = [&] {
        QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        out.setDevicePixelRatio(dpr);
        return out;
    };
    const QRectF box(0, 0, size, size);
    const api::ContractWire* contract = catalog[upper];
    if (contract != nullptr && contract->iconUrl && !contract->iconUrl->isEmpty()) {
        // Listens once per image store, and before the picture is asked for, so that one arriving
        // later is noticed.
        if (followedImages_ != &images()) {
            followedImages_ = &images();
            // An arriving image empties the cache so that the next paint draws it.
            imagesListener_ = images().addListener([this] {
                clear();
                notifyListeners();
            });
        }
        // While there is no picture the code goes on to the initial, which is then cached for this
        // symbol until the listener above clears it.
        if (const auto image = images().image(*contract->iconUrl)) {
            QImage out = blank();
            QPainter painter(&out);
            paintRounded(painter, box, look.radius, *image);
            return out;
        }
    }
    // Symbols with the same initial share one picture.
    const QString initial = symbolInitial(upper);
    // The shared initials belong to the variant, since size, colours and pixel ratio all shape
    // them. They are not part of count_.
    const auto shared = variant.initials.constFind(initial);
    if (shared != variant.initials.constEnd()) {
        return *shared;
    }
    QImage out = blank();
    {
        // The inner scope ends the painter before the image is copied into the map; QImage makes a
        // full copy of an image still being painted instead of sharing its pixels.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintInitial(painter, box, size, upper, look);
    }
    variant.initials.insert(initial, out);
    return out;
}

void paintSymbolIcon(QPainter& painter, QPointF topLeft, double size, const QString& symbol,
                     const SymbolIconLook& look, const ContractCatalog& catalog) {
    const QPaintDevice* device = painter.device();
    // The ratio comes from the device being painted, so the same icon on two screens with
    // different ratios uses two variants.
    const qreal dpr = device != nullptr ? device->devicePixelRatioF() : 1.0;
    const QImage& raster = SymbolIconCache::instance().raster(symbol, size, look, dpr, catalog);
    painter.drawImage(topLeft, raster);
}

SymbolIcon::SymbolIcon(QString symbol, double size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size) {
    // The widget is rounded up to whole units, while the icon keeps its exact size: 15.5 is drawn
    // in a square of 16.
    const int edge = static_cast<int>(std::ceil(size_));
    setFixedSize(edge, edge);
    setAccessibleName(symbol_.toUpper());
    catalogListener_ = ContractCatalog::instance().addListener([this] { update(); });
    // Needed besides the catalogue: a picture that arrives later changes the icon without any
    // change to the contracts.
    cacheListener_ = SymbolIconCache::instance().addListener([this] { update(); });
}

SymbolIcon::~SymbolIcon() = default;

void SymbolIcon::setSymbol(QString symbol) {
    if (symbol == symbol_) {
        return;
    }
    symbol_ = std::move(symbol);
    setAccessibleName(symbol_.toUpper());
    update();
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSymbolIcon(painter, QPointF(0, 0), size_, symbol_,
                    SymbolIconLook::of(WindowContext::themeOf(this)));
}

SymbolCell::SymbolCell(QString symbol, TextStyle style, double iconSize, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), style_(std::move(style)), iconSize_(iconSize) {
    setAccessibleName(symbol_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    catalogListener_ = ContractCatalog::instance().addListener([this] { update(); });
    cacheListener_ = SymbolIconCache::instance().addListener([this] { update(); });
}

SymbolCell::~SymbolCell() = default;

void SymbolCell::paint(QPainter& painter, const QRectF& rect, const QString& symbol,
                       const TextStyle& style, double iconSize, const SymbolIconLook& look) {
    // The icon gives way before the symbol is cut: a narrow cell shows the symbol alone.
    const double iconRoom = iconSize * (1 + kGapRatio);
    // The width is tested against the full symbol, so an icon is drawn only where the text beside
    // it needs no cutting.
    const bool icon =
        rect.width() >= iconRoom + QFontMetricsF(style.font).horizontalAdvance(symbol);
    // Right to left the icon leads at the right edge and the symbol stands just left of it, as
    // the painter's direction reads the cell.
    const bool rtl = painter.layoutDirection() == Qt::RightToLeft;
    if (icon) {
        const double top = rect.top() + (rect.height() - iconSize) / 2;
        const double left = rtl ? rect.right() - iconSize : rect.left();
        paintSymbolIcon(painter, QPointF(left, top), iconSize, symbol, look);
    }
    // The icon's room comes off the leading side only. In a cell from 0 to 100 with an icon room
    // of 20, the text gets 20 to 100 left to right and 0 to 80 right to left.
    const double textLeft = rtl ? rect.left() : rect.left() + (icon ? iconRoom : 0);
    const double textRight = rtl ? rect.right() - (icon ? iconRoom : 0) : rect.right();
    const QRectF textRect(textLeft, rect.top(), std::max(0.0, textRight - textLeft), rect.height());
    painter.setFont(style.font);
    painter.setPen(style.color);
    const QString shown =
        QFontMetricsF(style.font).elidedText(symbol, Qt::ElideRight, textRect.width());
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    // The side is already chosen for the direction; without AlignAbsolute Qt would mirror it once
    // more in a right-to-left painter.
    painter.drawText(textRect, side | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
}

QSize SymbolCell::sizeHint() const {
    const QFontMetricsF metrics(style_.font);
    // The same sum that paint() tests against, rounded up, so a cell at its hinted width has room
    // for the icon.
    const double width = iconSize_ * (1 + kGapRatio) + metrics.horizontalAdvance(symbol_);
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(std::max(iconSize_, metrics.height())))};
}

QSize SymbolCell::minimumSizeHint() const {
    // A cell may shrink to the icon's width, where paint() drops the icon and shortens the symbol.
    return {static_cast<int>(std::ceil(iconSize_)), sizeHint().height()};
}

void SymbolCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The cell's own direction (a painter starts with the application's).
    painter.setLayoutDirection(layoutDirection());
    // Converted to QRectF because its right() is the true edge, while that of QRect lies one unit
    // short.
    paint(painter, QRectF(rect()), symbol_, style_, iconSize_,
          SymbolIconLook::of(WindowContext::themeOf(this)));
}

}  // namespace pm::app::terminal
