/*
 * Lets the user change the bracket prices of a position, or the price of one working order, in a
 * phone sheet. Both sheets put price fields into a common frame with one action button; edits come
 * back through callbacks to a refresh that sets hints, errors and the button's state, and Enter or
 * the button starts the save. The save checks the input again, marks the sheet busy and runs a
 * detached coroutine, which closes the sheet on success and unlocks it after a broker error.
 * Bracket changes go out one after another, with a bounded wait in between for the account to show
 * the previous one.
 */
#include "app/phone/order_sheets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/leg_moves.h"
#include "app/phone/order_texts.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_sheet.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/shared_task.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace order_sheets {

constexpr int kSideMargin = 12;
constexpr int kBottomMargin = 16;
constexpr int kActionGap = 16;
constexpr int kFieldGap = 8;
constexpr int kStepButton = 44;

// Two empty prices count as equal. The comparison is exact, which works because the caller passes
// both sides through the same grid snap first.
bool samePrice(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Enter in the field asks for the action; every other key goes on to the field.
class EnterKey final : public QObject {
  public:
    // The filter is a child of the field it watches, so it is deleted with the field and the
    // creator need not keep a pointer.
    EnterKey(QLineEdit& edit, std::function<void()> onEnter)
        : QObject(&edit), onEnter_(std::move(onEnter)) {
        edit.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key, Key_Enter the one on the number pad.
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
            return false;
        }
        if (onEnter_) {
            onEnter_();
        }
        // Consumes the key, so the line edit does not handle the same Enter as well.
        return true;
    }

  private:
    std::function<void()> onEnter_;
};

QToolButton* stepButton(char16_t glyph, const QString& key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(QString(QChar(glyph)));
    button->setFont(platform::iconFont(QStringLiteral("Lucide"), 20));
    button->setAutoRaise(true);
    button->setFixedSize(kStepButton, kStepButton);
    // Focus by Tab alone: a tap on the button leaves the focus in the price field, where the user
    // may go on typing.
    button->setFocusPolicy(Qt::TabFocus);
    clickOnEnter(*button);
    return button;
}

