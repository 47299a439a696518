/*
 * Checks which picture stands for a symbol: its contract's glyph, an image loaded from the
 * contract's address, or a tile with the symbol's initial when neither can be drawn. Tests install
 * contracts with list(), and the icon widgets and the shared SymbolIconCache find them through the
 * process-wide catalog and image loader that the fixture sets and clears. Expected colours are
 * read back from single pixels. Loading runs against a local HTTP server, while timeouts follow
 * the fake clock.
 */
#include "app/terminal/ui/symbol_icon.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTest>

#include "api/client.h"
#include "app/terminal/chart_controls/chart_art.h"
#include "app/terminal/icon_images.h"
#include "core/random.h"
#include "floor_server/floor_fixture.h"
#include "platform/preferences_store.h"
#include "support/http_test_server.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::app::terminal {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;

// The green rectangle fills the whole view box, so a probe anywhere hits the glyph. No test
// expects green, so a glyph drawn without its tint or the text colour shows up as a failure.
const QString kSquare = QStringLiteral(
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
    "<rect width='10' height='10' fill='#00ff00'/></svg>");

// The buffer writes straight into bytes, so the array holds the finished file once save returns.
QByteArray png(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using pm::test::rendered;

// Compares alpha as well as the three colours. The tolerance takes up rounding, as when a
// half-transparent colour is stored premultiplied and read back.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The icon views over a catalog of their own and a loader that may use the loopback server.
class SymbolIconTest : public ::testing::Test {
  protected:
    // The members are already built when this body runs, so the global pointers refer to live
    // objects.
    SymbolIconTest() {
        ContractCatalog::setInstance(&catalog);
        IconImages::setInstance(&images);
    }
    // This body runs before the members are destroyed, so nothing can reach them through the
    // globals afterwards. The cache outlives the fixture and is emptied so that pictures drawn
    // from this catalog do not turn up in the next test.
    ~SymbolIconTest() override {
        ContractCatalog::setInstance(nullptr);
        IconImages::setInstance(nullptr);
        SymbolIconCache::instance().clear();
    }

    // Replaces the whole list rather than adding to it. Installing a list, even an equal one, also
    // lets images that failed before be requested again.
    void list(std::vector<api::ContractWire> contracts) {
        api::CatalogWire wire;
        wire.contracts = std::move(contracts);
        catalog.replace(wire);
    }
    static api::ContractWire contract(QString symbol) {
        api::ContractWire wire;
        wire.symbol = std::move(symbol);
        wire.tickSize = 0.01;
        return wire;
    }
    // Runs the event loop so that network replies get delivered, for at most five seconds of real
    // time, because the fixture's own clock stands still unless advanced. The condition is checked
    // once more at the end, so the last batch of events counts.
    template <typename Predicate>
    static bool waitFor(Predicate done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    // The order matters: the catalog and the image loader below are given the preferences, clock,
    // random source and network, so these are declared first and destroyed last.
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    platform::InMemoryPreferencesStore preferences;
    core::FakeClock clock;
    std::unique_ptr<core::RandomSource> random = core::RandomSource::fixed({1u});
    // The fetch yields an empty catalog; tests put their contracts in with replace instead.
    ContractCatalog catalog{
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return {}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = preferences,
         .clock = clock,
         .random = *random}};
    test::HttpTestServer server;
    QNetworkAccessManager network;
    IconImages images{{.network = &network, .clock = clock, .allowLoopbackHttp = true}};
};

TEST_F(SymbolIconTest, InitialsAndGlyphs) {
    EXPECT_EQ(symbolInitial("abc"), "A");
    EXPECT_EQ(symbolInitial(""), "?");
    // The first character is U+1D400, which takes two UTF-16 units. Cutting after one unit would
    // leave half a character.
    EXPECT_EQ(symbolInitial(QString::fromUtf8("\xF0\x9D\x90\x80x")),
              QString::fromUtf8("\xF0\x9D\x90\x80"))
        << "a surrogate pair is one character";

    auto tinted = contract("RED");
    tinted.glyph = kSquare;
    // The value is ARGB: alpha 0x80 is 128 and red is 255, which gives the QColor(255, 0, 0, 128)
    // expected below.
    tinted.glyphColor = 0x80FF0000;
    auto plain = contract("PLN");
    plain.glyph = kSquare;
    auto empty = contract("EMP");
    empty.glyph = QString();
    auto outside = contract("OUT");
    // This glyph is well-formed but points to an image elsewhere, so the icon must fall back to
    // the initial; the next one breaks off in the middle of a tag and ends the same way.
    outside.glyph = QStringLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
        "<image xlink:href='https://tracker.example.com/p.png' width='10' height='10'/></svg>");
    auto broken = contract("BRK");
    broken.glyph = QStringLiteral("<svg><rect");
    list({tinted, plain, empty, outside, broken});

    // The lookup ignores case: "red" finds the contract RED.
    const auto glyph = symbolGlyph("red");
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->tint, QColor::fromRgba(0x80FF0000));
    // Without a colour of its own the glyph has no tint, and the icon draws it in the theme's text
    // colour.
    EXPECT_FALSE(symbolGlyph("PLN")->tint);
    EXPECT_FALSE(symbolGlyph("EMP"));
    EXPECT_FALSE(symbolGlyph("abc"));

    struct Case {
        QString symbol;
        QColor centre;  // unpremultiplied
    };
    const QColor highlight = argb(theme.chrome.highlight);
    for (const auto& c : {Case{"red", QColor(255, 0, 0, 128)}, Case{"PLN", argb(theme.chrome.text)},
                          Case{"abc", highlight}, Case{"", highlight}, Case{"OUT", highlight},
                          Case{"BRK", highlight}}) {
        SymbolIcon icon(c.symbol, 24);
        EXPECT_EQ(icon.size(), QSize(24, 24));
        EXPECT_EQ(icon.accessibleName(), c.symbol.toUpper());
        // Near the edge, clear of the initial's letter.
        const QColor probe = rendered(icon).pixelColor(21, 12);
        EXPECT_TRUE(near(probe, c.centre))
            << c.symbol.toStdString() << " " << probe.name(QColor::HexArgb).toStdString();
    }
}

