/*
 * Turns one account state and the bot's marks into the phone's list of order cards. A pure
 * function sorts the orders into listed, managed, cancellable and surplus groups, and the widget
 * keeps that result as shared state from which its header, warnings, cards and cancel-all dialog
 * are built. An account notification or a language change runs a rebuild, which replaces the
 * shared state first and then places header, warnings and cards in one pass. A card whose
 * signature still matches can be reused, so whatever a card displays has to be reflected in its
 * signature. Taps start detached tasks, and the list itself changes when the feed next reports.
 */
#include "app/phone/order_cards.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/card_rows.h"
#include "app/phone/leg_moves.h"
#include "app/phone/order_sheets.h"
#include "app/phone/order_texts.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/price_grid.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/bot_marks.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/tables/orders_rows.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"
#include "broker/exit_legs.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace order_cards {

QString countText(double value) {
    return i18n::Fmt::current().number(value, 0);
}

// One surplus-exit warning: an orange box (filled at 12 %) with the alert triangle and the text.
class ExitWarning : public QWidget {
  public:
    static constexpr int kInside = 10;
    // This strip below the box is part of the widget's height but is left unpainted, which keeps
    // stacked warnings apart.
    static constexpr int kBelow = 8;
    static constexpr int kIcon = 16;
    static constexpr int kGap = 8;

    ExitWarning(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setObjectName(QStringLiteral("orders-warning"));
        // The text is painted by hand, not held in a label, so the accessible name is what a
        // screen reader gets.
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    const QString& text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int height = static_cast<int>(std::ceil(
            terminal::wrappedTextSize(textFont(), std::max(1, textWidth(width)), text_).height()));
        return std::max(kIcon, height) + 2 * kInside + kBelow;
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel offset centres the one-pixel outline on whole pixels and keeps it inside
        // the widget. For a widget of 240 by 58 the box runs from 0.5 to 239.5 across and from 0.5
        // to 49.5 down.
        const QRectF box = QRectF(0.5, 0.5, width() - 1, height() - kBelow - 1);
        QColor fill = terminal::argb(kExitWarningColour);
        fill.setAlphaF(0.12);
        painter.setBrush(fill);
        painter.setPen(QPen(terminal::argb(kExitWarningColour), 1));
        const double radius = theme.radii().sm;
        painter.drawRoundedRect(box, radius, radius);
        // The icon at the start side, the text beside it: mirrored right to left.
        const Qt::LayoutDirection direction = layoutDirection();
        painter.setLayoutDirection(direction);
        // visualRect flips the rectangle inside the widget when the layout runs right to left: at
        // width 240 the icon moves from x 10 to x 214.
        const QRect icon =
            QStyle::visualRect(direction, rect(), QRect(kInside, kInside, kIcon, kIcon));
        // The height of 10000 just means "no limit here"; heightForWidth is what reserves the room
        // the text really takes.
        const QRect text = QStyle::visualRect(
            direction, rect(), QRect(kInside + kIcon + kGap, kInside, textWidth(width()), 10000));
        painter.setPen(terminal::argb(kExitWarningColour));
        painter.setFont(platform::iconFont(QStringLiteral("Lucide"), kIcon));
        painter.drawText(icon, Qt::AlignCenter, QString(QChar(57747)));
        painter.setPen(terminal::argb(cardStrong(theme)));
        painter.setFont(textFont());
        // The side is already resolved from the direction, so AlignAbsolute goes with it below: Qt
        // would otherwise swap left and right a second time in a right-to-left layout.
        const Qt::Alignment start = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        terminal::drawWrappedText(painter, text, Qt::AlignAbsolute | start | Qt::AlignTop, text_);
    }

  private:
    // Measuring and painting both take their width from here and their font from textFont. If the
    // two differed, the text could wrap to more lines than heightForWidth left room for.
    static int textWidth(int width) { return width - 2 * kInside - kIcon - kGap; }
    QFont textFont() const {
        QFont font = this->font();
        font.setPixelSize(12);
        return font;
    }
    QString text_;
};

// What an order card shows, so an unchanged card is kept through a frame.
QString signatureOf(const broker::WorkingOrder& order,
                    const std::optional<broker::Position>& position, bool excess, bool locked,
                    bool botPlaced, const PriceGrid& grid) {
    // Quantities and prices are written with 17 significant digits, enough to tell two different
    // doubles apart, so even a tiny price change yields a new signature.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(static_cast<int>(order.side))
        .arg(static_cast<int>(order.type))
        .arg(order.qty, 0, 'g', 17)
        .arg(order.price, 0, 'g', 17)
        .arg(order.bracket)
        .arg(position ? position->qty : 0.0, 0, 'g', 17)
        .arg(QStringLiteral("%1%2%3").arg(excess).arg(locked).arg(botPlaced))
        .arg(grid.decimals)
        .arg(i18n::Fmt::current().number(1.5, 1));
}

}  // namespace order_cards