QLabel* lineLabel(const QString& key, QWidget* parent) {
    auto* label = new terminal::WrappedLabel(parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace order_sheets

// --- The rules ---

LegPrices legPricesOf(const broker::PositionExits& exits) {
    // The price of a working leg order wins; without one, the price recorded on the position is
    // used. With a stop order at 99 and 98 on the position, the stop loss is 99.
    return {
        .takeProfit =
            exits.targetLeg ? std::optional(exits.targetLeg->price) : exits.position.takeProfit,
        .stopLoss = exits.stopLeg ? std::optional(exits.stopLeg->price) : exits.position.stopLoss};
}

// Compares what was typed with the legs the sheet started from. A typed price that snaps to the
// leg's own grid price yields nothing, a different one yields a move, and an empty field yields a
// change without a price, which means removal, provided there is a leg to remove. Take profit
// comes before stop loss, and that is also the order in which the changes are sent.
std::vector<LegChange> bracketChanges(const PriceGrid& grid, std::optional<double> typedTakeProfit,
                                      std::optional<double> typedStopLoss,
                                      const LegPrices& current) {
    std::vector<LegChange> changes;
    const auto add = [&](chart::BracketKind kind, const std::optional<double>& typed) {
        // Text that is no price adds no change. An empty field is a different case and passes this
        // test, since it asks for a removal.
        if (isNotAPrice(typed)) {
            return;
        }
        const std::optional<double> wanted = typed ? std::optional(grid.snap(*typed)) : typed;
        // A leg the floor holds a hair off the grid (74.10000000000001) shows as its grid price:
        // left as shown, it is unchanged.
        const std::optional<double> now = current.of(kind);
        if (order_sheets::samePrice(wanted, now ? std::optional(grid.snap(*now)) : now)) {
            return;
        }
        // A removal only where a leg exists (the same test as above: `now` has a price here).
        changes.push_back({kind, wanted});
    };
    add(chart::BracketKind::takeProfit, typedTakeProfit);
    add(chart::BracketKind::stopLoss, typedStopLoss);
    return changes;
}

// Tells whether the account already reflects a wanted leg price, where an empty wanted price means
// that the leg is gone.
bool legShown(const broker::AccountState* state, const QString& symbol, chart::BracketKind kind,
              std::optional<double> wanted, double tolerance) {
    // Without an account nothing can be confirmed, so the caller keeps waiting.
    if (state == nullptr) {
        return false;
    }
    const std::optional<broker::Position> position = state->positionFor(symbol);
    // A closed position has no legs left to wait for, so the answer is yes whatever was wanted.
    if (!position || position->qty == 0) {
        return true;
    }
    const std::optional<double> now =
        legPricesOf(broker::exitsOf(*position, state->orders)).of(kind);
    // With either side missing there is no difference to compute; they match just when both are
    // missing.
    if (!wanted || !now) {
        return !wanted && !now;
    }
    // The comparison is strict. With a tolerance of 0.125 and 100.25 wanted, 100.30 counts as
    // shown and 100.50 does not.
    return std::abs(*now - *wanted) < tolerance;
}

// Waits until legShown holds and returns true, or returns false after kLegWait. The symbol is
// taken by value because the coroutine outlives the call that started it; the feed and the timers
// are references and must outlive the wait.
QCoro::Task<bool> untilLeg(terminal::AccountFeed& feed, core::TimerFactory& timers, QString symbol,
                           chart::BracketKind kind, std::optional<double> wanted,
                           double tolerance) {
    const auto shown = [&feed, symbol, kind, wanted, tolerance] {
        return legShown(feed.account.value().get(), symbol, kind, wanted, tolerance);
    };
    // The listener reports later notifications, so a change that has already arrived must be
    // caught here. Nothing suspends between this check and the registration below.
    if (shown()) {
        co_return true;
    }
    core::Completer<bool> done;
    // Both end with this frame, whichever ends the wait.
    const core::ListenerList<>::Handle listener = feed.account.addListener([done, shown]() mutable {
        if (shown()) {
            done.tryComplete(true);
        }
    });
    // The listener and the timer can both try to finish the wait, hence tryComplete on either
    // side: the first one decides the result.
    const core::Timer timer =
        timers.singleShot(kLegWait, [done]() mutable { done.tryComplete(false); });
    const core::SharedTask<bool> ended = done.future();
    const bool result = co_await ended;
    co_return result;
}

// --- PriceField ---

PriceField::PriceField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // The child names derive from this key: "order-move-price" gives "order-move-price-minus",
    // "-plus", "-label", "-edit", "-help" and "-error".
    setObjectName(options_.key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto& texts = i18n::t().phone.sheets;
    minus_ = order_sheets::stepButton(kMinus, options_.key + QStringLiteral("-minus"), this);
    minus_->setToolTip(texts.tickLower({.field = options_.label}));
    minus_->setAccessibleName(minus_->toolTip());
    plus_ = order_sheets::stepButton(kPlus, options_.key + QStringLiteral("-plus"), this);
    plus_->setToolTip(texts.tickHigher({.field = options_.label}));
    plus_->setAccessibleName(plus_->toolTip());

    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    label_ = order_sheets::lineLabel(options_.key + QStringLiteral("-label"), this);
    label_->setText(options_.label);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(options_.key + QStringLiteral("-edit"));
    edit_->setAlignment(Qt::AlignCenter);
    edit_->setAccessibleName(options_.label);
    edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit_->setMinimumHeight(40);
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    edit_->setFont(theme.number({.size = 16}).font);
    help_ = order_sheets::lineLabel(options_.key + QStringLiteral("-help"), this);
    error_ = order_sheets::lineLabel(options_.key + QStringLiteral("-error"), this);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, terminal::argb(theme.chart->down));
    error_->setPalette(errorPalette);
    help_->hide();
    error_->hide();
    middle->addWidget(label_);
    middle->addWidget(edit_);
    middle->addWidget(help_);
    middle->addWidget(error_);
    // Aligned to the top so that the step buttons stay put when the help or error line appears and
    // the middle column grows.
    row->addWidget(minus_, 0, Qt::AlignTop);
    row->addLayout(middle, 1);
    row->addWidget(plus_, 0, Qt::AlignTop);

    connect(minus_, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(plus_, &QAbstractButton::clicked, this, [this] { step(1); });
    // textEdited fires for the user's typing but not for setText. Code that sets the text
    // therefore has to report the change itself, as step does, or refresh afterwards, as the
    // sheets' constructors do.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        if (options_.onChange) {
            options_.onChange();
        }
    });
    new order_sheets::EnterKey(*edit_, [this] {
        if (options_.onEnter) {
            options_.onEnter();
        }
    });
}