// The floor's contracts, as its catalog sends them, draw their glyphs: every icon is the glyph
// in its tint, never the initial shown for a glyph that does not load, and the chart's legend
// draws it too.
TEST_F(SymbolIconTest, TheFloorsContractsDrawTheirGlyphs) {
    floor::FloorServer floor(test::floorOptions());
    api::Client client(floor.url().toString(), QStringLiteral("test/1"));
    catalog.replace(test::runTask(client.catalog.get(QStringLiteral("en")), 10s));
    // The count also keeps the loop below from passing on an empty catalog without checking
    // anything.
    ASSERT_EQ(catalog.contracts().size(), 24u);
    SymbolIconCache& cache = SymbolIconCache::instance();
    const auto look = SymbolIconLook::of(theme);
    for (const api::ContractWire& contract : catalog.contracts()) {
        SCOPED_TRACE(contract.symbol.toStdString());
        const auto glyph = symbolGlyph(contract.symbol);
        ASSERT_TRUE(glyph);
        ASSERT_TRUE(glyph->tint);
        const QImage icon = cache.raster(contract.symbol, 24, look, 1.0);
        // A symbol the catalog does not hold, of the same initial: its letter tile.
        const QImage initial = cache.raster(contract.symbol.left(1) + "~", 24, look, 1.0);
        EXPECT_NE(icon, initial) << "the initial stands in for the glyph";
        int tinted = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor seen = icon.pixelColor(x, y);
                // Counts nearly opaque pixels close to the tint, which leaves out soft edges.
                // Twenty of the 576 are enough, as a glyph may consist of thin lines.
                tinted += seen.alpha() > 200 && near(seen, *glyph->tint, 8) ? 1 : 0;
            }
        }
        EXPECT_GE(tinted, 20) << "drawn in the contract's colour";
        QImage legend;
        // The legend uses another rasteriser, so a glyph that the icon draws well could still be
        // refused here.
        EXPECT_NO_THROW(legend = chart_controls::rasteriseSvg({.svg = glyph->svg.toUtf8(),
                                                               .pixelRatio = 1,
                                                               .height = 14,
                                                               .width = 14,
                                                               .tint = *glyph->tint}));
        EXPECT_FALSE(legend.isNull());
    }
}

