/*
 * Shows rivalries as a grid of cards that redraw when the catalog or the feed notifies. A catalog
 * notice runs refresh, which picks between a message and the cards, follows the feed and calls
 * refreshCards; a feed notice runs refreshCards alone. refreshCards turns quotes into row texts
 * and reuses cards by rivalry id, then placeCards gives them their geometry by hand, since the
 * grid has no layout. cards_ and order_ are shared by these steps and must name the same ids,
 * because placeCards looks up a card for each id in order_ and uses it unchecked.
 */
#include "app/screens/rivals/rivals_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/screen_frame.h"
#include "app/shell/floor_host.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::screens {

namespace rivals_screen {

// One line of text in the box: cut with an ellipsis, or scaled down to fit.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, QFont font,
              const QColor& colour, Qt::Alignment align, bool shrink) {
    // The font must carry a pixel size, as those from screenFont do, because the shrinking below
    // reads it back.
    const double wide = QFontMetricsF(font).horizontalAdvance(text);
    QString shown = text;
    if (wide > box.width() && wide > 0) {
        if (shrink) {
            // A 13 pixel text 120 wide in a box of 96 becomes 13 * 96 / 120 = 10.4, cut to 10. The
            // floor of 1 is there because Qt refuses a pixel size of 0.
            font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * box.width() / wide)));
        } else {
            shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
        }
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, static_cast<int>(align) | Qt::TextSingleLine, shown);
}

}  // namespace rivals_screen

namespace rivals {

RivalRow::RivalRow(std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void RivalRow::set(const RivalRowTexts& texts, bool compact) {
    // The row's height depends on the compact flag alone, so new prices need a repaint but no new
    // geometry.
    const bool resized = compact != compact_;
    texts_ = texts;
    compact_ = compact;
    setAccessibleName(texts_.symbol);
    if (resized) {
        updateGeometry();
    }
    update();
}

QSize RivalRow::sizeHint() const {
    // paintEvent uses 18 above the middle and 17 below it, 35 in all, so both heights hold the two
    // lines of text.
    return {240, compact_ ? 52 : 44};
}

void RivalRow::paintEvent(QPaintEvent*) {
    using rivals_screen::drawLine;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Flips a box within the row for right-to-left. In a row 240 wide, an icon box from 12 to 36
    // moves to 204 to 228, again 12 from its edge.
    const auto mirrored = [&](QRectF box) {
        if (rtl) {
            box.moveLeft(width() - box.right());
        }
        return box;
    };
    const double icon = compact_ ? 28 : 24;
    const QRectF iconBox = mirrored(QRectF(12, (height() - icon) / 2, icon, icon));
    terminal::paintSymbolIcon(painter, iconBox.topLeft(), icon, texts_.symbol,
                              terminal::SymbolIconLook::of(theme));
    const double priceLeft = width() - 12 - 96;
    const double textLeft = 12 + icon + 10;
    // The names get what the icon and the price column leave. With a width of 240 and an icon of
    // 24 that is 132 - 8 - 46 = 78; in a very narrow row it stops at 0 instead of going negative.
    const QRectF texts =
        mirrored(QRectF(textLeft, 0, std::max(0.0, priceLeft - 8 - textLeft), height()));
    const double mid = height() / 2.0;
    const Qt::Alignment start = Qt::AlignLeading;
    // The symbol stands on the middle line and the second line hangs from it: in a row 44 high
    // they cover 4 to 22 and 22 to 39.
    drawLine(painter, QRectF(texts.left(), mid - 18, texts.width(), 18), texts_.symbol,
             screenFont(font(), 13, QFont::Bold), terminal::argb(theme.textPrimary()),
             start | Qt::AlignBottom, false);
    const QRectF under(texts.left(), mid, texts.width(), 17);
    if (texts_.leading) {
        const QColor up = terminal::argb(theme.chart->up);
        // A small rising triangle, then the words.
        const double x = rtl ? under.right() - 10 : under.left();
        QPainterPath mark;
        mark.moveTo(x + 5, under.top() + 3);
        mark.lineTo(x + 10, under.top() + 12);
        mark.lineTo(x, under.top() + 12);
        mark.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(up);
        painter.drawPath(mark);
        // The words give up 14 on the triangle's side, 10 for the mark and 4 as a gap. drawLine
        // sets its own pen, so the NoPen used for the triangle does not carry over to them.
        drawLine(painter, under.adjusted(rtl ? 0 : 14, 0, rtl ? -14 : 0, 0),
                 i18n::t().rivalsPage.leading(), screenFont(font(), 12, QFont::DemiBold), up,
                 start | Qt::AlignTop, false);
    } else if (!texts_.name.isEmpty()) {
        drawLine(painter, under, texts_.name, screenFont(font(), 12),
                 terminal::argb(theme.textMuted()), start | Qt::AlignTop, false);
    }
    const QRectF prices = mirrored(QRectF(priceLeft, 0, 96, height()));
    const Qt::Alignment end = Qt::AlignTrailing;
    // Prices and changes are scaled down rather than cut, since a number with an ellipsis would
    // lose digits.
    drawLine(painter, QRectF(prices.left(), mid - 18, 96, 18), texts_.price,
             screenFont(font(), 13, QFont::DemiBold, true), terminal::argb(theme.textPrimary()),
             end | Qt::AlignBottom, true);
    drawLine(painter, QRectF(prices.left(), mid, 96, 17), texts_.change,
             screenFont(font(), 12, QFont::DemiBold, true), texts_.changeColour, end | Qt::AlignTop,
             true);
}

void RivalRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the row and released elsewhere does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onTap_) {
        onTap_(texts_.symbol);
    }
}

