/*
 * Builds scrolling lists of cards and the rows inside a card. A list is refreshed in passes:
 * beginPass(), then in display order takeCard() or a new widget followed by placeCard(), with
 * addExtra() in between, and endPass() to drop what was not taken again. Cards with an unchanged
 * signature so survive a refresh as the same widgets. FitText paints its own text to fit the space
 * it gets, and the make functions put their widgets under a parent that then owns them.
 */
#include "app/phone/card_rows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/phone/portfolio_blocks.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::phone {

// The strong shade is optional in a theme; without one the plain text colour stands in, as it does
// for the soft shade below.
std::uint32_t cardStrong(const terminal::TerminalTheme& theme) {
    return theme.chart->textStrong.value_or(theme.chart->text);
}

std::uint32_t cardSoft(const terminal::TerminalTheme& theme) {
    return theme.chart->textSoft.value_or(theme.chart->text);
}

// --- CardList ---

namespace card_rows {

// The cast is unchecked, so this is only for widgets whose layout was made as a QVBoxLayout, as
// that of list_ is.
QVBoxLayout* columnOf(QWidget* widget) {
    return static_cast<QVBoxLayout*>(widget->layout());
}

}  // namespace card_rows

CardList::CardList(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
    setObjectName(name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(name + QStringLiteral("-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    auto* column = new QVBoxLayout(list_);
    column->setSpacing(0);
    column->setContentsMargins(portfolioListPadding(this));
    // The stretch stays last, because cards are inserted at placed_, ahead of it. It takes up the
    // spare height and holds a short list at the top.
    column->addStretch(1);
    // list_ was made without a parent; the scroll area takes ownership here. The layout has to be
    // in place before this call for the content to show.
    scroll->setWidget(list_);
    outer->addWidget(scroll);
    scroll_ = scroll;
    terminal::WindowContext::followLanguage(*this, [this] {
        // Kept cards hold the old language's texts: no signature matches them any more.
        for (auto& [signature, card] : cards_) {
            signature.clear();
        }
        retranslate();
    });
}

CardList::~CardList() = default;

// Looks only at cards_, so during a pass a card already placed again is not found until endPass().
QWidget* CardList::card(const QString& key) const {
    const auto it = cards_.find(key);
    return it == cards_.end() ? nullptr : it->second.data();
}

void CardList::drop(QWidget* widget) {
    if (widget != nullptr) {
        // Out of the layout and hidden at once, but deleted only from the event loop: the call may
        // come from a signal of the very widget that goes. Leaving the layout now also keeps the
        // insert positions right.
        card_rows::columnOf(list_)->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
}

void CardList::showNote(const QString& text) {
    scroll_->hide();
    for (auto& [signature, shown] : cards_) {
        drop(shown);
    }
    cards_.clear();
    for (const QPointer<QWidget>& extra : extras_) {
        drop(extra);
    }
    extras_.clear();
    // A note with the same text stays as it is, so repeated calls do not rebuild it.
    if (auto* note = qobject_cast<PortfolioNote*>(note_); note != nullptr && note->text() == text) {
        return;
    }
    if (note_ != nullptr) {
        note_->deleteLater();
    }
    note_ = new PortfolioNote(text, this);
    note_->setObjectName(name_ + QStringLiteral("-note"));
    layout()->addWidget(note_);
}

void CardList::beginPass() {
    if (note_ != nullptr) {
        note_->deleteLater();
        note_ = nullptr;
    }
    scroll_->show();
    card_rows::columnOf(list_)->setContentsMargins(portfolioListPadding(this));
    // Extras have no key to be found by, so they are made anew in each pass. Old cards stay in the
    // layout for now, behind the ones being placed.
    for (const QPointer<QWidget>& extra : extras_) {
        drop(extra);
    }
    extras_.clear();
    next_.clear();
    placed_ = 0;
}

void CardList::addExtra(QWidget* extra) {
    card_rows::columnOf(list_)->insertWidget(placed_++, extra);
    extras_.emplace_back(extra);
}

QWidget* CardList::takeCard(const QString& key, const QString& signature) {
    const auto it = cards_.find(key);
    // Null tells the caller to build a new card. One with an outdated signature stays in cards_,
    // where endPass() finds and drops it.
    if (it == cards_.end() || it->first != signature || !it->second) {
        return nullptr;
    }
    QWidget* kept = it->second;
    // From here neither map knows the card, so the caller has to hand it to placeCard() in the
    // same pass.
    cards_.erase(it);
    card_rows::columnOf(list_)->removeWidget(kept);
    return kept;
}

void CardList::placeCard(const QString& key, const QString& signature, QWidget* card) {
    // With A, B, C shown and C taken first, C goes in at 0 and the column reads C, A, B until A
    // and B are taken or dropped. A key may be placed only once a pass, as a second insert
    // replaces the entry of the first card.
    card_rows::columnOf(list_)->insertWidget(placed_++, card);
    next_.insert(key, {signature, card});
}

void CardList::endPass() {
    // What is still in cards_ was not taken in this pass. It must go before the assignment below,
    // which would lose the pointers.
    for (auto& [signature, gone] : cards_) {
        drop(gone);
    }
    cards_ = std::move(next_);
    next_.clear();
}

// --- FitText ---

FitText::FitText(QString text, Style style, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style) {
    setSizePolicy(QSizePolicy::Preferred,
                  style_.lines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // The text is painted and not held by a label, so assistive tools learn it only from this
    // name.
    setAccessibleName(text_);
    terminal::WindowContext::keepFollowing(*this, [this] { update(); }, {.language = false});
}

void FitText::setText(QString text, std::optional<std::uint32_t> colour) {
    if (text == text_ && colour == style_.colour) {
        return;
    }
    text_ = std::move(text);
    style_.colour = colour;
    setAccessibleName(text_);
    // sizeHint() is measured from the text, so the layout has to ask again; a repaint alone would
    // keep the old width.
    updateGeometry();
    update();
}

QFont FitText::textFont() const {
    QFont font = style_.figures ? QFont(terminal::kNumberFontFamily) : this->font();
    font.setPixelSize(style_.size);
    font.setWeight(style_.weight);
    return font;
}

QSize FitText::sizeHint() const {
    const QFontMetrics metrics(textFont());
    return {metrics.horizontalAdvance(text_), metrics.height() * (style_.lines > 1 ? 1 : 1)};
}

QSize FitText::minimumSizeHint() const {
    // Width 0 lets a layout squeeze the text as far as it likes; paintEvent() then shrinks or cuts
    // it to fit.
    return {0, QFontMetrics(textFont()).height()};
}

terminal::WrappedText& FitText::wrapped() const {
    // Text, font, direction and locale are handed over before each use, so setText() has no cached
    // wrapping to reset.
    wrapped_.set(text_, textFont(), text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight,
                 i18n::LocaleSettings::instance().currentLocale());
    return wrapped_;
}

int FitText::heightForWidth(int width) const {
    const QFontMetrics metrics(textFont());
    const int height = static_cast<int>(std::ceil(wrapped().sizeAt(std::max(1, width)).height));
    // Capped at the allowed lines: with two lines of 18 pixels, a text that wraps into three asks
    // for 36, not 54.
    return std::min(height, metrics.height() * style_.lines);
}

void FitText::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(terminal::argb(style_.colour.value_or(cardSoft(theme))));
    QFont font = textFont();
    // The sides from the widget's direction: a painter reads a text's own direction instead,
    // and figures and symbols are left-to-right text in any language.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring the sides a second time. In a right-to-left widget,
    // start is the true right and end the true left.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    const Qt::Alignment align = (style_.alignEnd ? end : start) | Qt::AlignVCenter;
    if (style_.lines > 1) {
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // Wrapped into its lines; the last shown line ends with an ellipsis when cut.
        const QTextLayout& layout = wrapped().laidOut(width(), Qt::AlignLeft);
        int y = 0;
        for (int line = 0; line < std::min(style_.lines, layout.lineCount()); ++line) {
            const QTextLine textLine = layout.lineAt(line);
            const bool last = line == style_.lines - 1;
            // The last allowed line takes all the remaining text, so that eliding sees there is
            // more. With two lines allowed and three needed, the second is drawn from its own
            // start through the end of the text and cut with an ellipsis. A text with fewer lines
            // than allowed never gets there.
            const QString part = text_.mid(textLine.textStart(), last ? -1 : textLine.textLength());
            const QString shown = last ? metrics.elidedText(part, Qt::ElideRight, width()) : part;
            painter.drawText(QRect(0, y, width(), metrics.height()), start, shown);
            y += metrics.height();
        }
        return;
    }
    const double natural = QFontMetricsF(font).horizontalAdvance(text_);
    if (natural > width() && natural > 0) {
        // Scales the font by the missing width: size 20 with 120 pixels of text in 90 gives 15.
        // Rounding down keeps it from running over, and the floor of 1 is there because Qt refuses
        // a pixel size of 0.
        font.setPixelSize(
            std::max(1, static_cast<int>(std::floor(style_.size * width() / natural))));
    }
    painter.setFont(font);
    painter.drawText(rect(), align, text_);
}

// --- rows ---

QWidget* makeCardHeader(const CardHeader& header, QWidget* parent) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(parent);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* left = new QWidget(row);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(2);
    QFont symbolFont = row->font();
    symbolFont.setPixelSize(15);
    symbolFont.setWeight(QFont::Bold);
    auto* cell = new terminal::SymbolCell(
        header.symbol, {.font = symbolFont, .color = terminal::argb(cardStrong(theme))}, 18, left);
    leftColumn->addWidget(cell, 0, Qt::AlignLeading);
    auto* sideLine = new QWidget(left);
    auto* sideRow = new QHBoxLayout(sideLine);
    sideRow->setContentsMargins(0, 0, 0, 0);
    sideRow->setSpacing(6);
    auto* side = new FitText(
        header.side, {.size = 13, .weight = QFont::Bold, .colour = header.sideColour}, sideLine);
    side->setObjectName(QStringLiteral("card-side"));
    sideRow->addWidget(side);
    // Each kind is dereferenced here, so a tag must not come with a null one.
    for (const auto& [kind, key] : header.tags) {
        auto* tag = new terminal::RowTag(*kind, sideLine);
        tag->setObjectName(key);
        sideRow->addWidget(tag);
    }
    sideRow->addStretch(1);
    leftColumn->addWidget(sideLine);
    layout->addWidget(left, 5);
    if (header.right != nullptr) {
        // The row takes the caller's widget over and deletes it along with itself. Without one,
        // the stretch below holds the same share, so the left side stays at 5 parts of 11.
        header.right->setParent(row);
        layout->addWidget(header.right, 6);
    } else {
        layout->addStretch(6);
    }
    return row;
}

// The gap is a margin of a wrapper, as the list column itself has no spacing. The child belongs to
// the returned box, so the box is the one to place or delete.
QWidget* spacedAbove(QWidget* child, int above, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, above, 0, 0);
    layout->setSpacing(0);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

QWidget* makeFigureRow(const std::vector<std::pair<QString, QString>>& figures, int above,
                       QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, above, 0, 0);
    layout->setSpacing(12);
    for (const auto& [label, value] : figures) {
        // Equal stretch gives equal columns where the figures' minimum widths allow: three figures
        // in 324 pixels get 100 each after two gaps of 12.
        layout->addWidget(new PortfolioFigure(label, value, std::nullopt, row), 1);
    }
    return row;
}

QWidget* makeButtonRow(const std::vector<PortfolioButton*>& buttons, int gap, int above,
                       QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, above, 0, 0);
    layout->setSpacing(gap);
    for (PortfolioButton* button : buttons) {
        button->setParent(row);
        // Ignored leaves the caption's width out of the sharing, so a long caption cannot widen
        // its button: two buttons in 310 pixels with a gap of 10 get 150 each.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(button, 1);
    }
    return row;
}

}  // namespace pm::app::phone