TEST_F(SymbolIconTest, TheRecentPicturesFollowTheStringsNotTheirAddresses) {
    auto red = contract("RED");
    red.glyph = kSquare;
    red.glyphColor = 0xFFFF0000;
    auto blue = contract("BLU");
    blue.glyph = kSquare;
    blue.glyphColor = 0xFF0000FF;
    list({red, blue});
    SymbolIconCache& cache = SymbolIconCache::instance();
    const auto look = SymbolIconLook::of(theme);
    // The glyph fills the 16-pixel picture, so its middle pixel tells which contract's tint was
    // used.
    const auto centre = [&](const QString& symbol) {
        return cache.raster(symbol, 16, look, 1.0).pixelColor(8, 8);
    };

    QString symbol = QStringLiteral("RED").toLower();  // on the heap, as rows hold them
    EXPECT_EQ(centre(symbol), QColor(Qt::red));
    EXPECT_EQ(centre(symbol), QColor(Qt::red)) << "again, from the recent pictures";
    // Changed in place: the cache's copy keeps the old characters, so this is another string.
    symbol[0] = u'b';
    symbol[1] = u'l';
    symbol[2] = u'u';
    EXPECT_EQ(centre(symbol), QColor(Qt::blue));
    // Equal strings at other addresses, and at once after many others.
    for (int i = 0; i < 3000; ++i) {
        // None of these 3000 symbols is in the catalog. They crowd the recent pictures, and the
        // two lookups after the loop must be right whether their pictures were kept or have to be
        // drawn again.
        centre(QStringLiteral("X%1").arg(i));
    }
    EXPECT_EQ(centre(QStringLiteral("red").toUpper()), QColor(Qt::red));
    EXPECT_EQ(centre(symbol), QColor(Qt::blue));
}

// Rows asked for in order, again, in part, backwards and after a row's string changed: each
// lookup gives that row's own picture whatever the order the cache has seen before.
TEST_F(SymbolIconTest, RowsInAnyOrderGetTheirOwnPictures) {
    auto red = contract("RED");
    red.glyph = kSquare;
    red.glyphColor = 0xFFFF0000;
    auto blue = contract("BLU");
    blue.glyph = kSquare;
    blue.glyphColor = 0xFF0000FF;
    list({red, blue});
    SymbolIconCache& cache = SymbolIconCache::instance();
    const auto look = SymbolIconLook::of(theme);
    std::vector<QString> rows;
    for (int i = 0; i < 6; ++i) {
        // Rows 0 and 3 are RED, the others BLU. toUpper gives each row a string of its own, so
        // equal rows do not share one address.
        rows.push_back(QString::fromLatin1(i % 3 == 0 ? "red" : "blu").toUpper());
    }
    const auto expectPass = [&](const std::vector<int>& order, const char* pass) {
        for (const int i : order) {
            // The expected colour comes from the row's present text, so the same check still holds
            // after rows are changed.
            const QColor want = rows[i] == QStringLiteral("RED") ? Qt::red : Qt::blue;
            EXPECT_EQ(cache.raster(rows[i], 16, look, 1.0).pixelColor(8, 8), want)
                << pass << ", row " << i;
        }
    };
    const std::vector<int> all{0, 1, 2, 3, 4, 5};
    expectPass(all, "first");
    expectPass(all, "again");
    // Starts in the middle and crosses from a blue row to a red one, so a lookup that simply went
    // on from the last pass would give the wrong picture.
    expectPass({2, 3}, "in part");
    expectPass({5, 4, 3, 2, 1, 0}, "backwards");
    expectPass(all, "in order");
    rows[1][0] = u'R';  // changed in place: a new string at another address
    rows[1][1] = u'E';
    rows[1][2] = u'D';
    // The rows now read RED, RED, BLU, BLU, BLU, BLU: rows 1 and 3 have swapped colours, and the
    // others must keep theirs.
    rows[3] = QStringLiteral("blu").toUpper();
    expectPass(all, "changed");
    expectPass(all, "after the change");
}