QString PriceField::helpText() const {
    // isHidden is true after an explicit hide, whereas isVisible would also be false while the
    // sheet around the field is not on screen yet. The accessible name holds the string exactly as
    // setHelp received it.
    return help_->isHidden() ? QString() : help_->accessibleName();
}

QString PriceField::errorText() const {
    return error_->isHidden() ? QString() : error_->accessibleName();
}

std::optional<double> PriceField::typed() const {
    return typedPrice(edit_->text());
}

void PriceField::setText(const QString& text) {
    edit_->setText(text);
}

void PriceField::setHelp(const std::optional<QString>& help) {
    // A line that wraps never parts a figure from its unit ("+12 ticks").
    help_->setText(help.value_or(QString()));
    help_->setAccessibleName(help.value_or(QString()));
    // No value hides the line; an empty string would leave it visible and taking up space.
    help_->setVisible(help.has_value());
}

void PriceField::setError(const std::optional<QString>& error) {
    error_->setText(error.value_or(QString()));
    error_->setAccessibleName(error.value_or(QString()));
    error_->setVisible(error.has_value());
}

void PriceField::step(int direction) {
    const std::optional<double> now = typed();
    const double base = now && !isNotAPrice(now) ? *now : options_.reference;
    const double next = options_.grid.snap(base + direction * options_.grid.tick);
    // Stops at zero: stepping down from a price of one tick leaves the field as it is. Written as
    // a negation, the test also rejects a NaN, which an ordinary "next <= 0" would let through.
    if (!(next > 0)) {
        return;
    }
    edit_->setText(options_.grid.field(next));
    if (options_.onChange) {
        options_.onChange();
    }
}

// --- SheetAction ---

SheetAction::SheetAction(QWidget* parent) : QAbstractButton(parent) {
    setMinimumHeight(kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    clickOnEnter(*this);
    spin_ = new QTimer(this);
    spin_->setInterval(50);
    connect(spin_, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms makes a full turn in 12 steps, or 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void SheetAction::setBusy(bool busy) {
    // The sheets call this from each refresh; without the early return, repeated calls while busy
    // would restart the timer and hold the spinner back.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy_) {
        spin_->start();
    } else {
        spin_->stop();
    }
    update();
}

QSize SheetAction::sizeHint() const {
    return {200, kMinHeight};
}

void SheetAction::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = terminal::argb(theme.chrome.accent);
    QColor ink = terminal::argb(theme.chrome.onAccent);
    // setActionState disables the button while it is busy, so the spinner is drawn in these dimmed
    // colours too.
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.4);
        ink.setAlphaF(ink.alphaF() * 0.6);
    }
    const double radius = theme.radii().md;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (busy_) {
        const QRectF ring((width() - kSpinner) / 2.0, (height() - kSpinner) / 2.0, kSpinner,
                          kSpinner);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise. The negated start angle
        // therefore turns the arc clockwise, and 270 * 16 draws three quarters of the ring. The
        // inset of 1 keeps the two-pixel pen inside the square.
        painter.drawArc(ring.adjusted(1, 1, -1, -1), -angle_ * 16, 270 * 16);
        return;
    }
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- SheetFrame ---