RivalCard::RivalCard(std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), name_(terminal::plainLabel(this)) {
    name_->setObjectName(QStringLiteral("rivalry-name"));
}

void RivalCard::set(const api::RivalryWire& rivalry, const std::vector<RivalRowTexts>& rows,
                    bool compact) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    setObjectName(QStringLiteral("rivalry:") + rivalry.id);
    name_->setText(rivalry.name);
    terminal::setLabelLook(name_, screenFont(font(), 15, QFont::DemiBold),
                           terminal::argb(theme.textPrimary()));
    // Rows are reused by position, not by symbol, so the loop further down rewrites the object
    // name and texts of each one.
    while (rows_.size() > rows.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < rows.size()) {
        rows_.push_back(new RivalRow(onTap_, this));
        // A child added to a parent that is already visible stays hidden until it is shown.
        rows_.back()->show();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows_[i]->setObjectName(QStringLiteral("rival:%1:%2").arg(rivalry.id, rows[i].symbol));
        rows_[i]->set(rows[i], compact);
    }
    // Needed here as well as in resizeEvent: the rows may have changed in number or height while
    // the card keeps its size.
    place();
}

// Adds up the same distances as place() and must change with it. A name 20 high with two rows of
// 44 gives 12 + 20 + 4 + 88 + 4 = 128.
int RivalCard::heightFor() const {
    int y = 12 + name_->sizeHint().height() + 4;
    for (const RivalRow* row : rows_) {
        y += row->sizeHint().height();
    }
    return y + 4;
}

void RivalCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void RivalCard::place() {
    const int nameHigh = name_->sizeHint().height();
    name_->setGeometry(12, 12, std::max(0, width() - 24), nameHigh);
    int y = 12 + nameHigh + 4;
    for (RivalRow* row : rows_) {
        const int high = row->sizeHint().height();
        // Rows span the whole card because each one keeps its own inset of 12 when it paints.
        row->setGeometry(0, y, width(), high);
        y += high;
    }
}

void RivalCard::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    painter.setBrush(terminal::argb(theme.panel()));
    const double large = theme.radii().lg;
    // The half pixel inset centres the 1 wide border on whole pixels, so it stays sharp and inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), large, large);
}

}  // namespace rivals

