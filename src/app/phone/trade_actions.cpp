#include "app/phone/trade_actions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/ticket/bot_lock_banner.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::phone {

namespace trade_actions {

constexpr int kStripPaddingX = 12;
constexpr int kStripPaddingTop = 8;
constexpr int kStripPaddingBottom = 8;
constexpr int kLineHeight = 20;

int decimalsOf(const std::optional<market::SymbolInfo>& contract) {
    return contract ? contract->decimals : 2;
}

QString priceText(std::optional<double> price, const std::optional<market::SymbolInfo>& contract) {
    if (!price || !std::isfinite(*price)) {
        return QStringLiteral("—");
    }
    return i18n::Fmt::current().number(*price, decimalsOf(contract));
}

}  // namespace trade_actions

// --- Presenter ---

std::vector<PositionSpan> positionLineSpans(const std::optional<broker::Position>& position,
                                            const std::optional<market::SymbolInfo>& contract,
                                            std::optional<double> pnl, const i18n::Fmt& fmt,
                                            const i18n::Translations& t) {
    if (!contract || !position || position->qty == 0) {
        return {};
    }
    const bool isLong = position->qty > 0;
    const auto& texts = t.phone;
    std::vector<PositionSpan> spans;
    spans.push_back({(isLong ? texts.position.longWord() : texts.position.shortWord()) + u' ',
                     isLong ? SpanTone::up : SpanTone::down, true});
    spans.push_back({fmt.number(std::abs(position->qty), 0), SpanTone::strong, true});
    spans.push_back({QStringLiteral("  ") + texts.trade.avg() + u' ', SpanTone::soft, false});
    spans.push_back({fmt.number(position->avgPrice, trade_actions::decimalsOf(contract)),
                     SpanTone::strong, true});
    spans.push_back({QStringLiteral("  ") + texts.trade.pnl() + u' ', SpanTone::soft, false});
    if (!pnl || !std::isfinite(*pnl)) {
        spans.push_back({QStringLiteral("—"), SpanTone::soft, false});
    } else {
        const int sign = i18n::Fmt::shownSign(*pnl, 2);
        const SpanTone tone = sign > 0 ? SpanTone::up : sign < 0 ? SpanTone::down : SpanTone::soft;
        spans.push_back({fmt.zld(*pnl, {.decimals = 2, .signed_ = true}), tone, true});
    }
    return spans;
}

QString plainText(const std::vector<PositionSpan>& spans) {
    QString text;
    for (const PositionSpan& span : spans) {
        text += span.text;
    }
    return text;
}

std::uint32_t toneColour(SpanTone tone, const terminal::TerminalTheme& theme) {
    const chart::ChartTheme& chart = *theme.chart;
    switch (tone) {
        case SpanTone::up:
            return chart.up;
        case SpanTone::down:
            return chart.down;
        case SpanTone::strong:
            return chart.textStrong.value_or(chart.text);
        case SpanTone::soft:
            return chart.textSoft.value_or(chart.text);
    }
    return chart.text;
}

// --- PositionLine ---

PositionLine::PositionLine(terminal::SymbolDesk& desk, QWidget* parent)
    : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("phone-position"));
    marketListener_ = desk_.market().addListener([this] { refresh(); });
    accountListener_ = desk_.account().addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    setHidden(true);
    refresh();
}

PositionLine::~PositionLine() = default;

void PositionLine::refresh() {
    const auto& contract = desk_.contract();
    std::optional<broker::Position> position;
    if (contract) {
        position = desk_.feed().positionFor(contract->symbol);
    }
    const std::optional<double> pnl =
        position ? desk_.unrealizedPnl(*position) : std::optional<double>();
    std::vector<PositionSpan> spans =
        positionLineSpans(position, contract, pnl, i18n::Fmt::current(), i18n::t());
    if (spans != spans_) {
        spans_ = std::move(spans);
        setAccessibleName(plainText(spans_));
        // Nothing to show takes no room, not even the strip's spacing.
        setHidden(spans_.empty());
        updateGeometry();
        update();
    }
}