// Tables in other themes, sizes or pixel ratios painting the same row strings: each draws its
// own variant's pictures, also when it takes up the rows where another table's pass stopped.
TEST_F(SymbolIconTest, TablesInAnotherLookSizeOrRatioGetTheirOwnPictures) {
    // Neither contract has a glyph or an image address, so each icon is an initial tile whose fill
    // and corners come straight from the look.
    list({contract("AAA"), contract("BBB")});
    SymbolIconCache& cache = SymbolIconCache::instance();
    const auto light = SymbolIconLook::of(theme);
    auto dark = light;
    dark.initialFill = 0xFF102030;
    auto round = light;
    round.radius = light.radius + 3;
    std::vector<QString> rows;  // on the heap, as models hold them
    for (int i = 0; i < 6; ++i) {
        rows.push_back(QString::fromLatin1(i % 2 == 0 ? "aaa" : "bbb").toUpper());
    }
    struct Table {
        const char* name;
        SymbolIconLook look;
        double size;
        qreal dpr;
    };
    const std::vector<Table> tables{{"light", light, 16, 1.0},
                                    {"dark", dark, 16, 1.0},
                                    {"round", round, 16, 1.0},
                                    {"larger", light, 20, 1.0},
                                    {"ratio 2", light, 16, 2.0}};
    const auto paint = [&](const Table& table, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const QImage& image = cache.raster(rows[i], table.size, table.look, table.dpr);
            // The picture is sized in device pixels: 16 at ratio 2 gives 32, while 20 at ratio 1
            // stays 20.
            const int pixels = static_cast<int>(std::ceil(table.size * table.dpr));
            const std::string where = std::string(table.name) + ", row " + std::to_string(i);
            EXPECT_EQ(image.width(), pixels) << where;
            EXPECT_EQ(image.devicePixelRatio(), table.dpr) << where;
            // Row 1 at half the width lies above the letter, so it shows the tile's fill.
            EXPECT_EQ(image.pixelColor(pixels / 2, 1), QColor::fromRgba(table.look.initialFill))
                << where;
            // Near the corner: the rounder look leaves it clear.
            const int corner = static_cast<int>(std::lround(table.dpr));
            // The probe scales with the ratio, (1, 1) or (2, 2), and so marks the same spot on
            // each tile. Only the "round" look has a radius above light's, so it alone must be
            // mostly transparent there.
            EXPECT_EQ(image.pixelColor(corner, corner).alpha() < 128,
                      table.look.radius > light.radius)
                << where;
        }
    };
    for (const Table& table : tables) {
        paint(table, 0, rows.size());
        // The second pass asks for rows the cache has just seen in this variant.
        paint(table, 0, rows.size());
    }
    // One table paints the top rows, the next one the rest.
    for (const Table& first : tables) {
        // The pairs include each table followed by itself, so going on within one variant is
        // covered as well as switching.
        for (const Table& second : tables) {
            paint(first, 0, 3);
            paint(second, 3, rows.size());
        }
    }
}

TEST_F(SymbolIconTest, SelfContainedGlyphs) {
    struct Case {
        const char* svg;
        bool ok;
    };
    // References within the document (#a, url(#g)) and data: addresses are accepted. Anything that
    // leads outside is refused, also without quotes, without a scheme, in capitals, with spaces
    // around the equals sign, or from inside a style.
    for (const Case c : {Case{"<svg><use href='#a'/></svg>", true},
                         Case{"<svg><image href=\"data:image/png;base64,AA\"/></svg>", true},
                         Case{"<svg><use xlink:href='#a'/></svg>", true},
                         Case{"<svg><image href='file:///etc/passwd'/></svg>", false},
                         Case{"<svg><image XLINK:HREF = \"https://x/y\"/></svg>", false},
                         Case{"<svg><a href=//x.example/>", false},
                         Case{"<svg style=\"background:url(https://x/y)\"/>", false},
                         Case{"<svg style=\"fill:url(#g)\"/>", true},
                         Case{"<svg><style>@import 'x.css';</style></svg>", false}}) {
        EXPECT_EQ(isSelfContainedSvg(QString::fromLatin1(c.svg)), c.ok) << c.svg;
    }
    // The padding alone reaches kMaxGlyphBytes and the tags add 11 more. Nothing in it refers
    // outside, so only its size can cause the refusal.
    const QString huge =
        QStringLiteral("<svg>") + QString(kMaxGlyphBytes, u' ') + QStringLiteral("</svg>");
    EXPECT_FALSE(isSelfContainedSvg(huge));
}

