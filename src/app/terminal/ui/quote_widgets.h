#pragma once

// The small painted pieces of the quote card. Every text they show is drawn as plain text.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/terminal/ui/quote_presenter.h"
#include "app/terminal/ui/tables/account_figures.h"

namespace pm::app::terminal::quote_detail {

inline constexpr char16_t kUpGlyph = 0xE191;    // trending up
inline constexpr char16_t kDownGlyph = 0xE190;  // trending down
inline constexpr char16_t kLinkGlyph = 0xE0B9;  // external link

QFont uiFont(int pixels, QFont::Weight weight);

// One or more runs of text on one line, shrunk as a whole when the width is short.
class FitText : public ScaledFigureRow {
    Q_OBJECT

  public:
    explicit FitText(QWidget* parent = nullptr);
    void setText(const QString& text, const QFont& font, const QColor& colour);
    // Two runs back to back: a caption and a value.
    void setRuns(const QString& first, const QFont& firstFont, const QColor& firstColour,
                 const QString& second, const QFont& secondFont, const QColor& secondColour);
    QString text() const;
};

// One line of text cut with an ellipsis at the end.
class ElidedLine : public QWidget {
    Q_OBJECT

  public:
    explicit ElidedLine(QWidget* parent = nullptr);
    void setText(const QString& text);
    void setLook(const QFont& font, const QColor& colour);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor colour_;
};

// A stadium of a colour with a shrinking text inside.
class ChangePill : public QWidget {
    Q_OBJECT

  public:
    explicit ChangePill(QWidget* parent = nullptr);
    void set(const QString& text, const QFont& font, const QColor& textColour, const QColor& fill);
    QString text() const { return text_->text(); }
    QColor fill() const { return fill_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    FitText* text_;
    QColor fill_;
};

// A glyph of the icon font.
class GlyphLabel : public QWidget {
    Q_OBJECT

  public:
    GlyphLabel(int size, QWidget* parent = nullptr);
    void set(char16_t glyph, const QColor& colour);
    char16_t glyph() const { return glyph_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int size_;
    char16_t glyph_ = 0;
    QColor colour_;
};

// The data credit: plain soft text, or (with an address that may be opened) underlined text
// with a link icon that runs `onTap` when clicked.
class CreditLink : public QWidget {
    Q_OBJECT

  public:
    explicit CreditLink(QWidget* parent = nullptr);
    void set(const QString& text, bool link, int minHeight, const QColor& colour);
    const QString& text() const { return text_; }
    bool isLink() const { return link_; }
    std::function<void()> onTap;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString text_;
    bool link_ = false;
    int minHeight_ = 0;
    QColor colour_;
};

// A rival's chip: its symbol and its own change.
class RivalChip : public QAbstractButton {
    Q_OBJECT

  public:
    RivalChip(const QString& symbol, QWidget* parent = nullptr);
    void set(const RivalFigure& figure, const TerminalTheme& theme, int height);
    const QString& symbol() const { return symbol_; }
    const RivalFigure& figure() const { return figure_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    RivalFigure figure_;
    QColor symbolColour_;
    QColor figureColour_;
    QColor border_;
    int height_ = 26;
};

// The day range's track: a thin sunken bar with an 8-point marker at the position.
class RangeTrack : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMarker = 8;

    explicit RangeTrack(QWidget* parent = nullptr);
    void set(double position, const QColor& track, const QColor& marker);
    double position() const { return position_; }
    // The marker's left edge in the widget.
    double markerLeft() const;
    QSize sizeHint() const override { return {60, kMarker + 2}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double position_ = 0.5;
    QColor track_;
    QColor marker_;
};

// A bordered box on a half-transparent raised fill.
class Card : public QWidget {
    Q_OBJECT

  public:
    explicit Card(QWidget* parent = nullptr);
    void setColours(const QColor& fill, const QColor& border);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    QColor border_;
};

// A widget whose children wrap in lines (a FlowLayout).
class FlowBox : public QWidget {
    Q_OBJECT

  public:
    FlowBox(int horizontalGap, int verticalGap, QWidget* parent = nullptr);
};

}  // namespace pm::app::terminal::quote_detail