RivalsScreen::RivalsScreen(RivalsScreenOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("rivals-screen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(this);
    outer->addWidget(column_, 1);
    auto* layout = new QVBoxLayout(column_);
    layout->setSpacing(0);
    title_ = terminal::plainLabel(column_);
    title_->setObjectName(QStringLiteral("rivals-screen-title"));
    caption_ = terminal::plainLabel(column_);
    caption_->setObjectName(QStringLiteral("rivals-caption"));
    caption_->setWordWrap(true);
    message_ = terminal::plainLabel(column_);
    message_->setObjectName(QStringLiteral("rivals-message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(16, 16, 16, 16);
    scroll_ = new QScrollArea(column_);
    scroll_->setObjectName(QStringLiteral("rivals-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The grid's size is set by placeCards; a resizable scroll area would override it.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    grid_ = new QWidget(scroll_);
    scroll_->setWidget(grid_);
    // The order of these items matters: refresh reaches the space below the caption as item 3,
    // counting the title, the first space and the caption before it.
    layout->addWidget(title_);
    layout->addSpacing(2);
    layout->addWidget(caption_);
    layout->addSpacing(12);
    // The message and the scroll area share the same room, and refresh shows one of them at a
    // time.
    layout->addWidget(message_, 1);
    layout->addWidget(scroll_, 1);

    // Registered before want(), so that no notice following the request is missed, and after the
    // widgets exist, since refresh uses them.
    catalogListener_ = catalog().addListener([this] { refresh(); });
    catalog().want();
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

RivalsScreen::~RivalsScreen() = default;

terminal::ContractCatalog& RivalsScreen::catalog() const {
    return options_.catalog != nullptr ? *options_.catalog : terminal::ContractCatalog::instance();
}

terminal::AccountFeed* RivalsScreen::feed() const {
    if (options_.feed != nullptr) {
        return options_.feed;
    }
    // Looked up at each call, as the screen may be built before it is placed under a floor host.
    // Without a host there is no feed, and the rows show dashes.
    shell::FloorHostState* host = shell::FloorHost::find(this);
    return host != nullptr ? &host->feed() : nullptr;
}

void RivalsScreen::tap(const QString& symbol) {
    // With neither a callback nor a floor host above, the tap does nothing.
    if (options_.onSymbol) {
        options_.onSymbol(symbol);
    } else if (shell::FloorHostState* host = shell::FloorHost::find(this)) {
        host->selectSymbol(symbol);
    }
}

void RivalsScreen::followFeed() {
    terminal::AccountFeed* now = feed();
    // followed_ is a QPointer, so a feed that was destroyed reads as null here. A new feed is then
    // followed even if it happens to lie at the old one's address.
    if (now != nullptr && now == followed_.data()) {
        return;
    }
    followed_ = now;
    // The old feed's handle goes before a new one is taken, which also covers the case where no
    // feed is left.
    feedListener_ = {};
    if (now != nullptr) {
        // Quotes change nothing in the title, caption or margins, so the full refresh is not
        // needed.
        feedListener_ = now->addListener([this] { refreshCards(); });
    }
}

void RivalsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();  // the floor host above may be found only now
}

void RivalsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto* context = terminal::WindowContext::find(this);
    const bool compact = context != nullptr ? context->isCompact()
                                            : width() < terminal::WindowContext::kCompactWidth;
    // compact_ still holds the last drawn state; refresh updates it. Crossing the limit changes
    // captions, margins and row heights, while any other resize only moves the cards.
    if (compact != compact_) {
        refresh();
    } else {
        placeCards();
    }
}

void RivalsScreen::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().rivalsPage;
    const auto* context = terminal::WindowContext::find(this);
    compact_ = context != nullptr ? context->isCompact()
                                  : width() < terminal::WindowContext::kCompactWidth;
    auto* layout = static_cast<QVBoxLayout*>(column_->layout());
    layout->setContentsMargins(columnMargins(width(), kMaxWidth, compact_, {12, 12, 12, 0}));
    title_->setVisible(!compact_);
    title_->setText(texts.title());
    QFont display = screenFont(font(), 28, QFont::Medium);
    display.setFamily(terminal::displayFontOf(theme.style));
    terminal::setLabelLook(title_, display, terminal::argb(theme.textPrimary()));
    caption_->setText(compact_ ? texts.captionPhone() : texts.captionDesktop());
    terminal::setLabelLook(caption_, screenFont(font(), 12), terminal::argb(theme.textMuted()));
    // Qt does not notice a spacer's new size by itself; the invalidate that follows makes the
    // layout take it up.
    layout->itemAt(3)->spacerItem()->changeSize(0, compact_ ? 8 : 12);
    layout->invalidate();

    QString message;
    // A catalog that has not loaded is either failed or still loading; one that loaded with no
    // rivalries gets its own text.
    if (!catalog().loaded()) {
        message = catalog().failed() ? texts.loadFailed() : texts.loading();
    } else if (catalog().rivalries().empty()) {
        message = texts.none();
    }
    message_->setVisible(!message.isEmpty());
    scroll_->setVisible(message.isEmpty());
    if (!message.isEmpty()) {
        message_->setText(message);
        terminal::setLabelLook(message_, screenFont(font(), 12), terminal::argb(theme.textMuted()));
        qDeleteAll(cards_);
        cards_.clear();
        order_.clear();
        // Without cards the feed's notices have nothing to update. Clearing followed_ too is what
        // makes followFeed subscribe again once there are rivalries.
        feedListener_ = {};
        followed_ = nullptr;
        return;
    }
    // Must come first, because refreshCards reads its quotes from followed_.
    followFeed();
    refreshCards();
}

void RivalsScreen::refreshCards() {
    if (!catalog().loaded() || catalog().rivalries().empty()) {
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const terminal::AccountFeed* source = followed_.data();
    QHash<QString, const market::SymbolInfo*> infos;
    // Gives the reference below something lasting to bind to when there is no feed.
    static const QHash<QString, terminal::WatchQuote> kNoQuotes;
    const QHash<QString, terminal::WatchQuote>& quotes =
        source != nullptr ? source->quotes() : kNoQuotes;
    if (source != nullptr) {
        for (const market::SymbolInfo& info : source->contracts()) {
            // The map holds pointers rather than copies, so it stays local to this call. A symbol
            // that is not in it yields null, which rivalRowTexts accepts.
            infos.insert(info.symbol, &info);
        }
    }
    QHash<QString, rivals::RivalCard*> kept;
    order_.clear();
    for (const api::RivalryWire& rivalry : catalog().rivalries()) {
        QStringList symbols;
        for (const QString& symbol : rivalry.symbols) {
            symbols << symbol;
        }
        const std::optional<QString> leader = terminal::leaderOf(symbols, quotes);
        std::vector<rivals::RivalRowTexts> rows;
        for (const QString& symbol : rivalry.symbols) {
            const auto quote = quotes.constFind(symbol);
            rows.push_back(rivals::rivalRowTexts(symbol, infos.value(symbol),
                                                 quote != quotes.cend() ? &*quote : nullptr,
                                                 leader == symbol, theme, fmt));
        }
        // take() removes the card from cards_, so what remains there after the loop belongs to
        // rivalries that are gone and is deleted below.
        rivals::RivalCard* card = cards_.take(rivalry.id);
        if (card == nullptr) {
            card = new rivals::RivalCard([this](const QString& symbol) { tap(symbol); }, grid_);
        }
        card->set(rivalry, rows, compact_);
        kept.insert(rivalry.id, card);
        order_.push_back(rivalry.id);
    }
    qDeleteAll(cards_);
    cards_ = std::move(kept);
    // The new map has to be in place by now, since order_ already lists the new ids.
    placeCards();
}

// Walks order_ because a QHash keeps no order. A viewport of 1000 gives 3 columns of (1000 - 24) /
// 3 = 325.33; the cards start at 0, 337 and 675 and are 325 wide, so the last ends at 1000.
void RivalsScreen::placeCards() {
    const int width = scroll_->viewport()->width();
    columns_ = rivals::rivalsColumns(width);
    const double cardWidth = rivals::rivalsCardWidth(width, columns_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    for (std::size_t start = 0; start < order_.size(); start += columns_) {
        int rowHigh = 0;
        for (std::size_t i = start; i < std::min(order_.size(), start + columns_); ++i) {
            // The tallest card decides where the next row starts; shorter ones keep their own
            // height.
            rowHigh = std::max(rowHigh, cards_.value(order_[i])->heightFor());
        }
        for (std::size_t i = start; i < std::min(order_.size(), start + columns_); ++i) {
            rivals::RivalCard* card = cards_.value(order_[i]);
            const auto place = static_cast<int>(i - start);
            int x = static_cast<int>(std::lround(place * (cardWidth + rivals::kCardGap)));
            if (rtl) {
                // Counts from the right edge: in the example of 1000, the first card starts at
                // 1000 - 0 - 325 = 675.
                x = width - x - static_cast<int>(cardWidth);
            }
            card->setGeometry(x, y, static_cast<int>(cardWidth), card->heightFor());
            card->show();
        }
        y += rowHigh + rivals::kCardGap;
    }
    // y ends one gap too far, so the gap comes off again; the floor of 0 covers an empty list. One
    // row of 128 gives 128 + 12 plus the inset.
    grid_->resize(width, std::max(0, y - rivals::kCardGap) + 12 + bottomInset_);
}

void RivalsScreen::setBottomInset(int inset) {
    // A negative inset counts as none.
    bottomInset_ = std::max(0, inset);
    placeCards();
}

}  // namespace pm::app::screens
