#include "app/terminal/ui/ticket/ticket_top.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/i18n/fmt.h"
#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/view_colors.h"
#include "app/terminal/ui/wrapped_text.h"

namespace pm::app::terminal::ui {

namespace {

bool touchOf(const trading::TicketModel& ticket) {
    return ticket.fit() != trading::TicketFit::docked;
}

int boxHeight(const trading::TicketModel& ticket) {
    return touchOf(ticket) ? 44 : 34;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color) {
        return;
    }
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// The at-touch label as its button holds it: on one line at 11 points, else on two lines broken
// where its language lets a line end nearest the middle (a label of one word stays on one line),
// down to the smallest size; a label still too wide widens the button (`room` is the room its
// design width gives the label), never set smaller.
struct FittedLabel {
    QString text;
    int pixelSize = 11;
    int room = 0;
};

FittedLabel fitAtTouch(const QString& text, const QFont& base, int room) {
    const auto widest = [&](const QString& lines, int size) {
        QFont font = base;
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        double widest = 0;
        for (const QString& line : lines.split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        return widest;
    };
    if (widest(text, 11) <= room) {
        return {.text = text, .room = room};
    }
    const qsizetype middle = text.size() / 2;
    std::optional<qsizetype> best;
    for (const qsizetype at :
         i18n::lineBreaks(text, i18n::LocaleSettings::instance().currentLocale())) {
        if (!best || std::abs(at - middle) < std::abs(*best - middle)) {
            best = at;
        }
    }
    const QString lines =
        best ? text.left(*best).trimmed() + QLatin1Char('\n') + text.mid(*best).trimmed() : text;
    const int least = static_cast<int>(kSmallestTextPixels);
    for (int size = 11; size >= least; --size) {
        if (widest(lines, size) <= room) {
            return {.text = lines, .pixelSize = size, .room = room};
        }
    }
    return {.text = lines,
            .pixelSize = least,
            .room = static_cast<int>(std::ceil(widest(lines, least)))};
}

}  // namespace

// --- Header ------------------------------------------------------------------------------------

TicketHeader::TicketHeader(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent), ticket_(ticket) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icon_ = new SymbolIcon(QString(), 20, this);
    icon_->setObjectName(QStringLiteral("ticket-icon"));
    row->addWidget(icon_);
    symbol_ = new QLabel(this);
    symbol_->setObjectName(QStringLiteral("ticket-symbol"));
    symbol_->setTextFormat(Qt::PlainText);
    QFont large = symbol_->font();
    large.setPixelSize(18);
    large.setWeight(QFont::Bold);
    symbol_->setFont(large);
    row->addWidget(symbol_);
    badge_ = new ElidedLabel(this);
    badge_->setObjectName(QStringLiteral("ticket-name"));
    badge_->setTextFormat(Qt::PlainText);
    badge_->setContentsMargins(6, 1, 6, 1);
    keepAtStart(*badge_);  // the contract's name, often in Latin letters
    badge_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont small = badge_->font();
    small.setPixelSize(11);
    badge_->setFont(small);
    row->addWidget(badge_, 1);
    row->addStretch(0);
    // The contract's name follows the catalog: after a change of language its names in the
    // new language arrive later than the change.
    liveListener_ = ticket_.liveSource().addListener([this] {
        if (!ticket_.disposed() && ticketHeaderOf(ticket_) != shown_) {
            refresh();
        }
    });
}

void TicketHeader::refresh() {
    const TicketHeaderView view = ticketHeaderOf(ticket_);
    shown_ = view;
    symbol_->setText(view.symbol);
    icon_->setVisible(ticket_.info().has_value());
    icon_->setSymbol(view.symbol);
    symbol_->setToolTip(i18n::t().ticket.activeSymbol());
    badge_->setVisible(view.badge.has_value());
    badge_->setFullText(view.badge.value_or(QString()));
    badge_->setToolTip(view.badge.value_or(QString()));
    const ViewColors colors = ViewColors::of(this);
    restyle(badge_, QStringLiteral("QLabel#ticket-name { border: 1px solid %1; "
                                   "border-radius: 4px; padding: 0 6px; color: %2; }")
                        .arg(colors.border.name(), colors.secondary.name()));
}

// --- Quote row ---------------------------------------------------------------------------------

TicketQuoteRow::TicketQuoteRow(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent), ticket_(ticket) {
    // Prices read left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    setMinimumHeight(54);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    sell_ = new QuoteHalf(this);
    sell_->setObjectName(QStringLiteral("ticket-sell"));
    buy_ = new QuoteHalf(this);
    buy_->setObjectName(QStringLiteral("ticket-buy"));
    auto* middle = new QWidget(this);
    middle->setFixedWidth(52);
    auto* column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    spread_ = new QLabel(middle);
    spread_->setObjectName(QStringLiteral("ticket-spread"));
    qty_ = new QLabel(middle);
    qty_->setObjectName(QStringLiteral("ticket-quote-qty"));
    for (QLabel* label : {spread_, qty_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        QFont small = label->font();
        small.setPixelSize(11);
        label->setFont(small);
        column->addWidget(label);
    }
    row->addWidget(sell_, 1);
    row->addWidget(middle);
    row->addWidget(buy_, 1);

    connect(sell_, &QAbstractButton::clicked, this, [this] {
        if (ticket_.hasPrice()) {
            ticket_.setSide(broker::OrderSide::sell, trading::PriceSource::bid, ticket_.bid());
        }
    });
    connect(buy_, &QAbstractButton::clicked, this, [this] {
        if (ticket_.hasPrice()) {
            ticket_.setSide(broker::OrderSide::buy, trading::PriceSource::ask, ticket_.ask());
        }
    });
    liveListener_ = ticket_.liveSource().addListener([this] { refresh(); });
}

TicketQuoteRow::~TicketQuoteRow() = default;

void TicketQuoteRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (refreshesOn(event)) {
        refresh();
    }
}

void TicketQuoteRow::refresh() {
    if (ticket_.disposed()) {
        return;
    }
    view_ = quoteRowOf(ticket_, i18n::Fmt::current());
    const ViewColors colors = ViewColors::of(this);
    if (!shown_.changed({view_, colors, &i18n::t()})) {
        return;
    }
    const auto& texts = i18n::t().ticket;
    sell_->display({.caption = texts.sell(),
                    .value = view_.sell,
                    .color = colors.sell,
                    .chipText = colors.chipText,
                    .selected = view_.sellSelected,
                    .tooltip = texts.sellAtBid(),
                    .tappable = view_.tappable});
    buy_->display({.caption = texts.buy(),
                   .value = view_.buy,
                   .color = colors.buy,
                   .chipText = colors.chipText,
                   .selected = !view_.sellSelected,
                   .tooltip = texts.buyAtAsk(),
                   .tappable = view_.tappable});
    spread_->setText(view_.spread);
    setTip(spread_, texts.spread());
    qty_->setText(view_.qty);
    setTip(qty_, texts.qtyOnTicket());
    for (QLabel* label : {spread_, qty_}) {
        setTextColor(label, colors.secondary);
    }
}

// --- Kind row ----------------------------------------------------------------------------------

namespace {

// Room between a kind tab's label and the next tab's.
constexpr int kKindInset = 3;

}  // namespace

KindTab::KindTab(int height, QWidget* parent) : QAbstractButton(parent), height_(height) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

void KindTab::setChosen(bool chosen) {
    if (chosen_ != chosen) {
        chosen_ = chosen;
        update();
    }
}

void KindTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ViewColors colors = ViewColors::of(this);
    // Whole inside its tab, apart from its neighbours': a little smaller where it must, never
    // below the smallest size, and on two lines where even that is too wide.
    const QRect box = rect().adjusted(kKindInset, 0, -kKindInset, -2);
    QFont label = font();
    label.setWeight(QFont::Bold);  // the chosen one's: choosing a tab does not resize its label
    int size = QFontInfo(label).pixelSize();
    label.setPixelSize(size);
    while (size > kSmallestTextPixels &&
           QFontMetrics(label).horizontalAdvance(text()) > box.width()) {
        label.setPixelSize(--size);
    }
    label.setWeight(chosen_ ? QFont::Bold : QFont::Normal);
    painter.setFont(label);
    painter.setPen(chosen_ ? colors.text : colors.textSoft);
    drawWrappedText(painter, box, Qt::AlignCenter, text());
    QColor line = chosen_ ? colors.accent : colors.border;
    if (!chosen_) {
        line.setAlphaF(0.6f);
    }
    painter.fillRect(QRect(0, height() - 2, width(), 2), line);
}

