#include "app/phone/market_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/sparkline_view.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

MarketRowView marketRowView(const MarketRowInput& input) {
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const auto& texts = i18n::t().phone.markets;
    const int decimals = input.contract.decimals;
    MarketRowView view;
    view.symbol = input.contract.symbol;
    view.name = input.contract.name;
    view.sparkline = input.rowWidth >= MarketRowView::kSparklineMinRowWidth;
    const QString none(QChar(u'\u2014'));
    if (input.last) {
        const double open = input.dayOpen.value_or(0);
        const double change = *input.last - open;
        const double percent = open != 0 ? change / open * 100 : 0;
        view.price = fmt.number(*input.last, decimals);
        view.change = fmt.signed_(change, decimals) + QStringLiteral(" (") +
                      fmt.percent(percent, {.decimals = 2, .signed_ = true}) + QStringLiteral(")");
        const int sign = i18n::Fmt::shownSign(change, decimals);
        view.tone = sign > 0 ? RowTone::up : sign < 0 ? RowTone::down : RowTone::soft;
    } else {
        view.price = none;
        view.change = none;
    }
    if (input.watchlistMode) {
        view.toggleIcon = 57778;
        view.toggleSize = 20;
        view.toggleTone = RowTone::soft;
        view.toggleTip = input.watched ? texts.unwatch() : texts.watch();
        view.toggleWatches = !input.watched;
    } else if (input.watched) {
        view.toggleIcon = 57452;
        view.toggleSize = 22;
        view.toggleTone = RowTone::up;
        view.toggleTip = texts.unwatch();
        view.toggleWatches = false;
    } else {
        view.toggleIcon = 57661;
        view.toggleSize = 22;
        view.toggleTone = RowTone::soft;
        view.toggleTip = texts.watch();
        view.toggleWatches = true;
    }
    return view;
}

MarketRowInput marketRowInput(const terminal::AccountFeed& feed, const market::SymbolInfo& contract,
                              bool watchlistMode, int rowWidth) {
    MarketRowInput input{.contract = contract,
                         .watched = feed.watchlist().isWatched(contract.symbol),
                         .watchlistMode = watchlistMode,
                         .rowWidth = rowWidth};
    const auto quote = feed.quotes().find(contract.symbol);
    if (quote != feed.quotes().end()) {
        input.last = quote->last;
        input.dayOpen = quote->dayOpen;
    }
    return input;
}

MarketRowGeometry marketRowGeometry(const QRect& row, bool sparkline,
                                    Qt::LayoutDirection direction) {
    MarketRowGeometry geometry;
    const int centre = row.center().y();
    const int left = row.left() + MarketRowView::kStartPadding;
    geometry.icon = QRect(left, centre - MarketRowView::kIconSize / 2, MarketRowView::kIconSize,
                          MarketRowView::kIconSize);
    geometry.toggle =
        QRect(row.right() + 1 - MarketRowView::kToggle, centre - MarketRowView::kToggle / 2,
              MarketRowView::kToggle, MarketRowView::kToggle);
    geometry.price = QRect(geometry.toggle.left() - MarketRowView::kPriceColumn, row.top(),
                           MarketRowView::kPriceColumn, row.height());
    int textRight = geometry.price.left() - 8;
    if (sparkline) {
        geometry.sparkline = QRect(textRight - MarketRowView::kSparklineWidth,
                                   centre - MarketRowView::kSparklineHeight / 2,
                                   MarketRowView::kSparklineWidth, MarketRowView::kSparklineHeight);
        textRight = geometry.sparkline->left() - 6;
    }
    const int textLeft = geometry.icon.right() + 1 + 10;
    geometry.text = QRect(textLeft, row.top(), std::max(0, textRight - textLeft), row.height());
    if (direction == Qt::RightToLeft) {
        const auto mirror = [&row](QRect& part) {
            part.moveLeft(row.left() + row.right() - part.right());
        };
        mirror(geometry.icon);
        mirror(geometry.text);
        mirror(geometry.price);
        mirror(geometry.toggle);
        if (geometry.sparkline) {
            mirror(*geometry.sparkline);
        }
    }
    return geometry;
}

namespace market_row {

QColor toneColour(RowTone tone, const terminal::TerminalTheme& theme) {
    switch (tone) {
        case RowTone::up:
            return terminal::argb(theme.chart->up);
        case RowTone::down:
            return terminal::argb(theme.chart->down);
        case RowTone::soft:
            break;
    }
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

// One line in its font, shrunk (never enlarged) to fit, aligned to `side` (the end).
void drawFitted(QPainter& painter, const QRect& box, QFont font, const QString& text,
                Qt::Alignment side) {
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > box.width() && natural > 0) {
        font.setPixelSize(
            std::max(1, static_cast<int>(std::floor(font.pixelSize() * box.width() / natural))));
    }
    painter.setFont(terminal::heldFont(font));
    painter.drawText(box, side | Qt::AlignVCenter, text);
}

}  // namespace market_row