QSize PositionLine::sizeHint() const {
    return spans_.empty() ? QSize(0, 0) : QSize(200, trade_actions::kLineHeight);
}

void PositionLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

void PositionLine::paintEvent(QPaintEvent*) {
    if (spans_.empty()) {
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect area = rect();
    QFont regular = theme.number({.size = kTextSize}).font;
    QFont bold = regular;
    bold.setWeight(QFont::Bold);
    // One line, cut with an ellipsis: spans are drawn until the room ends.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = rtl ? area.right() : area.left();
    int room = area.width();
    for (const PositionSpan& span : spans_) {
        if (room <= 0) {
            break;
        }
        const QFont& font = span.bold ? bold : regular;
        const QFontMetrics metrics(font);
        QString text = span.text;
        int advance = metrics.horizontalAdvance(text);
        if (advance > room) {
            text = metrics.elidedText(text, Qt::ElideRight, room);
            advance = metrics.horizontalAdvance(text);
        }
        painter.setFont(font);
        painter.setPen(terminal::argb(toneColour(span.tone, theme)));
        // The spaces around a span are room, not text: drawn, a right-to-left run would move
        // them to its other side or drop them.
        const QString trimmed = text.trimmed();
        const int before = metrics.horizontalAdvance(text.left(text.indexOf(trimmed)));
        const int width = metrics.horizontalAdvance(trimmed);
        const QRect box(rtl ? x - before - width : x + before, area.top(), width, area.height());
        // The box places the span; a bold run's glyphs may reach a point or two past it.
        painter.drawText(
            box, Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute | Qt::TextDontClip, trimmed);
        x += rtl ? -advance : advance;
        room -= advance;
    }
}

// --- SideButton ---

SideButton::SideButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    clickOnEnter(*this);
}

void SideButton::present(QString label, QString price, std::uint32_t fill, std::uint32_t textColour,
                         int radius) {
    if (label == label_ && price == price_ && fill == fill_ && textColour == text_ &&
        radius == radius_) {
        return;
    }
    label_ = std::move(label);
    price_ = std::move(price);
    fill_ = fill;
    text_ = textColour;
    radius_ = radius;
    setText(label_ + QStringLiteral("  ") + price_);
    setAccessibleName(text());
    update();
}

QSize SideButton::sizeHint() const {
    return {120, kMinHeight};
}

QSize SideButton::minimumSizeHint() const {
    return {0, kMinHeight};
}

QFont SideButton::fontFor(int width) const {
    QFont font = terminal::WindowContext::themeOf(this).number({.size = kTextSize}).font;
    QFont label = font;
    label.setWeight(QFont::ExtraBold);
    const int wanted = QFontMetrics(label).horizontalAdvance(label_ + QStringLiteral("  ")) +
                       QFontMetrics(font).horizontalAdvance(price_);
    if (wanted > width && wanted > 0) {
        // Scaled down to fit, never up.
        const double scale = static_cast<double>(width) / wanted;
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(kTextSize * scale))));
    }
    return font;
}

void SideButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = terminal::argb(fill_);
    if (isDown()) {
        fill = fill.darker(115);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    const QRect content = rect().adjusted(kPaddingX, 0, -kPaddingX, 0);
    QFont priceFont = fontFor(content.width());
    QFont labelFont = priceFont;
    labelFont.setWeight(QFont::ExtraBold);
    // Two spaces apart, as room between the texts: inside a right-to-left label they would
    // move to its other side.
    const int gap = QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("  "));
    const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(label_);
    const int priceWidth = QFontMetrics(priceFont).horizontalAdvance(price_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x =
        content.left() + std::max(0, (content.width() - labelWidth - gap - priceWidth) / 2);
    painter.setPen(terminal::argb(text_));
    // The label first in reading order: on the right in a right-to-left window.
    const QRect first(rtl ? x + priceWidth + gap : x, content.top(), labelWidth, content.height());
    const QRect second(rtl ? x : x + labelWidth + gap, content.top(), priceWidth, content.height());
    // The boxes place the texts; the extra-bold label's glyphs may reach past its box.
    painter.setFont(labelFont);
    painter.drawText(first, Qt::AlignCenter | Qt::TextDontClip, label_);
    painter.setFont(priceFont);
    painter.drawText(second, Qt::AlignCenter | Qt::TextDontClip, price_);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(terminal::argb(text_), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius_, radius_);
    }
}