TicketKindRow::TicketKindRow(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent), ticket_(ticket) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    static constexpr const char* kKeys[] = {"ticket-kind-market", "ticket-kind-limit",
                                            "ticket-kind-stop"};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new KindTab(touchOf(ticket) ? 44 : 30, this);
        tab->setObjectName(QString::fromLatin1(kKeys[i]));
        const auto kind = static_cast<trading::TicketOrderKind>(i);
        connect(tab, &QAbstractButton::clicked, this, [this, kind] { ticket_.setOrderType(kind); });
        row->addWidget(tab, 1);
        tabs_[static_cast<std::size_t>(i)] = tab;
    }
}

void TicketKindRow::refresh() {
    for (int i = 0; i < 3; ++i) {
        const auto kind = static_cast<trading::TicketOrderKind>(i);
        KindTab* tab = tabs_[static_cast<std::size_t>(i)];
        tab->setText(trading::ticketKindLabel(kind));
        tab->setToolTip(trading::ticketKindOrderLabel(kind));
        tab->setAccessibleName(trading::ticketKindLabel(kind));
        tab->setChosen(ticket_.kind() == kind);
    }
}

// --- Price block -------------------------------------------------------------------------------

TicketPriceBlock::TicketPriceBlock(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent), ticket_(ticket) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    column->addWidget(caption_);

    auto* line = new QWidget(this);
    line->setLayoutDirection(Qt::LeftToRight);  // prices read left to right in every language
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const int height = boxHeight(ticket);
    price_ = new QStackedWidget(line);
    price_->setFixedHeight(height);
    field_ = new TicketField(price_);
    field_->setObjectName(QStringLiteral("ticket-price"));
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QFont bold = field_->font();
    bold.setWeight(QFont::Bold);
    field_->setFont(bold);
    field_->onEdited = [this](const QString& text) { ticket_.typePrice(text); };
    marketBox_ = new QLabel(price_);
    marketBox_->setObjectName(QStringLiteral("ticket-market-price"));
    marketBox_->setTextFormat(Qt::PlainText);
    marketBox_->setFont(bold);
    marketBox_->setContentsMargins(8, 0, 8, 0);
    price_->addWidget(field_);
    price_->addWidget(marketBox_);
    row->addWidget(price_, 1);

    resync_ = new QToolButton(line);
    resync_->setObjectName(QStringLiteral("ticket-resync"));
    resync_->setText(QStringLiteral("\u27F3"));
    resync_->setFixedSize(height, height);
    connect(resync_, &QToolButton::clicked, this, [this] { ticket_.syncPriceToMarket(); });
    row->addWidget(resync_);

    atTouch_ = new QPushButton(line);
    atTouch_->setObjectName(QStringLiteral("ticket-at-touch"));
    atTouch_->setFixedSize(touchOf(ticket) ? 56 : 46, height);
    connect(atTouch_, &QPushButton::clicked, this, [this] { ticket_.setAtTouch(); });
    row->addWidget(atTouch_);

    source_ = new QLabel(line);
    source_->setObjectName(QStringLiteral("ticket-source"));
    source_->setTextFormat(Qt::PlainText);
    source_->setAlignment(Qt::AlignCenter);
    source_->setMinimumWidth(46);
    source_->setFixedHeight(touchOf(ticket) ? 44 : height);
    row->addWidget(source_);
    column->addWidget(line);

    liveListener_ = ticket_.liveSource().addListener([this] { refresh(); });
}

