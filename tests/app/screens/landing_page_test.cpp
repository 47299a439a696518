#include "app/screens/landing_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "entry_fixture.h"
#include "platform/animation_setting.h"

namespace pm::app::screens {
namespace {

using test::rectIn;

std::vector<QString> noSymbols() {
    return {};
}

class LandingPageTest : public ::testing::Test {
  protected:
    LandingPage* open(int width, int height, int childHeight = 120) {
        auto* child = new QWidget();
        child->setMinimumHeight(childHeight);
        auto* footer = new QLabel(QStringLiteral("footer"));
        return window.show(
            new LandingPage(
                child, footer,
                MarketRain::Options{
                    .random = nullptr, .symbols = noSymbols, .animations = &still, .theme = {}}),
            width, height);
    }

    platform::FakeAnimationSetting still{false};
    test::EntryWindow window;
};

TEST_F(LandingPageTest, ATallWindowCentresTheColumnAndTheChipSitsInTheCorner) {
    LandingPage* page = open(1200, 1000);
    const QRect column = rectIn(page->column(), page);
    EXPECT_EQ(column.width(), LandingPage::kColumnMaxWidth);
    EXPECT_NEAR(column.center().x(), 600, 1);
    // Centred vertically: as much room above as below.
    EXPECT_GT(column.top(), LandingPage::kEndPadding);
    EXPECT_NEAR(column.top(), 1000 - column.bottom() - 1, 2);
    EXPECT_EQ(page->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(rectIn(page->chip(), page),
              QRect(1200 - 12 - ThemeChip::kSize, 12, ThemeChip::kSize, ThemeChip::kSize));
    EXPECT_EQ(page->rain()->geometry(), page->rect());

    // Brand, 20, card, 12, footer, 28, credit.
    const QRect brand = rectIn(page->brand(), page);
    const QRect card = rectIn(page->card(), page);
    const QRect footer = rectIn(page->footer(), page);
    const QRect credit = rectIn(page->madeBy(), page);
    EXPECT_EQ(card.top() - brand.bottom() - 1, 20);
    EXPECT_EQ(footer.top() - card.bottom() - 1, 12);
    EXPECT_EQ(credit.top() - footer.bottom() - 1, 28);
    EXPECT_EQ(card.width(), column.width());
    EXPECT_GE(credit.height(), MadeBy::kMinHeight);
    EXPECT_NEAR(credit.center().x(), 600, 1);
    // The logo is at most 360 wide, the slogan 14 below it.
    EXPECT_DOUBLE_EQ(page->brand()->logo()->logoRect().width(), BrandHeader::kLogoMaxWidth);
    const QRect slogan = rectIn(page->brand()->slogan(), page);
    EXPECT_EQ(slogan.top() - rectIn(page->brand()->logo(), page).bottom() - 1, BrandHeader::kGap);
}

// The rain fills the page and shows through everything above it, away from the veil.
TEST_F(LandingPageTest, TheRainShowsAtTheEdgesOfThePage) {
    LandingPage* page = open(1200, 800);
    const QImage shot = page->window()->grab().toImage();
    const QRgb background = shot.pixel(shot.width() / 2, 2);
    int lit = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < 160; x += 2) {
            lit += shot.pixel(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 500) << "lit pixels in the left edge";
}

TEST_F(LandingPageTest, AShortWindowShowsTheColumnFromTheTopAndScrolls) {
    LandingPage* page = open(900, 300);
    const QRect column = rectIn(page->column(), page);
    EXPECT_EQ(column.top(), LandingPage::kEndPadding);
    EXPECT_GT(page->scrollArea()->verticalScrollBar()->maximum(), 0);
    page->scrollArea()->verticalScrollBar()->setValue(
        page->scrollArea()->verticalScrollBar()->maximum());
    pm::test::drainEvents();
    const QRect credit = rectIn(page->madeBy(), page);
    EXPECT_EQ(300 - credit.bottom() - 1, LandingPage::kEndPadding) << "the padding below too";
}

TEST_F(LandingPageTest, ANarrowWindowGivesTheColumnItsWidthAndShrinksTheLogo) {
    LandingPage* page = open(320, 900);
    const QRect column = rectIn(page->column(), page);
    EXPECT_NEAR(column.width(), 320 - 2 * LandingPage::kSidePadding, 1);
    EXPECT_NEAR(column.left(), LandingPage::kSidePadding, 1);
    const QRectF logo = page->brand()->logo()->logoRect();
    EXPECT_NEAR(logo.width(), column.width(), 1);
    EXPECT_NEAR(logo.height(), logo.width() * 16 / 52, 1);
    // Compact: the chip is the padded tap target.
    EXPECT_EQ(page->chip()->size(), QSize(ThemeChip::kCompactSize, ThemeChip::kCompactSize));
    EXPECT_EQ(rectIn(page->chip(), page).right(), 320 - 12 - 1);
}

TEST_F(LandingPageTest, TheLogoIsDrawnInTheOnSurfaceColour) {
    LandingPage* page = open(1200, 1000);
    const QImage image = page->grab().toImage();
    const QRect logo = rectIn(page->brand()->logo(), page);
    const QPointF centre = page->brand()->logo()->logoRect().center() + logo.topLeft();
    EXPECT_EQ(image.pixelColor(centre.toPoint()).rgb(), window.scheme().onSurface.rgb());
}

TEST_F(LandingPageTest, InkCardsAreOutlinedAndClassicOnesRaised) {
    LandingPage* page = open(1200, 1000);
    ASSERT_EQ(window.context->theme().style, terminal::ThemeStyle::ink);
    EXPECT_TRUE(page->card()->outlined());
    const QRect card = rectIn(page->card(), page);
    QImage image = page->grab().toImage();
    const terminal::TerminalTheme ink = window.context->theme();
    EXPECT_EQ(image.pixelColor(card.left(), card.center().y()), terminal::argb(ink.chrome.border));
    EXPECT_EQ(image.pixelColor(card.center()), terminal::argb(ink.panel()));

    window.context->setTheme(
        terminal::test::variantOf(ink, QStringLiteral("classic"), terminal::ThemeStyle::classic));
    pm::test::drainEvents();
    EXPECT_FALSE(page->card()->outlined());
    image = page->grab().toImage();
    EXPECT_EQ(image.pixelColor(card.left(), card.center().y()), terminal::argb(ink.panel()))
        << "no outline";
    EXPECT_NE(image.pixelColor(card.center().x(), card.bottom()), terminal::argb(ink.panel()))
        << "the shadow under the face";
}

TEST_F(LandingPageTest, TheChipSwitchesTheWholeAppBetweenDarkAndLight) {
    LandingPage* page = open(1200, 1000);
    ThemeChip* chip = page->findChild<ThemeChip*>(QStringLiteral("landing-theme"));
    ASSERT_EQ(chip, page->chip());
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Dark (tap for light)"));
    EXPECT_EQ(chip->text(), QString(QChar(ThemeChip::kDarkIcon)));
    QTest::mouseClick(chip, Qt::LeftButton);
    pm::test::drainEvents();
    EXPECT_EQ(window.world.appearance.mode(), shell::ThemeMode::light);
    EXPECT_EQ(window.context->brightness(), terminal::Brightness::light);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Light (tap for dark)"));
    EXPECT_EQ(chip->text(), QString(QChar(ThemeChip::kLightIcon)));
    // The page follows: the logo in the light scheme's colour.
    const QRect logo = rectIn(page->brand()->logo(), page);
    const QPointF centre = page->brand()->logo()->logoRect().center() + logo.topLeft();
    EXPECT_EQ(page->grab().toImage().pixelColor(centre.toPoint()).rgb(),
              window.scheme().onSurface.rgb());
    QTest::mouseClick(chip, Qt::LeftButton);
    pm::test::drainEvents();
    EXPECT_EQ(window.world.appearance.mode(), shell::ThemeMode::dark);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Dark (tap for light)"));
}

TEST_F(LandingPageTest, TheCreditOpensTheMakersSite) {
    LandingPage* page = open(1200, 1000);
    auto* credit = page->findChild<MadeBy*>(QStringLiteral("made-by"));
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->toolTip(), MadeBy::site().toString());
    EXPECT_EQ(credit->text(), QStringLiteral("Made by"));
    EXPECT_DOUBLE_EQ(credit->logoRect().height(), MadeBy::kLogoHeight);
    EXPECT_GE(credit->logoRect().left() - credit->textRect().right() - 1, MadeBy::kGap - 1);
    QTest::mouseClick(credit, Qt::LeftButton);
    ASSERT_EQ(window.launcher().opened.size(), 1);
    EXPECT_EQ(window.launcher().opened.front(), MadeBy::site());
}

}  // namespace
}  // namespace pm::app::screens
