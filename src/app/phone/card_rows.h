#pragma once

// The rows the phone's position, order and trade cards are made of. Widgets only; they make no
// calls and keep no state beyond what they show.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/wrapped_text.h"

namespace pm::app::terminal {
struct RowTagKind;
}

namespace pm::app::phone {

class PortfolioButton;

// A scrolling list of cards kept by key between passes (a card whose signature is unchanged
// stays, so its state and focus do), or a centred note in the list's place. A pass: beginPass,
// then take or make each card in order and place it, then endPass drops the rest.
class CardList : public QWidget {
    Q_OBJECT

  public:
    explicit CardList(const QString& name, QWidget* parent);
    ~CardList() override;

    QWidget* card(const QString& key) const;
    int cardCount() const { return static_cast<int>(cards_.size()); }

  protected:
    // The texts of the language now shown: every card is made again on the next pass, which
    // this starts.
    virtual void retranslate() {}
    // The note alone; every card and extra goes.
    void showNote(const QString& text);
    // The list again (the note goes), with the portfolio padding; the extras of the last pass go.
    void beginPass();
    QWidget* listWidget() const { return list_; }
    // Rows above the cards (headers, warnings), rebuilt every pass.
    void addExtra(QWidget* extra);
    // The kept card of the key when its signature is unchanged, else null.
    QWidget* takeCard(const QString& key, const QString& signature);
    void placeCard(const QString& key, const QString& signature, QWidget* card);
    void endPass();

  private:
    void drop(QWidget* widget);

    QString name_;
    QWidget* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* note_ = nullptr;
    int placed_ = 0;
    QHash<QString, std::pair<QString, QPointer<QWidget>>> cards_;
    QHash<QString, std::pair<QString, QPointer<QWidget>>> next_;
    std::vector<QPointer<QWidget>> extras_;
};

// One line of text in a size and weight, aligned to the start or the end, in its colour (else
// the soft text colour), shrunk (never enlarged) to fit its width. Tabular figures for numbers.
class FitText : public QWidget {
    Q_OBJECT

  public:
    struct Style {
        int size = 12;
        QFont::Weight weight = QFont::Normal;
        std::optional<std::uint32_t> colour;
        bool alignEnd = false;
        bool figures = false;  // the number font
        int lines = 1;         // above 1: wrapped, then cut with an ellipsis
    };

    FitText(QString text, Style style, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    std::optional<std::uint32_t> colour() const { return style_.colour; }
    void setText(QString text, std::optional<std::uint32_t> colour);
    QFont textFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return style_.lines > 1; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    // The text in its lines, which end where the language shown lets a line end.
    mutable terminal::WrappedText wrapped_;
    // Sets the wrapped text to the text, its font and direction.
    terminal::WrappedText& wrapped() const;
    Style style_;
};

// The colours of the shown theme the cards use.
std::uint32_t cardStrong(const terminal::TerminalTheme& theme);
std::uint32_t cardSoft(const terminal::TerminalTheme& theme);

// A card's header: left (5 parts) the symbol cell (18 icon, 15 bold), the side text (13 bold,
// in its colour) and the badges with their keys; right (6 parts) the given column.
struct CardHeader {
    QString symbol;
    QString side;
    std::uint32_t sideColour = 0;
    std::vector<std::pair<const terminal::RowTagKind*, QString>> tags;  // kind and key
    QWidget* right = nullptr;
};
QWidget* makeCardHeader(const CardHeader& header, QWidget* parent);

// A row of labelled figures sharing the width equally, `above` pixels below the row before.
QWidget* makeFigureRow(const std::vector<std::pair<QString, QString>>& figures, int above,
                       QWidget* parent);

// Buttons of equal width, `gap` apart, `above` below the row before.
QWidget* makeButtonRow(const std::vector<PortfolioButton*>& buttons, int gap, int above,
                       QWidget* parent);

// A widget with `above` pixels of space over it.
QWidget* spacedAbove(QWidget* child, int above, QWidget* parent);

}  // namespace pm::app::phone