SheetFrame::SheetFrame(QString title, QString actionLabel, QString actionKey, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Created without a parent; setWidget at the end hands it to the scroll area, which then owns
    // it.
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(order_sheets::kSideMargin, 0, order_sheets::kSideMargin,
                               order_sheets::kBottomMargin);
    column->setSpacing(12);
    title_ = new terminal::WrappedLabel(std::move(title), content_);
    title_->setObjectName(QStringLiteral("sheet-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont font = title_->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    column->addWidget(title_);
    body_ = new QVBoxLayout;
    body_->setSpacing(order_sheets::kFieldGap);
    column->addLayout(body_);
    // The column already puts 12 pixels between its items, so just the remaining 16 - 12 = 4 are
    // added to reach kActionGap.
    column->addSpacing(order_sheets::kActionGap - column->spacing());
    action_ = new SheetAction(content_);
    action_->setObjectName(actionKey);
    action_->setText(actionLabel);
    action_->setAccessibleName(actionLabel);
    column->addWidget(action_);
    scroll->setWidget(content_);
}

void SheetFrame::addBody(QWidget* body) {
    // The sheets create their fields without a parent; from here on the content widget owns them.
    body->setParent(content_);
    body_->addWidget(body);
}

void SheetFrame::setTitle(const QString& title) {
    title_->setText(title);
}

void SheetFrame::setActionState(bool enabled, bool busy) {
    action_->setBusy(busy);
    // Busy outweighs enabled: a valid sheet still has its button disabled while a change is
    // running.
    action_->setEnabled(enabled && !busy);
}

// Asks the inner column and not the scroll area, whose own size hint does not follow the wrapped
// text. The width matters because a narrower sheet breaks the title and the help lines into more
// rows.
int SheetFrame::heightForWidth(int width) const {
    const QLayout* column = content_->layout();
    return column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                       : column->totalSizeHint().height();
}

// --- BracketSheet ---

BracketSheet::BracketSheet(terminal::SymbolDesk& desk, PriceGrid grid, broker::Position position,
                           std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      grid_(grid),
      position_(std::move(position)),
      close_(std::move(close)) {
    setObjectName(QStringLiteral("bracket-sheet"));
    // The legs as they stand now; later account changes leave the fields alone.
    const auto& state = desk_.feed().account.value();
    // The baseline against which changes() compares the fields. Without an account state, exitsOf
    // gets an empty order list.
    current_ = legPricesOf(
        broker::exitsOf(position_, state ? state->orders : std::vector<broker::WorkingOrder>{}));

    const auto& texts = i18n::t();
    const QString size = i18n::Fmt::current().number(std::abs(position_.qty), 0);
    const QString title =
        position_.qty > 0
            ? texts.phone.sheets.bracketTitleLong({.size = size, .symbol = position_.symbol})
            : texts.phone.sheets.bracketTitleShort({.size = size, .symbol = position_.symbol});
    frame_ = new SheetFrame(title, texts.common.save(), QStringLiteral("bracket-save"), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame_);
    // Both fields share these callbacks. They may capture this because the fields end up as
    // children of the frame and go away with the sheet.
    const auto field = [this](const QString& key, const QString& label) {
        return new PriceField({.key = key,
                               .label = label,
                               .grid = grid_,
                               .reference = position_.avgPrice,
                               .onChange = [this] { refresh(); },
                               .onEnter = [this] { save(); }});
    };
    takeProfit_ = field(QStringLiteral("bracket-take-profit"), texts.phone.takeProfit());
    stopLoss_ = field(QStringLiteral("bracket-stop-loss"), texts.phone.stopLoss());
    frame_->addBody(takeProfit_);
    frame_->addBody(stopLoss_);
    if (current_.takeProfit) {
        takeProfit_->setText(grid_.field(*current_.takeProfit));
    }
    if (current_.stopLoss) {
        stopLoss_->setText(grid_.field(*current_.stopLoss));
    }
    connect(frame_->action(), &QAbstractButton::clicked, this, [this] { save(); });
    // Filling the fields with setText ran no callback, so the hints, errors and button state are
    // set here once, after both fields exist.
    refresh();
}

// An empty field explains what leaving it empty means, text that is no price gets no help because
// refresh shows an error instead, and a price shows its distance from the average. With an average
// of 100.00 and a tick of 0.25, a typed 100.50 is 2 ticks away.
std::optional<QString> BracketSheet::helpFor(const std::optional<double>& typed) const {
    if (!typed) {
        return i18n::t().phone.sheets.emptyLeg();
    }
    if (isNotAPrice(typed)) {
        return std::nullopt;
    }
    const i18n::Fmt& fmt = i18n::Fmt::current();
    // Snapped first, so that the distance belongs to the price that would be sent and not to the
    // raw text.
    const int ticks = grid_.ticks(position_.avgPrice, grid_.snap(*typed));
    return i18n::t().phone.sheets.ticksFromAverage({.ticks = fmt.ltr(fmt.signed_(ticks, 0))});
}

// An empty field is valid here, since it stands for "no leg"; MoveOrderSheet treats it as an
// error.
bool BracketSheet::valid() const {
    return !isNotAPrice(takeProfit_->typed()) && !isNotAPrice(stopLoss_->typed());
}

void BracketSheet::refresh() {
    // The mark is read again on every rebuild.
    const double reference = desk_.markForSymbol(position_.symbol).value_or(position_.avgPrice);
    const QString notAPrice = i18n::t().phone.sheets.notAPrice();
    for (PriceField* field : {takeProfit_, stopLoss_}) {
        const std::optional<double> typed = field->typed();
        field->setReference(reference);
        field->setHelp(helpFor(typed));
        field->setError(isNotAPrice(typed) ? std::optional(notAPrice) : std::nullopt);
    }
    frame_->setActionState(valid(), busy_);
}

std::vector<LegChange> BracketSheet::changes() const {
    return bracketChanges(grid_, takeProfit_->typed(), stopLoss_->typed(), current_);
}

void BracketSheet::save() {
    // Checked again because Enter in a field calls this directly, without passing through the
    // disabled button.
    if (busy_ || !valid()) {
        return;
    }
    std::vector<LegChange> wanted = changes();
    // Nothing differs from the legs at opening, so the sheet closes without a broker call.
    if (wanted.empty()) {
        close_();
        return;
    }
    // Has to precede apply: a QCoro task runs at once up to its first wait and could already fail
    // there and clear busy_. Setting it afterwards would leave the sheet locked.
    busy_ = true;
    refresh();
    core::detach(apply(std::move(wanted)), QStringLiteral("phone: the bracket change failed: "));
}

// Sends the changes one by one and stops at the first broker error, after which the sheet is
// usable again. The list is taken by value, so it lives in the coroutine and not in the sheet.
QCoro::Task<void> BracketSheet::apply(std::vector<LegChange> changes) {
    const QPointer<BracketSheet> self(this);
    // What the calls need, copied: the sheet may close while they run.
    const QPointer<terminal::AccountFeed> feed(&desk_.feed());
    core::Clock& clock = desk_.clock();
    const QString symbol = position_.symbol;
    // Half a tick accepts small rounding differences but still tells neighbouring grid prices
    // apart: with a tick of 0.25 the limit is 0.125.
    const double tolerance = grid_.tick / 2;
    // Empty as long as the account can be relied on for the other leg, which includes the first
    // call.
    std::optional<terminal::OrderActions::OtherLeg> other;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const LegChange change = changes[i];
        try {
            if (!feed) {
                co_return;
            }
            if (change.price) {
                co_await feed->orders().moveBracket(symbol, change.kind, *change.price, other);
            } else {
                co_await feed->orders().removeBracket(symbol, change.kind, other);
            }
        } catch (const broker::BrokerException&) {
            // The feed showed why; the later changes are not sent.
            if (self) {
                self->busy_ = false;
                self->refresh();
            }
            co_return;
        }
        // The last change has no successor to prepare for, so the sheet can close without waiting
        // for the account to show it.
        if (i + 1 == changes.size() || !feed) {
            continue;
        }
        // The next call is computed from an account that holds this change; when the account
        // does not show it in time, a "setBrackets" of the next call carries this change's price
        // rather than the stale account's, which would undo it.
        const bool shown =
            co_await untilLeg(*feed, clock, symbol, change.kind, change.price, tolerance);
        // There are two levels of "empty" here. An absent OtherLeg says the account is up to date;
        // an OtherLeg without a price says the other leg was just removed. If a take profit of 101
        // is sent and does not show in time, the stop-loss call carries 101 along.
        other = shown ? std::nullopt
                      : std::optional(terminal::OrderActions::OtherLeg{.price = change.price});
    }
    // The sheet may have been closed during the waits, so the QPointer is tested before close_ is
    // used.
    if (self) {
        self->close_();
    }
}

// --- MoveOrderSheet ---

MoveOrderSheet::MoveOrderSheet(terminal::SymbolDesk& desk, PriceGrid grid,
                               broker::WorkingOrder order, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      grid_(grid),
      order_(std::move(order)),
      close_(std::move(close)) {
    setObjectName(QStringLiteral("move-order-sheet"));
    const auto& texts = i18n::t();
    const auto& order_texts = texts.phone.order;
    const QString side =
        order_.side == broker::OrderSide::buy ? order_texts.buyLower() : order_texts.sellLower();
    const QString quantity = i18n::Fmt::current().number(order_.qty, 0);
    QString title;
    // A bracket leg is titled by its role, a plain order by its type.
    if (const std::optional<chart::BracketKind> kind = legKindOf(order_)) {
        title = texts.phone.sheets.moveLegTitle(
            {.leg = legLabel(*kind), .quantity = quantity, .side = side, .symbol = order_.symbol});
    } else {
        // Whatever is neither a stop nor a limit order reads as a market order.
        const QString type = order_.type == broker::OrderType::stop    ? order_texts.stopLower()
                             : order_.type == broker::OrderType::limit ? order_texts.limitLower()
                                                                       : order_texts.marketLower();
        title = texts.phone.sheets.moveOrderTitle(
            {.quantity = quantity, .side = side, .symbol = order_.symbol, .type = type});
    }
    frame_ =
        new SheetFrame(title, texts.phone.sheets.move(), QStringLiteral("order-move-save"), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame_);
    const QString label = order_.type == broker::OrderType::stop ? texts.phone.sheets.stopPrice()
                                                                 : texts.phone.sheets.limitPrice();
    price_ = new PriceField({.key = QStringLiteral("order-move-price"),
                             .label = label,
                             .grid = grid_,
                             .reference = order_.price,
                             .onChange = [this] { refresh(); },
                             .onEnter = [this] { move(); }});
    price_->setText(grid_.field(order_.price));
    frame_->addBody(price_);
    connect(frame_->action(), &QAbstractButton::clicked, this, [this] { move(); });
    refresh();
}

void MoveOrderSheet::refresh() {
    const std::optional<double> typed = price_->typed();
    // The price must be present and readable. The bracket sheet lets an empty field through as a
    // removal, but an order cannot be moved to no price.
    const bool number = typed && !isNotAPrice(typed);
    const std::optional<double> mark = desk_.markForSymbol(order_.symbol);
    // The last price is just a hint: without a mark the line is hidden, and the move remains
    // possible.
    price_->setHelp(
        mark ? std::optional(i18n::t().phone.sheets.lastPrice({.price = grid_.format(*mark)}))
             : std::nullopt);
    // Here an empty field is an error too.
    price_->setError(number ? std::nullopt : std::optional(i18n::t().phone.sheets.notAPrice()));
    frame_->setActionState(number, busy_);
}

void MoveOrderSheet::move() {
    const std::optional<double> typed = price_->typed();
    // Enter in the field arrives here without passing through the button, so busy and unusable
    // input are turned away again.
    if (busy_ || !typed || isNotAPrice(typed)) {
        return;
    }
    const double price = grid_.snap(*typed);
    // Both sides are snapped, so an order held slightly off the grid, such as 74.10000000000001,
    // counts as unchanged when its displayed price is left alone, and no move is sent.
    if (price == grid_.snap(order_.price)) {
        close_();
        return;
    }
    busy_ = true;
    refresh();
    core::detach(apply(price), QStringLiteral("phone: the order move failed: "));
}

// On a broker error the sheet stays open with the typed price and its button works again; on
// success it closes. Both paths test the QPointer first, because the sheet can disappear during
// the wait.
QCoro::Task<void> MoveOrderSheet::apply(double price) {
    const QPointer<MoveOrderSheet> self(this);
    try {
        co_await moveWorkingOrder(desk_, order_, price);
    } catch (const broker::BrokerException&) {
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
        co_return;
    }
    if (self) {
        self->close_();
    }
}

// --- Openers ---

QCoro::Task<void> showBracketSheet(QWidget* context, terminal::SymbolDesk& desk,
                                   broker::Position position, terminal::AccountFeed& feed) {
    // The grid is read once per opening and copied into the sheet, so snapping and formatting stay
    // consistent while it is open.
    const PriceGrid grid = PriceGrid::of(feed, desk, position.symbol);
    // Adapts the sheet's plain close callback to the bool result that showPhoneSheet expects. The
    // desk is captured by reference and must outlive the sheet; the grid and the position are
    // copies.
    std::function<QWidget*(std::function<void(bool)>)> build =
        [&desk, grid, position](std::function<void(bool)> done) -> QWidget* {
        return new BracketSheet(desk, grid, position, [done] { done(true); });
    };
    QCoro::Task<std::optional<bool>> shown = showPhoneSheet<bool>(context, std::move(build));
    // Completes when the sheet is done. The result is dropped, so a caller cannot tell a saved
    // change from a close without one.
    co_await std::move(shown);
}

QCoro::Task<void> showMoveOrderSheet(QWidget* context, terminal::SymbolDesk& desk,
                                     broker::WorkingOrder order, terminal::AccountFeed& feed) {
    const PriceGrid grid = PriceGrid::of(feed, desk, order.symbol);
    std::function<QWidget*(std::function<void(bool)>)> build =
        [&desk, grid, order](std::function<void(bool)> done) -> QWidget* {
        // The same true is reported after a successful move and after a close with an unchanged
        // price.
        return new MoveOrderSheet(desk, grid, order, [done] { done(true); });
    };
    QCoro::Task<std::optional<bool>> shown = showPhoneSheet<bool>(context, std::move(build));
    co_await std::move(shown);
}

}  // namespace pm::app::phone
