#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/terminal/terminal_theme.h"

class QVBoxLayout;
class QVariantAnimation;

namespace pm::app::phone {

class LongPress;

// The colour of a signed amount as it shows with its decimals (2 for money): up above 0, down
// below 0, the soft text colour for an amount that shows as zero and a value that is not a
// number.
std::uint32_t portfolioTone(const terminal::TerminalTheme& theme, double value, int decimals = 2);

// The padding of every portfolio list: 12 at the sides, 4 on top, and the page's bottom inset
// (the bar and the screen's own) plus 16 below.
QMargins portfolioListPadding(int bottomInset);
// As above, with the bottom inset of the phone tab page around `widget` (0 outside one).
QMargins portfolioListPadding(const QWidget* widget);

// A card: the chrome background with a 1-px border and the theme's large radius, 12 inside and
// 8 below, its children stacked and stretched to its width. With a tap action the whole card
// is one button (click, touch, Enter or Space) with a pressed ink; without one it takes no taps.
class PortfolioCard : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPadding = 12;
    static constexpr int kBelow = 8;

    explicit PortfolioCard(std::function<void()> onTap = {}, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return column_; }
    void addWidget(QWidget* child);
    bool tappable() const { return static_cast<bool>(onTap_); }
    // The card's surface inside the widget (the space below excluded).
    QRect surface() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void()> onTap_;
    QVBoxLayout* column_ = nullptr;
    bool pressed_ = false;
};

// A labelled figure: the label (10, semi-bold, faint, one line with an ellipsis), 2 below the
// value (13, semi-bold, tabular figures, in its colour or the strong text colour, one line,
// shrunk to fit and never enlarged).
class PortfolioFigure : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kLabelSize = 10;
    static constexpr int kValueSize = 13;
    static constexpr int kGap = 2;

    PortfolioFigure(QString label, QString value, std::optional<std::uint32_t> colour = {},
                    QWidget* parent = nullptr);

    void setValue(QString value, std::optional<std::uint32_t> colour = {});
    void setLabel(QString label);
    const QString& label() const { return label_; }
    const QString& value() const { return value_; }
    // The value's font at a width: 13 px, or smaller when the value would not fit.
    QFont valueFont(int width) const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont() const;

    QString label_;
    QString value_;
    std::optional<std::uint32_t> colour_;
};

// An outlined action button, at least 44 high, 4 of padding at the sides, the theme's medium
// radius. Enabled exactly when it has a tap action (the long press only then). Foreground: its
// colour, else the strong text colour; border: that colour when enabled and coloured, else the
// chrome border; tinted: the foreground at 14 % behind. Busy: a 14-px spinner and 6 of space
// before the label. The content shrinks to fit.
class PortfolioButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMinHeight = 44;
    static constexpr int kPaddingX = 4;
    static constexpr int kSpinner = 14;
    static constexpr int kSpinnerGap = 6;
    static constexpr double kTint = 0.14;

    struct Options {
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        std::optional<std::uint32_t> colour;
        bool tinted = false;
        bool busy = false;
    };

    PortfolioButton(QString label, Options options, QWidget* parent = nullptr);

    bool busy() const { return options_.busy; }
    void setBusy(bool busy);
    // The colours as drawn now.
    std::uint32_t foreground() const;
    std::uint32_t border() const;
    std::optional<std::uint32_t> background() const;
    LongPress* longPress() const { return longPress_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Options options_;
    LongPress* longPress_ = nullptr;
    QVariantAnimation* spin_ = nullptr;
    double angle_ = 0;
};

// A centred note in 13-px soft text with 24 of space around.
class PortfolioNote : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSpace = 24;
    static constexpr int kTextSize = 13;

    explicit PortfolioNote(QString text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont textFont() const;
    QString text_;
};

}  // namespace pm::app::phone
