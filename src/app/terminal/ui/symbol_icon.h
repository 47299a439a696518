#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/symbol_glyph.h"

namespace pm::app::terminal {

class IconImages;

// The glyph of the symbol's contract (upper-cased), or none when the catalog has no contract
// for it or the contract no glyph.
std::optional<SymbolGlyph> symbolGlyph(
    const QString& symbol, const ContractCatalog& catalog = ContractCatalog::instance());

// The theme colours and radius an icon is drawn with.
struct SymbolIconLook {
    // ARGB, alpha in the top byte.
    QRgb glyphTint = 0;    // TerminalChrome.text, for a glyph without a colour of its own
    QRgb initialFill = 0;  // TerminalChrome.highlight
    QRgb initialText = 0;  // textPrimary
    double radius = 2;     // TerminalRadius.xs
    QString fontFamily;    // the interface font

    static SymbolIconLook of(const TerminalTheme& theme);
    friend bool operator==(const SymbolIconLook&, const SymbolIconLook&) = default;
};

// The first character of the upper-cased symbol (a surrogate pair as one), "?" for none.
QString symbolInitial(const QString& symbol);

// The icons as rasters, one per (symbol, size, tint and look, device pixel ratio), shared by
// the icon views and the table delegates: drawing an icon is one image draw. Emptied when the
// catalog installs a new list (which also lets failed icon addresses be tried again) and when
// an icon image arrives. Main thread only.
class SymbolIconCache : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static constexpr int kMaxRasters = 2048;

    static SymbolIconCache& instance();

    explicit SymbolIconCache(IconImages* images = nullptr, QObject* parent = nullptr);
    ~SymbolIconCache() override;

    // The icon of a symbol, `size` logical points square, at the pixel ratio. A table asks for
    // its rows one after another with the same size, look and ratio: that call is answered
    // here, inline, from the picture after the previous one; anything else goes the long way.
    const QImage& raster(const QString& symbol, double size, const SymbolIconLook& look, qreal dpr,
                         const ContractCatalog& catalog = ContractCatalog::instance()) {
        if (last_ != nullptr && size == lastSize_ && dpr == lastDpr_ && follows(catalog) &&
            sameLook(last_->look, look)) {
            Replay& replay = last_->replay;
            if (replay.next < replay.entries.size() &&
                sameString(replay.entries[replay.next].symbol, symbol)) {
                return replay.entries[replay.next++].image;
            }
        }
        return lookUp(symbol, size, look, dpr, catalog);
    }
    void clear();
    int size() const { return count_; }

  private:
    // A symbol as a key: a string sharing the stored key's characters is equal at once.
    struct SymbolKey {
        QString symbol;
        friend bool operator==(const SymbolKey& a, const SymbolKey& b) {
            return a.symbol.constData() == b.symbol.constData() ? a.symbol.size() == b.symbol.size()
                                                                : a.symbol == b.symbol;
        }
        friend size_t qHash(const SymbolKey& key, size_t seed = 0) {
            return qHash(key.symbol, seed);
        }
    };
    // The pictures last handed out, by the address of the symbol string's characters: a table
    // paints the same row strings frame after frame, so most lookups end here without hashing
    // the symbol. A few ways per set, so that strings whose addresses meet do not evict each
    // other at every row; the addresses sit together, so a lookup reads one cache line of them.
    struct Recent {
        QString symbol;
        QImage image;
        std::size_t position = 0;  // in the replay below, where it was last recorded
    };
    static constexpr std::size_t kRecentSets = 64;
    static constexpr std::size_t kRecentWays = 8;
    struct RecentSet {
        std::array<const QChar*, kRecentWays> addresses{};
        std::array<Recent, kRecentWays> held;
        std::uint8_t next = 0;
    };
    // The pictures in the order they were last asked for: a table asks for its rows in the same
    // order at every paint, so a lookup reads the entry after the previous one, a walk along
    // memory that stays ahead of the rows' pixels. A string the memo knows moves the walk to
    // where it was recorded (a pass over some rows only, or rows in another order); one it does
    // not know is recorded where the walk stands.
    struct Replay {
        static constexpr std::size_t kLength = 512;
        std::vector<Recent> entries;
        std::size_t next = 0;