// --- SideButtons ---

SideButtons::SideButtons(terminal::SymbolDesk& desk, QWidget* parent)
    : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("phone-side-buttons"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    row_ = new QWidget(this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    sell_ = new SideButton(row_);
    sell_->setObjectName(QStringLiteral("phone-sell"));
    buy_ = new SideButton(row_);
    buy_->setObjectName(QStringLiteral("phone-buy"));
    // The row follows the layout direction: Sell on the start side.
    row->addWidget(sell_, 1);
    row->addWidget(buy_, 1);
    stack_->addWidget(row_);
    connect(sell_, &QAbstractButton::clicked, this, [this] { open(broker::OrderSide::sell); });
    connect(buy_, &QAbstractButton::clicked, this, [this] { open(broker::OrderSide::buy); });
    marketListener_ = desk_.market().addListener([this] { refresh(); });
    marksListener_ = desk_.botMarks().addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

SideButtons::~SideButtons() = default;

void SideButtons::open(broker::OrderSide side) {
    PhoneNav* nav = PhoneNav::find(this);
    if (nav == nullptr) {
        core::logDebug(QStringLiteral("phone trade: no shell for the ticket"));
        return;
    }
    core::detach(nav->openTicket(side), QStringLiteral("phone trade: the ticket failed: "));
}

void SideButtons::refresh() {
    const std::optional<QString>& symbol = desk_.activeSymbol.value();
    const bool locked = symbol && desk_.botMarks().value().locks(symbol);
    if (locked && (!banner_ || bannerSymbol_ != symbol)) {
        delete banner_.data();
        banner_ = makeBotLockBanner(desk_, *symbol, this);
        bannerSymbol_ = symbol;
        stack_->addWidget(banner_);
    } else if (!locked && banner_) {
        delete banner_.data();
        bannerSymbol_.reset();
    }
    stack_->setCurrentWidget(banner_ ? banner_.data() : row_);

    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().phone.order;
    const auto& contract = desk_.contract();
    const int radius = static_cast<int>(theme.radii().md);
    sell_->present(texts.sell(), trade_actions::priceText(desk_.bid(), contract), theme.bid(),
                   theme.chart->chipText, radius);
    buy_->present(texts.buy(), trade_actions::priceText(desk_.ask(), contract), theme.ask(),
                  theme.chart->chipText, radius);
}

void SideButtons::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

// --- TradeActions ---

TradeActions::TradeActions(terminal::SymbolDesk& desk, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("phone-trade-actions"));
    column_ = new QVBoxLayout(this);
    column_->setSpacing(6);
    line_ = new PositionLine(desk, this);
    buttons_ = new SideButtons(desk, this);
    column_->addWidget(line_);
    column_->addWidget(buttons_);
    setBottomInset(0);
    terminal::WindowContext::keepFollowing(*this, [this] { update(); });
}

void TradeActions::setBottomInset(int inset) {
    bottomInset_ = std::max(0, inset);
    column_->setContentsMargins(trade_actions::kStripPaddingX, trade_actions::kStripPaddingTop,
                                trade_actions::kStripPaddingX,
                                trade_actions::kStripPaddingBottom + bottomInset_);
}

void TradeActions::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), terminal::argb(theme.panel()));
    painter.fillRect(QRect(0, 0, width(), 1), terminal::argb(theme.chrome.border));
}

// --- The bot's banner ---

QWidget* makeBotLockBanner(terminal::SymbolDesk& desk, const QString& symbol, QWidget* parent) {
    // The phone's is the touch size, with the taller pause button.
    return new strategy::BotLockBanner(desk, symbol, /*touch=*/true, parent);
}

}  // namespace pm::app::phone