// Each listed order is tested for being managed first, because that outranks the rest. A list with
// one plain order, one unmanaged leg and one managed order gives one cancellable order, legsStay
// set and one managed id. Surplus exits are then worked out per position, from all orders of the
// state and not just the listed ones.
OrdersView ordersView(const broker::AccountState& state, const strategy::BotMarks& marks) {
    OrdersView view;
    view.listed = phoneOrders(state);
    for (const broker::WorkingOrder& order : view.listed) {
        const bool managed = terminal::orderManaged(order, marks);
        if (managed) {
            view.managed.insert(order.id);
        }
        if (order.bracket && !managed) {
            view.legsStay = true;
        }
        if (!order.bracket && !managed) {
            view.cancellable.push_back(order);
        }
    }
    for (const broker::Position& position : state.positions) {
        if (position.qty == 0) {
            continue;
        }
        const broker::PositionExits exits = broker::exitsOf(position, state.orders);
        const double held = broker::heldQuantity(position);
        // Stops and targets are measured against the held quantity separately, since either side
        // alone may cover the whole position: with 2 held, stops for 2 and targets for 2 raise no
        // warning.
        if (exits.stopQty > held + broker::kExitQtyTolerance) {
            view.warnings.push_back(terminal::excessExitsMessage(exits.stopCount, exits.stopQty,
                                                                 true, position.symbol, held));
        }
        if (exits.targetQty > held + broker::kExitQtyTolerance) {
            view.warnings.push_back(terminal::excessExitsMessage(exits.targetCount, exits.targetQty,
                                                                 false, position.symbol, held));
        }
        // These ids come straight from exitsOf and do not depend on the two totals tests above;
        // they decide which cards carry the surplus line.
        for (const auto* surplus : {&exits.excessStops, &exits.excessTargets}) {
            for (const broker::WorkingOrder& order : *surplus) {
                view.excess.insert(order.id);
            }
        }
    }
    return view;
}

// Counts the cancellable orders per symbol, then adds a paragraph for what stays behind. Orders
// for A, B and A give a line for A with 2, then a line for B with 1.
CancelAllTexts cancelAllTexts(const OrdersView& view) {
    const auto& texts = i18n::t();
    const int n = static_cast<int>(view.cancellable.size());
    CancelAllTexts result;
    result.title = texts.phone.orders.cancelAllTitle({.count = order_cards::countText(n), .n = n});
    QStringList symbols;
    // A QHash has no dependable order, so the separate symbol list keeps the order of first
    // appearance.
    QHash<QString, int> counts;
    for (const broker::WorkingOrder& order : view.cancellable) {
        if (!counts.contains(order.symbol)) {
            symbols.push_back(order.symbol);
        }
        counts[order.symbol] += 1;
    }
    QStringList lines;
    for (const QString& symbol : symbols) {
        lines.push_back(texts.phone.orders.countBySymbol(
            {.count = order_cards::countText(counts.value(symbol)), .symbol = symbol}));
    }
    if (view.legsStay) {
        // An empty entry becomes a blank line once joined, setting the note apart from the counts.
        lines.push_back(QString());
        lines.push_back(texts.phone.orders.legsStay());
    }
    if (view.managedCount() > 0) {
        const int managed = view.managedCount();
        lines.push_back(QString());
        lines.push_back(texts.strategyTrading.botOrdersKept(
            {.count = order_cards::countText(managed), .n = managed}));
    }
    result.content = lines.join(QLatin1Char('\n'));
    return result;
}

std::optional<broker::Position> legPositionOf(const broker::AccountState& state,
                                              const broker::WorkingOrder& order) {
    if (!order.bracket) {
        // An order that is not a leg reports no position, so changes to the position leave its
        // signature, and with it its card, alone.
        return std::nullopt;
    }
    return state.positionFor(order.symbol);
}

// --- OrderCards ---

OrderCards::OrderCards(terminal::SymbolDesk& desk, terminal::AccountFeed& feed, QWidget* parent)
    : CardList(QStringLiteral("order-cards"), parent), desk_(desk), feed_(feed) {
    // The lambda holds a bare this; its handle is a member, so the registration ends with the
    // widget. The direct rebuild afterwards shows what the feed already holds without waiting for
    // a notification.
    accountListener_ = feed_.account.addListener([this] { rebuild(); });
    rebuild();
}

OrderCards::~OrderCards() = default;

int OrderCards::warningCount() const {
    return static_cast<int>(view_.warnings.size());
}

