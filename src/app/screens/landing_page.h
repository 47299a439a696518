#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QSvgRenderer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include "app/screens/market_rain.h"
#include "app/terminal/ui/app_style.h"

class QLabel;
class QScrollArea;

namespace pm::app::terminal {
class WindowContext;
}

namespace pm::app::screens {

// The colour scheme of the theme the widget's window shows now.
terminal::AppStyle entrySchemeOf(const QWidget* widget);
// The brand art of the program's assets ("brand/<name>.svg"); empty when it is missing.
QByteArray brandArt(const QString& name);
// Draws the vector image into `box`, keeping its aspect, every painted pixel in `colour`.
void paintTintedSvg(QPainter& painter, QSvgRenderer& renderer, const QRectF& box,
                    const QColor& colour);

// A vector logo in the scheme's on-surface colour, as wide as it is given (at most `maxWidth`)
// and as high as its aspect asks.
class BrandLogo : public QWidget {
    Q_OBJECT

  public:
    BrandLogo(const QByteArray& svg, double maxWidth, QWidget* parent = nullptr);

    // Width over height of the drawing.
    double aspect() const { return aspect_; }
    // Where the drawing goes inside the widget.
    QRectF logoRect() const;
    void setColour(const QColor& colour);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSvgRenderer renderer_;
    double aspect_;
    double maxWidth_;
    QColor colour_;
};

// The product's logo over the slogan, 14 apart.
class BrandHeader : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kLogoMaxWidth = 360;
    static constexpr int kGap = 14;

    explicit BrandHeader(QWidget* parent = nullptr);

    BrandLogo* logo() const { return logo_; }
    QLabel* slogan() const { return slogan_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    BrandLogo* logo_ = nullptr;
    QLabel* slogan_ = nullptr;
    QPointer<terminal::WindowContext> context_;
};

// The light/dark switch ("landing-theme"): shows the mode it is in and sets the other.
class ThemeChip : public QToolButton {
    Q_OBJECT

  public:
    static constexpr int kIconSize = 20;
    static constexpr int kDarkIcon = 57630;
    static constexpr int kLightIcon = 57720;
    // The default icon button and the padded tap target of compact windows.
    static constexpr int kSize = 40;
    static constexpr int kCompactSize = 48;

    explicit ThemeChip(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void toggle();

    QPointer<terminal::WindowContext> context_;
};

// "Made by" and the maker's logo ("made-by"), opening the maker's site in the browser.
class MadeBy : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMinHeight = 44;
    static constexpr int kPadding = 8;
    static constexpr int kGap = 8;
    static constexpr int kLogoHeight = 18;

    // The maker's web site.
    static const QUrl& site();

    explicit MadeBy(QWidget* parent = nullptr);

    // Where the text and the logo go.
    QRect textRect() const;
    QRectF logoRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QFont textFont() const;
    double logoWidth() const;

    QSvgRenderer renderer_;
    double aspect_;
    QPointer<terminal::WindowContext> context_;
};

// The card of the entry screens: padded 16, flat and outlined under an ink-style theme, raised
// (elevation 2) with the default card corners otherwise.
class LandingCard : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPadding = 16;
    static constexpr double kClassicRadius = 12;

    explicit LandingCard(QWidget* content, QWidget* parent = nullptr);

    bool outlined() const { return outlined_; }
    // The card's face inside the room kept for its shadow.
    QRectF face() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    bool outlined_ = true;
    QPointer<terminal::WindowContext> context_;
};

// The frame of the sign-in and name-claim screens: the market rain over the whole page, the
// theme chip 12 from the top and trailing edges, and a scrolling column (padding 24 at the
// sides, 64 above and below, at most 400 wide, centred) of the brand header, 20, the card with
// `child`, 12, `footer`, 28 and the maker's credit.
class LandingPage : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSidePadding = 24;
    static constexpr int kEndPadding = 64;
    static constexpr int kColumnMaxWidth = 400;
    static constexpr int kChipInset = 12;

    LandingPage(QWidget* child, QWidget* footer, QWidget* parent = nullptr);
    LandingPage(QWidget* child, QWidget* footer, MarketRain::Options rain,
                QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    QWidget* footer() const { return footer_; }
    MarketRain* rain() const { return rain_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* column() const { return column_; }
    BrandHeader* brand() const { return brand_; }
    LandingCard* card() const { return card_; }
    ThemeChip* chip() const { return chip_; }
    MadeBy* madeBy() const { return madeBy_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();

    QWidget* child_;
    QWidget* footer_;
    MarketRain* rain_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    BrandHeader* brand_ = nullptr;
    LandingCard* card_ = nullptr;
    ThemeChip* chip_ = nullptr;
    MadeBy* madeBy_ = nullptr;
    QPointer<terminal::WindowContext> context_;
};

}  // namespace pm::app::screens