TicketPriceBlock::~TicketPriceBlock() = default;

void TicketPriceBlock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (refreshesOn(event)) {
        refresh();
    }
}

void TicketPriceBlock::refresh() {
    if (ticket_.disposed()) {
        return;
    }
    view_ = priceBlockOf(ticket_);
    const ViewColors colors = ViewColors::of(this);
    if (!shown_.changed({view_, ticket_.priceText(), colors, &i18n::t()})) {
        return;
    }
    const auto& texts = i18n::t().ticket;
    caption_->setText(texts.price());
    price_->setCurrentWidget(view_.market ? static_cast<QWidget*>(marketBox_) : field_);
    marketBox_->setText(view_.marketText);
    marketBox_->setToolTip(view_.priceTooltip);
    field_->setToolTip(view_.priceTooltip);
    field_->setAccessibleName(view_.priceTooltip);
    field_->setShownText(ticket_.priceText());
    restyle(marketBox_, QStringLiteral("QLabel#ticket-market-price { border: 1px solid %1; "
                                       "border-radius: 4px; background: %2; }")
                            .arg(colors.border.name(), colors.sunken.name()));

    resync_->setEnabled(view_.resyncEnabled);
    resync_->setToolTip(texts.resync());
    resync_->setAccessibleName(texts.resync());

    atTouch_->setVisible(view_.atTouchShown);
    // The button is only 46 points wide: the window's button padding would cut its label, a
    // longer word than "At bid" goes on two lines, and a label longer still widens the button.
    const int width = touchOf(ticket_) ? 56 : 46;
    constexpr int kLabelPadding = 2 * 2 + 2;
    const FittedLabel atTouchLabel =
        fitAtTouch(view_.atTouchText, atTouch_->font(), width - kLabelPadding);
    atTouch_->setFixedWidth(std::max(width, atTouchLabel.room + kLabelPadding));
    atTouch_->setText(atTouchLabel.text);
    atTouch_->setToolTip(view_.atTouchTooltip);
    atTouch_->setAccessibleName(view_.atTouchText);
    const QString atTouchSheet =
        QStringLiteral(
            "QPushButton#ticket-at-touch { padding: 0 2px; font-size: %1px; "
            "border-radius: 4px; %2 }")
            .arg(atTouchLabel.pixelSize);
    restyle(atTouch_, atTouchSheet.arg(view_.atTouchOn
                                           ? QStringLiteral("background-color: %1; color: %2; "
                                                            "border: none;")
                                                 .arg(colors.accent.name(), colors.onAccent.name())
                                           : QString()));

    source_->setVisible(view_.sourceShown);
    source_->setText(view_.sourceText);
    source_->setToolTip(texts.priceSource());
    // Its padding keeps a longer word (Finnish "Myynti") off the border it would touch.
    restyle(source_, QStringLiteral("QLabel#ticket-source { border: 1px solid %1; "
                                    "border-radius: 4px; padding: 0 6px; color: %2; }")
                         .arg(colors.border.name(), colors.secondary.name()));
}

}  // namespace pm::app::terminal::ui