// Ends in one of three ways: a loading note without an account, an empty note without orders, or a
// full pass. Without an account view_ is emptied too, so that the warning count and
// confirmCancelAll do not work from old orders.
void OrderCards::rebuild() {
    const std::shared_ptr<const broker::AccountState> state = feed_.account.value();
    const auto& texts = i18n::t().phone;
    if (!state) {
        view_ = {};
        showNote(texts.loadingOrders());
        return;
    }
    // Has to come before the pass: makeHeader and makeCard read view_ rather than taking the
    // groups as arguments.
    view_ = ordersView(*state, feed_.botMarks.value());
    if (view_.listed.empty()) {
        showNote(texts.noOrders());
        return;
    }
    // Header and warnings first, then the cards in list order.
    beginPass();
    // The header and the warnings carry no signature and are built anew in each pass.
    addExtra(makeHeader());
    for (const QString& warning : view_.warnings) {
        addExtra(new order_cards::ExitWarning(warning, listWidget()));
    }
    const strategy::BotMarks& marks = feed_.botMarks.value();
    for (const broker::WorkingOrder& order : view_.listed) {
        const QString signature = order_cards::signatureOf(
            order, legPositionOf(*state, order), view_.excess.contains(order.id),
            view_.managed.contains(order.id), marks.placed(order.id),
            PriceGrid::of(feed_, desk_, order.symbol));
        // A null result means there is no card to reuse for this id and signature, so one is
        // built. Either way the card goes through placeCard, in list order.
        QWidget* shown = takeCard(order.id, signature);
        placeCard(order.id, signature, shown != nullptr ? shown : makeCard(order, *state));
    }
    endPass();
}

QWidget* OrderCards::makeHeader() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().phone.orders;
    auto* row = new QWidget(listWidget());
    row->setObjectName(QStringLiteral("orders-header"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 4);
    // Counts legs and managed orders too, so it can be higher than the number "Cancel all" would
    // take.
    const int n = static_cast<int>(view_.listed.size());
    auto* count =
        new FitText(texts.working({.count = order_cards::countText(n), .n = n}), {.size = 13}, row);
    count->setObjectName(QStringLiteral("orders-working"));
    layout->addWidget(count, 1);
    if (!view_.cancellable.empty()) {
        auto* cancelAll = new QPushButton(texts.cancelAll(), row);
        cancelAll->setObjectName(QStringLiteral("orders-cancel-all"));
        cancelAll->setFlat(true);
        cancelAll->setMinimumHeight(44);
        cancelAll->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 0 8px; }")
                .arg(terminal::argb(theme.chart->down).name(QColor::HexArgb)));
        connect(cancelAll, &QPushButton::clicked, this, &OrderCards::confirmCancelAll);
        layout->addWidget(cancelAll);
    } else {
        // The same 44 pixels as the button's minimum, so the cards below do not jump when the
        // button goes away.
        row->setMinimumHeight(44);
    }
    return row;
}