        const QImage* find(const QString& symbol) {
            if (next < entries.size() && sameString(entries[next].symbol, symbol)) {
                return &entries[next++].image;
            }
            if (!entries.empty() && sameString(entries.front().symbol, symbol)) {
                next = 1;  // the same rows again, from the top
                return &entries.front().image;
            }
            return nullptr;
        }
        // Continues after `position` when the string is still recorded there.
        bool resume(std::size_t position, const QString& symbol);
        // Where the walk recorded the picture.
        std::size_t record(const QString& symbol, const QImage& image);
    };
    // The rasters of one size, look and pixel ratio by symbol: a table paints one such variant
    // row after row, so a lookup compares the variant and hashes only the symbol.
    struct Variant {
        double size;
        SymbolIconLook look;
        qreal dpr;
        QHash<SymbolKey, QImage> rasters;
        QHash<QString, QImage> initials;  // by initial letter
        std::vector<RecentSet> recent = std::vector<RecentSet>(kRecentSets);
        Replay replay;
    };

    // Whether a held string is `text`: at the same address, and either sharing the held copy's
    // block (which keeps its characters alive and unchanged) or reading the same. The address
    // alone is not enough, since another string can take it once its first owner is gone.
    static bool sameString(const QString& held, const QString& text) {
        return held.constData() == text.constData() && held.size() == text.size() &&
               (held.isSharedWith(text) || held == text);
    }
    static bool sameLook(const SymbolIconLook& a, const SymbolIconLook& b) {
        return a.radius == b.radius && a.glyphTint == b.glyphTint &&
               a.initialFill == b.initialFill && a.initialText == b.initialText &&
               (a.fontFamily.constData() == b.fontFamily.constData()
                    ? a.fontFamily.size() == b.fontFamily.size()
                    : a.fontFamily == b.fontFamily);
    }
    // The list seen last is kept alive, so a new list never has its address.
    bool follows(const ContractCatalog& catalog) const {
        return &catalog == catalog_ && &catalog.contracts() == seenContracts_.get();
    }
    const QImage& lookUp(const QString& symbol, double size, const SymbolIconLook& look, qreal dpr,
                         const ContractCatalog& catalog);
    static std::size_t recentSet(const QString& symbol);
    IconImages& images() const;
    // Empties the cache when the catalog installs a new list; the check runs at every lookup.
    void follow(const ContractCatalog& catalog);
    void adopt(const ContractCatalog& catalog);
    QImage render(const QString& symbol, Variant& variant, const ContractCatalog& catalog);

    IconImages* images_;
    static bool matches(const Variant& variant, double size, const SymbolIconLook& look, qreal dpr);

    std::vector<std::unique_ptr<Variant>> variants_;
    Variant* last_ = nullptr;
    double lastSize_ = 0;  // the arguments that chose `last_`, before bounding
    qreal lastDpr_ = 0;
    int count_ = 0;
    const ContractCatalog* catalog_ = nullptr;
    ContractCatalog::Contracts seenContracts_;
    core::ListenerList<>::Handle imagesListener_;
    const IconImages* followedImages_ = nullptr;
};

// Draws a symbol's icon into a square (its top-left and edge) from the shared cache.
void paintSymbolIcon(QPainter& painter, QPointF topLeft, double size, const QString& symbol,
                     const SymbolIconLook& look,
                     const ContractCatalog& catalog = ContractCatalog::instance());

// A square contract icon: the catalog glyph, else the icon image, else the symbol's initial.
// Repaints when the catalog or an icon image changes.
class SymbolIcon : public QWidget {
    Q_OBJECT

  public:
    SymbolIcon(QString symbol, double size, QWidget* parent = nullptr);
    ~SymbolIcon() override;

    const QString& symbol() const { return symbol_; }
    void setSymbol(QString symbol);
    double iconSize() const { return size_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    double size_;
    ContractCatalog::Listener catalogListener_;
    core::ListenerList<>::Handle cacheListener_;
};

// The symbol's icon, a gap of 0.45 × the icon size and the symbol on one line, cut with an
// ellipsis when it does not fit; right to left, the icon at the right and the symbol left of it.
class SymbolCell : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kGapRatio = 0.45;

    SymbolCell(QString symbol, TextStyle style, double iconSize, QWidget* parent = nullptr);
    ~SymbolCell() override;

    // Paints a cell into a row (vertically centred), in the painter's direction; for delegates.
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol,
                      const TextStyle& style, double iconSize, const SymbolIconLook& look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    TextStyle style_;
    double iconSize_;
    ContractCatalog::Listener catalogListener_;
    core::ListenerList<>::Handle cacheListener_;
};

}  // namespace pm::app::terminal
