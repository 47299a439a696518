#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <functional>

#include "app/push/phone_types.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/wrapped_text.h"

class QVariantAnimation;

namespace pm::app::phone {

// The glyph and label of a tab in the bar.
struct PhoneTabLook {
    char16_t icon = 0;
    QString label;
};
// The tab's icon code point and its label in the current language.
PhoneTabLook phoneTabLook(PhoneTab tab);

// One item of the bar: the tab's icon (22) over its 11-px label (one line, shrunk to fit), 2
// apart. Selected: accent icon (weight-600 glyph) and label (700) on the accent at 14 %, radius
// 32, faded in over 180 ms; else the soft text colour, weight 500. One accessible button.
class PhoneBarItem : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kIconSize = 22;
    static constexpr int kLabelPixelSize = 11;
    static constexpr int kGap = 2;
    static constexpr int kRadius = 32;
    static constexpr int kFadeMs = 180;
    // The narrowest a label at the smallest size may be set, in percent of its width.
    static constexpr int kLeastStretch = 80;

    PhoneBarItem(PhoneTab tab, QWidget* parent);

    PhoneTab tab() const { return tab_; }
    bool selected() const { return isChecked(); }
    void setSelected(bool selected);
    // How far the selected background has faded in (0 to 1).
    double selection() const { return selection_; }
    // The focus ring: drawn while the item has a focus the keyboard gave it.
    bool focusRing() const { return hasFocus() && keyboardFocus_; }
    // The label's font: 11 px (smaller when it must, to fit the item, then narrowed), weight 700
    // or 500.
    QFont labelFont() const;
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void nextCheckState() override {}

  private:
    void refont();

    PhoneTab tab_;
    QString glyph_;
    QFont label_;
    QFont icon_;
    // The label's width inside the item.
    int labelRoom() const;
    QStaticText glyphText_;
    QStaticText labelText_;
    // The label on two lines where it takes them, which end where the language lets them.
    terminal::WrappedText wrappedLabel_;
    bool wraps_ = false;
    QPointF glyphAt_;
    QPointF labelAt_;
    bool keyboardFocus_ = false;
    double selection_ = 0;
    QVariantAnimation* fade_ = nullptr;
};

// The bar's frosted panel: what lies behind it (the page strip of `backdrop`) at a quarter of the
// resolution, blurred (sigma 18 at full scale) and scaled up, under the raised chrome colour at
// 78 %, with a 1-px border and a shadow (black 25 %, 6 down, blur 18).
class PhoneGlass {
  public:
    static constexpr double kBlurSigma = 18;
    static constexpr double kFillOpacity = 0.78;
    static constexpr double kShadowOpacity = 0.25;
    static constexpr int kShadowOffset = 6;
    static constexpr double kShadowBlur = 18;

    // Paints the panel `panel` (in `target`'s coordinates) with `backdrop` behind it (none: the
    // fill alone). `dpr` is the target's device pixel ratio.
    void paint(QPainter& painter, const QWidget& target, const QRectF& panel, double radius,
               const QWidget* backdrop, const terminal::TerminalTheme& theme, double dpr);

  private:
    // The shadow, the panel's cut and the panel image for a size (kept until it changes).
    void prepare(QSize size, double radius, double dpr);
    void paintShadow(QPainter& painter, const QRectF& panel, double dpr) const;
    void paintPanel(QPainter& painter, const QRectF& panel, double dpr);

    QImage shadow_;
    QImage mask_;
    QImage panel_;
    QImage cap_;
    QSize shadowSize_;
    double shadowDpr_ = 0;
    QImage backdrop_;
};

// The floating bottom bar: five equal items in a row 64 high with 4 of padding, in a glass panel
// of radius 32, 12 from the sides and 10 above the bottom. It ignores the text size.
class PhoneBottomBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 64;
    static constexpr int kPadding = 4;
    static constexpr int kRadius = 32;
    static constexpr int kSide = 12;
    static constexpr int kBelow = 10;
    // Room above the panel for its shadow's spread.
    static constexpr int kAbove = 8;
    // The whole widget, and the bottom inset of the pages under it.
    static constexpr int kHeight = kAbove + kRowHeight + kBelow;

    PhoneBottomBar(PhoneTab tab, std::function<void(PhoneTab)> onTab, QWidget* parent);

    PhoneTab tab() const { return tab_; }
    void setTab(PhoneTab tab);
    // The widget whose pixels the glass blurs (the tab stack); none: no backdrop.
    void setBackdrop(QWidget* backdrop) { backdrop_ = backdrop; }
    PhoneBarItem* item(PhoneTab tab) const { return items_[static_cast<std::size_t>(tab)]; }
    // The panel's rectangle in the bar.
    QRect panelRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void placeItems();

    PhoneTab tab_;
    std::function<void(PhoneTab)> onTab_;
    std::array<PhoneBarItem*, kPhoneTabs.size()> items_{};
    QPointer<QWidget> backdrop_;
    PhoneGlass glass_;
};

// The round search button over the bar ("phone-search"): the accent with the search glyph (24)
// in the on-accent colour, the tooltip "Search markets".
class PhoneSearchButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kSize = 56;
    static constexpr int kIconSize = 24;
    static constexpr char16_t kGlyph = 57681;

    PhoneSearchButton(std::function<void()> onTap, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void refresh();
    bool keyboardFocus_ = false;
};

}  // namespace pm::app::phone