// Builds the card from the order, its position and the groups in view_. A value newly shown here
// belongs in signatureOf as well, or a kept card would go on showing the old one.
QWidget* OrderCards::makeCard(const broker::WorkingOrder& order,
                              const broker::AccountState& state) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const PriceGrid grid = PriceGrid::of(feed_, desk_, order.symbol);
    const std::optional<broker::Position> position = legPositionOf(state, order);
    const std::optional<chart::BracketKind> kind = legKindOf(order);
    const bool locked = view_.managed.contains(order.id);
    const bool excess = view_.excess.contains(order.id);
    const bool buy = order.side == broker::OrderSide::buy;

    auto* card = new PortfolioCard(std::function<void()>{}, listWidget());
    card->setObjectName(QStringLiteral("order:") + order.id);
    CardHeader header{
        .symbol = order.symbol,
        .side = texts.phone.order.detail(
            {.quantity = order_cards::countText(order.qty), .side = orderSideLabel(order.side)}),
        .sideColour = buy ? theme.chart->up : theme.chart->down,
    };
    // The tag follows what the bot placed, while the lock follows the wider managed group, so a
    // card can be locked without carrying the tag.
    if (feed_.botMarks.value().placed(order.id)) {
        header.tags.emplace_back(&terminal::kBotTag, QStringLiteral("order-bot"));
    }
    card->addWidget(makeCardHeader(header, card));
    if (order.bracket) {
        QString line = texts.phone.orders.bracketLeg();
        if (position) {
            // The sign picks the wording and is dropped from the figure: a position of -3 reads as
            // a short of 3.
            const QString size = order_cards::countText(std::abs(position->qty));
            line = position->qty > 0 ? texts.phone.orders.bracketOnLong({.size = size})
                                     : texts.phone.orders.bracketOnShort({.size = size});
        }
        auto* legLine = new FitText(line, {.size = 12}, card);
        legLine->setObjectName(QStringLiteral("order-leg:") + order.id);
        card->addWidget(spacedAbove(legLine, 4, card));
    }
    // A leg is named by its role, a plain order by its type. The price label below depends on the
    // order type alone.
    const QString type = !kind                                   ? orderTypeLabel(order.type)
                         : *kind == chart::BracketKind::stopLoss ? texts.phone.stopLoss()
                                                                 : texts.phone.takeProfit();
    const QString priceLabel = order.type == broker::OrderType::stop
                                   ? texts.phone.sheets.stopPrice()
                                   : texts.phone.orders.price();
    card->addWidget(makeFigureRow(
        {{texts.phone.orders.type(), type}, {priceLabel, grid.format(order.price)}}, 8, card));
    if (excess) {
        auto* warning = new FitText(
            terminal::extraExitWarning(order),
            {.size = 12, .weight = QFont::DemiBold, .colour = kExitWarningColour, .lines = 3},
            card);
        warning->setObjectName(QStringLiteral("order-excess:") + order.id);
        card->addWidget(spacedAbove(warning, 6, card));
    }
    if (locked) {
        auto* tip = new FitText(texts.strategyTrading.managedTip(), {.size = 11, .lines = 3}, card);
        tip->setObjectName(QStringLiteral("order-locked:") + order.id);
        card->addWidget(spacedAbove(tip, 6, card));
    }
    terminal::SymbolDesk* desk = &desk_;
    terminal::AccountFeed* feed = &feed_;
    PortfolioButton::Options move;
    PortfolioButton::Options cancel{.colour = theme.chart->down};
    // A locked order keeps both buttons on its card, but they get no tap callback.
    if (!locked) {
        QPointer<QWidget> self(this);
        // The order is captured by value, since the card can outlive the state it was read from.
        // The sheet needs a living widget as its context, hence the QPointer; the cancel below
        // needs just the desk and the order.
        move.onTap = [self, desk, feed, order] {
            if (self) {
                core::detach(showMoveOrderSheet(self, *desk, order, *feed),
                             QStringLiteral("phone: the move sheet failed: "));
            }
        };
        cancel.onTap = [desk, order] {
            core::detach(removeWorkingOrder(*desk, order),
                         QStringLiteral("phone: the cancel failed: "));
        };
    }
    auto* moveButton = new PortfolioButton(texts.phone.sheets.move(), std::move(move), card);
    moveButton->setObjectName(QStringLiteral("order-move:") + order.id);
    auto* cancelButton = new PortfolioButton(
        order.bracket ? texts.phone.orders.remove() : texts.phone.orders.cancel(),
        std::move(cancel), card);
    cancelButton->setObjectName(QStringLiteral("order-cancel:") + order.id);
    card->addWidget(makeButtonRow({moveButton, cancelButton}, 8, 10, card));
    return card;
}

void OrderCards::confirmCancelAll() {
    if (view_.cancellable.empty()) {
        return;
    }
    const CancelAllTexts words = cancelAllTexts(view_);
    // view_ is replaced on account frames while the dialog is open. The copy makes the confirmed
    // orders the same ones the text counted; orders that arrive later are not included.
    const std::vector<broker::WorkingOrder> orders = view_.cancellable;
    const auto& texts = i18n::t().phone.orders;
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("orders-cancel-all-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(words.title);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(words.title, dialog);
    title->setObjectName(QStringLiteral("orders-cancel-all-title"));
    title->setTextFormat(Qt::PlainText);
    auto* body = new QLabel(words.content, dialog);
    body->setObjectName(QStringLiteral("orders-cancel-all-body"));
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = new QPushButton(texts.keepThem(), dialog);
    keep->setObjectName(QStringLiteral("orders-keep-them"));
    keep->setFlat(true);
    auto* yes = new QPushButton(texts.cancelAll(), dialog);
    yes->setObjectName(QStringLiteral("orders-cancel-all-confirm"));
    yes->setDefault(true);
    buttons->addWidget(keep);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    terminal::SymbolDesk* desk = &desk_;
    // Captures the desk and the copied orders instead of this, so the cancel does not depend on
    // the card list still existing when the answer comes.
    connect(dialog, &QDialog::accepted, dialog, [desk, orders] {
        core::detach(desk->cancelOrders(orders), QStringLiteral("phone: cancel all failed: "));
    });
    // open() returns at once, so the answer arrives through the accepted signal and not as a
    // return value.
    dialog->open();
}

}  // namespace pm::app::phone