void paintMarketRow(QPainter& painter, const QRect& row, const MarketRowView& view,
                    std::span<const double> closes, const terminal::TerminalTheme& theme,
                    const QFont& base, Qt::LayoutDirection direction) {
    const MarketRowGeometry geometry = marketRowGeometry(row, view.sparkline, direction);
    const bool rtl = direction == Qt::RightToLeft;
    // Names stand at the start, figures at the end: symbols and numbers are written left to
    // right, so the sides are set, not left to the texts' own direction.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const QColor strong = terminal::argb(theme.chart->textStrong.value_or(theme.chart->text));
    const QColor soft = market_row::toneColour(RowTone::soft, theme);
    const QColor tone = market_row::toneColour(view.tone, theme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    terminal::paintSymbolIcon(painter, geometry.icon.topLeft(), MarketRowView::kIconSize,
                              view.symbol, terminal::SymbolIconLook::of(theme));
    QFont symbolFont = base;
    symbolFont.setPixelSize(15);
    symbolFont.setWeight(QFont::Bold);
    symbolFont = terminal::heldFont(symbolFont);
    QFont nameFont = base;
    nameFont.setPixelSize(12);
    nameFont = terminal::heldFont(nameFont);
    const QFontMetrics symbolMetrics(symbolFont);
    const QFontMetrics nameMetrics(nameFont);
    const int textTop =
        geometry.text.center().y() - (symbolMetrics.height() + nameMetrics.height()) / 2;
    painter.setPen(strong);
    painter.setFont(symbolFont);
    painter.drawText(
        QRect(geometry.text.left(), textTop, geometry.text.width(), symbolMetrics.height()),
        start | Qt::AlignAbsolute | Qt::AlignVCenter,
        symbolMetrics.elidedText(view.symbol, Qt::ElideRight, geometry.text.width()));
    painter.setPen(soft);
    painter.setFont(nameFont);
    painter.drawText(QRect(geometry.text.left(), textTop + symbolMetrics.height(),
                           geometry.text.width(), nameMetrics.height()),
                     start | Qt::AlignAbsolute | Qt::AlignVCenter,
                     nameMetrics.elidedText(view.name, Qt::ElideRight, geometry.text.width()));
    if (geometry.sparkline) {
        // Always left to right, in the change's colour whichever way it went.
        const QSizeF size = geometry.sparkline->size();
        const terminal::SparklineLayout layout =
            terminal::layoutSparkline(closes, size, MarketRowView::kSparklineStroke);
        painter.save();
        painter.translate(geometry.sparkline->topLeft());
        terminal::paintSparkline(painter, layout, size, tone, MarketRowView::kSparklineStroke);
        painter.restore();
    }
    QFont priceFont(terminal::kNumberFontFamily);
    priceFont.setPixelSize(15);
    priceFont.setWeight(QFont::DemiBold);
    priceFont = terminal::heldFont(priceFont);
    QFont changeFont(terminal::kNumberFontFamily);
    changeFont.setPixelSize(12);
    changeFont.setWeight(QFont::DemiBold);
    changeFont = terminal::heldFont(changeFont);
    const int priceHeight = QFontMetrics(priceFont).height();
    const int changeHeight = QFontMetrics(changeFont).height();
    const int priceTop = geometry.price.center().y() - (priceHeight + changeHeight) / 2;
    painter.setPen(strong);
    market_row::drawFitted(
        painter, QRect(geometry.price.left(), priceTop, geometry.price.width(), priceHeight),
        priceFont, view.price, end | Qt::AlignAbsolute);
    painter.setPen(tone);
    market_row::drawFitted(
        painter,
        QRect(geometry.price.left(), priceTop + priceHeight, geometry.price.width(), changeHeight),
        changeFont, view.change, end | Qt::AlignAbsolute);
    painter.setPen(market_row::toneColour(view.toggleTone, theme));
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), view.toggleSize));
    painter.drawText(geometry.toggle, Qt::AlignCenter, QString(QChar(view.toggleIcon)));
    painter.restore();
}

// --- MarketRow ---

MarketRow::MarketRow(terminal::AccountFeed& feed, market::SymbolInfo contract, bool watchlistMode,
                     std::function<void()> onLongPress, QWidget* parent)
    : QWidget(parent),
      feed_(feed),
      contract_(std::move(contract)),
      watchlistMode_(watchlistMode),
      onLongPress_(std::move(onLongPress)) {
    setObjectName(QStringLiteral("market-row:") + contract_.symbol);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(MarketRowView::kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(contract_.symbol);
    if (onLongPress_) {
        longPress_ = new LongPress(*this, [this] {
            if (onLongPress_) {
                onLongPress_();
            }
        });
    }
    // A list may drop its rows while the feed is still telling its listeners.
    const QPointer<MarketRow> self(this);
    feedListener_ = feed_.addListener([self] {
        if (self) {
            self->update();
        }
    });
    terminal::WindowContext::keepFollowing(*this, [this] { update(); });
}

MarketRow::~MarketRow() = default;

MarketRowView MarketRow::view() const {
    return marketRowView(marketRowInput(feed_, contract_, watchlistMode_, width()));
}

QSize MarketRow::sizeHint() const {
    return {360, MarketRowView::kMinHeight};
}

void MarketRow::pressToggle() {
    if (view().toggleWatches) {
        feed_.watchlist().watch(contract_.symbol);
    } else {
        feed_.watchlist().unwatch(contract_.symbol);
    }
}

void MarketRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMarketRow(painter, rect(), view(), feed_.watchlist().sparkline(contract_.symbol),
                   terminal::WindowContext::themeOf(this), font(), layoutDirection());
}

void MarketRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    const MarketRowGeometry geometry =
        marketRowGeometry(rect(), view().sparkline, layoutDirection());
    if (geometry.toggle.contains(event->position().toPoint())) {
        pressToggle();
        return;
    }
    if (PhoneNav* nav = PhoneNav::find(this)) {
        nav->openChart(contract_.symbol);
    }
}

void MarketRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (PhoneNav* nav = PhoneNav::find(this)) {
            nav->openChart(contract_.symbol);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pm::app::phone