TEST_F(SymbolIconTest, IconImagesFromTheNetworkOrTheInitial) {
    server.route("/ok.png", HttpReply::ok(png(8, 8, Qt::blue)));
    server.route("/fail.png", HttpReply::withStatus(500, "Internal Server Error"));
    QByteArray big = png(8, 8, Qt::blue);
    // The file starts as a valid small PNG and the padding takes it past the limit, so it is its
    // size that has to make it fail.
    big.append(QByteArray(IconImages::kMaxBytes, '\0'));
    server.route("/big.png", HttpReply::ok(big));
    server.route("/slow.png", HttpReply::held());
    std::vector<api::ContractWire> contracts;
    // The order fixes the indexes used further down: contracts[0] is OK and contracts[3] is SLOW.
    for (const char* name : {"OK", "FAIL", "BIG", "SLOW"}) {
        auto c = contract(QString::fromLatin1(name));
        c.iconUrl = server.url(QStringLiteral("/%1.png").arg(QString::fromLatin1(name).toLower()))
                        .toString();
        contracts.push_back(c);
    }
    list(contracts);
    const QColor highlight = argb(theme.chrome.highlight);

    SymbolIcon ok("OK", 24);
    EXPECT_TRUE(near(rendered(ok).pixelColor(21, 12), highlight)) << "the initial until it arrives";
    ASSERT_TRUE(waitFor([&] { return !images.loading(contracts[0].iconUrl.value()); }));
    EXPECT_TRUE(near(rendered(ok).pixelColor(21, 12), QColor(Qt::blue)));

    for (const char* name : {"FAIL", "BIG"}) {
        SymbolIcon icon(QString::fromLatin1(name), 24);
        // The returned image is not needed; drawing gives the icon occasion to ask for its
        // picture, and the wait below depends on that.
        rendered(icon);
        const QString url =
            server.url(QStringLiteral("/%1.png").arg(QString::fromLatin1(name).toLower()))
                .toString();
        ASSERT_TRUE(waitFor([&] { return images.failed(url); })) << name;
        EXPECT_TRUE(near(rendered(icon).pixelColor(21, 12), highlight)) << name;
    }
    SymbolIcon slow("SLOW", 24);
    rendered(slow);
    // The held request is the fourth, after OK, FAIL and BIG. Waiting until the server has it
    // makes sure the timeout strikes a request that is under way.
    ASSERT_TRUE(server.waitForRequests(4));
    clock.advance(IconImages::kTimeout);
    EXPECT_TRUE(images.failed(contracts[3].iconUrl.value()));
    EXPECT_TRUE(near(rendered(slow).pixelColor(21, 12), highlight));
    server.releaseHeld();

    // A failure is remembered until the catalog installs a new list.
    const int sent = images.requestsSent();
    rendered(slow);
    EXPECT_EQ(images.requestsSent(), sent);
    // The same contracts again: what matters is the new installation, after which exactly one more
    // request goes out.
    list(contracts);
    rendered(slow);
    EXPECT_EQ(images.requestsSent(), sent + 1);
    // Lets the request just sent run into its timeout if it is still open, so that it does not
    // outlast the test.
    clock.advance(IconImages::kTimeout);
}

TEST_F(SymbolIconTest, CellPlacesTheSymbolAfterTheGap) {
    QFont font;
    font.setPixelSize(12);
    SymbolCell cell("CLD", {.font = font, .color = Qt::white}, 20);
    const QSize hint = cell.sizeHint();
    // The text starts at 20 * 1.45 = 29, which leaves a gap of 9 after the 20-point icon. The loop
    // below checks columns 21 to 27 and skips one at each side, where soft edges may reach in.
    EXPECT_EQ(hint.width(), qCeil(20 * 1.45 + QFontMetricsF(font).horizontalAdvance("CLD")));
    cell.resize(hint.width(), 24);
    const QImage image = rendered(cell);
    // The gap between icon and text stays empty.
    for (int x = 21; x < 28; ++x) {
        for (int y = 0; y < 24; ++y) {
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
        }
    }
}

// Right to left the icon leads at the right edge and the symbol stands just left of it, as the
// screen shows the cell (a render into an image has no direction): never the icon at the far end
// from its symbol.
TEST_F(SymbolIconTest, RightToLeftTheIconLeadsAtTheRight) {
    QFont font;
    font.setPixelSize(12);
    SymbolCell cell("CLD", {.font = font, .color = Qt::white}, 20);
    cell.setLayoutDirection(Qt::RightToLeft);
    cell.setAutoFillBackground(true);
    const int textWidth = qCeil(QFontMetricsF(font).horizontalAdvance("CLD"));
    // The 60 spare points make a wrong layout visible: with the icon and the symbol at opposite
    // ends, they would open up between the two.
    cell.resize(cell.sizeHint().width() + 60, 24);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    const std::optional<pm::test::InkSpan> ink = pm::test::inkSpanOnScreen(cell, 0);
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->right, cell.width() - 2) << "the icon at the right edge";
    // The icon and gap take 29 points and the text stands left of them; the other 2 of the 31 are
    // tolerance.
    EXPECT_GE(ink->left, cell.width() - 31 - textWidth) << "the symbol beside it";
    EXPECT_LT(ink->widestGap, pm::test::kIconLabelGap);
}

}  // namespace
}  // namespace pm::app::terminal
