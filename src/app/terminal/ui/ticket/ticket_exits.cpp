#include "app/terminal/ui/ticket/ticket_exits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/trail_texts.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/panel_wheel.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/trail/trail_views.h"
#include "app/terminal/ui/view_colors.h"

namespace pm::app::terminal::ui {

namespace {

using trading::TrailField;

const QString kTrailPrefix = QStringLiteral("ticket-trail");

void setLabelLook(QLabel* label, bool strong, const ViewColors& colors) {
    QFont font = label->font();
    font.setWeight(strong ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    setWindowTextColour(label, strong ? colors.text : colors.textSoft);
}

struct TrailFieldEntry {
    TrailField field;
    const char* key;
    bool atr;  // an ATR field (else ticks, or both for the step)
};
constexpr TrailFieldEntry kTrailFields[] = {
    {TrailField::startAtr, "ticket-trail-start-atr", true},
    {TrailField::multiple, "ticket-trail-atr-multiple", true},
    {TrailField::length, "ticket-trail-atr-length", true},
    {TrailField::start, "ticket-trail-start", false},
    {TrailField::by, "ticket-trail-by", false},
    {TrailField::step, "ticket-trail-step", false},
};

}  // namespace

TicketExitsSection::TicketExitsSection(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent),
      ticket_(ticket),
      touch_(ticket.fit() != trading::TicketFit::docked),
      fold_(*this, touch_, QStringLiteral("ticket-exits"),
            [this] { ticket_.setExitsOpen(!ticket_.exitsOpen()); }) {
    QWidget* body = fold_.body();
    QVBoxLayout* inner = fold_.content();
    makeBracketRow(0, body);
    makeBracketRow(1, body);
    inner->addWidget(rows_[0].row);
    inner->addWidget(rows_[1].row);
    inner->addWidget(makeTrailBlock(body));
    note_ = new WrappedLabel(body);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    QFont small = note_->font();
    small.setPixelSize(10);
    note_->setFont(small);
    note_->setMaximumHeight(2 * note_->fontMetrics().lineSpacing() + 2);
    inner->addWidget(note_);

    liveListener_ = ticket_.liveSource().addListener([this] { refreshWorth(); });
}

TicketExitsSection::~TicketExitsSection() = default;

void TicketExitsSection::makeBracketRow(std::size_t index, QWidget* parent) {
    const bool tp = index == 0;
    TicketBracketRow& r = rows_[index];
    const QString prefix = tp ? QStringLiteral("ticket-tp") : QStringLiteral("ticket-sl");
    r.row = new QWidget(parent);
    auto* lines = new QVBoxLayout(r.row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);

    auto* top = new QWidget(r.row);
    auto* first = new QHBoxLayout(top);
    first->setContentsMargins(0, 0, 0, 0);
    r.label = new QLabel(top);
    r.label->setTextFormat(Qt::PlainText);
    r.toggle = new ToggleSwitch(!touch_, top);
    r.toggle->setObjectName(prefix + QStringLiteral("-switch"));
    r.toggle->onToggled = [this, tp](bool on) {
        tp ? ticket_.setTakeProfitOn(on) : ticket_.setStopLossOn(on);
    };
    first->addWidget(r.label, 1);
    first->addWidget(r.toggle);
    touchRow(top, touch_);
    lines->addWidget(top);

    auto* bottom = new QWidget(r.row);
    bottom->setLayoutDirection(Qt::LeftToRight);  // prices and the list read left to right
    auto* second = new QHBoxLayout(bottom);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    const int height = touch_ ? 44 : 34;
    r.field = new TicketField(bottom);
    r.field->setObjectName(prefix + QStringLiteral("-price"));
    r.field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    r.field->setFixedHeight(height);
    QFont bold = r.field->font();
    bold.setWeight(QFont::Bold);
    r.field->setFont(bold);
    r.field->onEdited = [this, tp](const QString& text) {
        tp ? ticket_.typeTakeProfit(text) : ticket_.typeStopLoss(text);
    };
    r.field->onFinished = [this, tp] {
        if (!ticket_.disposed()) {
            tp ? ticket_.finishTakeProfit() : ticket_.finishStopLoss();
        }
    };
    r.ticks = new QComboBox(bottom);
    r.ticks->setObjectName(prefix + QStringLiteral("-ticks"));
    leaveWheelToPanel(*r.ticks);
    r.ticks->setFixedSize(92, height);
    connect(r.ticks, &QComboBox::activated, this, [this, index, tp](int item) {
        const auto& choices = rows_[index].choices;
        if (item >= 0 && item < static_cast<int>(choices.size())) {
            const std::int64_t n = choices[static_cast<std::size_t>(item)];
            tp ? ticket_.setTpTicks(n) : ticket_.setSlTicks(n);
        }
    });
    second->addWidget(r.field, 1);
    second->addWidget(r.ticks);
    lines->addWidget(bottom);
}

QWidget* TicketExitsSection::makeTrailBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* head = new QWidget(block);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(6);
    auto* icon = new QLabel(QStringLiteral("\u21DD"), head);  // a trailing arrow
    trailLabel_ = new QLabel(head);
    trailLabel_->setTextFormat(Qt::PlainText);
    trailSwitch_ = new ToggleSwitch(!touch_, head);
    trailSwitch_->setObjectName(QStringLiteral("ticket-auto-trail"));
    trailSwitch_->onToggled = [this](bool on) { ticket_.setTrailOn(on); };
    headRow->addWidget(icon);
    headRow->addWidget(trailLabel_, 1);
    headRow->addWidget(trailSwitch_);
    touchRow(head, touch_);
    column->addWidget(head);

    running_ = new WrappedLabel(block);
    running_->setObjectName(QStringLiteral("ticket-trail-running"));
    running_->setTextFormat(Qt::PlainText);
    running_->setWordWrap(true);
    QFont small = running_->font();
    small.setPixelSize(10);
    running_->setFont(small);
    running_->setMaximumHeight(3 * running_->fontMetrics().lineSpacing() + 2);
    column->addWidget(running_);

    trailBody_ = new QWidget(block);
    auto* inner = new QVBoxLayout(trailBody_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(6);
    auto* choices = new QHBoxLayout();
    distance_ = new TrailChoice(trailBody_);
    update_ = new TrailChoice(trailBody_);
    choices->addWidget(distance_, 1);
    choices->addWidget(update_, 1);
    inner->addLayout(choices);

    auto* fields = new QHBoxLayout();
    fields->setSpacing(6);
    for (const TrailFieldEntry& entry : kTrailFields) {
        auto* captioned = new CaptionedField(trailBody_);
        captioned->field()->setObjectName(QString::fromLatin1(entry.key));
        captioned->field()->setInputMethodHints(entry.atr ? Qt::ImhFormattedNumbersOnly
                                                          : Qt::ImhDigitsOnly);
        const TrailField field = entry.field;
        captioned->field()->onEdited = [this, field](const QString& text) {
            ticket_.typeTrailField(field, text);
        };
        fields->addWidget(captioned, 1);
        trailFields_[static_cast<std::size_t>(field)] = captioned;
    }
    inner->addLayout(fields);

    worth_ = new TrailWorth(trailBody_);
    worth_->setObjectName(QStringLiteral("ticket-trail-worth"));
    inner->addWidget(worth_);

    breakEvenRow_ = new QWidget(trailBody_);
    breakEvenRow_->setCursor(Qt::PointingHandCursor);
    auto* beRow = new QHBoxLayout(breakEvenRow_);
    beRow->setContentsMargins(0, 0, 0, 0);
    breakEven_ = new QCheckBox(breakEvenRow_);
    breakEven_->setObjectName(QStringLiteral("ticket-trail-break-even"));
    // Clicks are the user's; an undecided state counts as off.
    connect(breakEven_, &QCheckBox::clicked, this,
            [this] { setBreakEven(breakEven_->checkState() == Qt::Checked); });
    breakEvenText_ = new QLabel(breakEvenRow_);
    breakEvenText_->setTextFormat(Qt::PlainText);
    beRow->addWidget(breakEven_);
    beRow->addWidget(breakEvenText_, 1);
    breakEvenRow_->installEventFilter(this);
    breakEvenText_->installEventFilter(this);
    touchRow(breakEvenRow_, touch_);
    inner->addWidget(breakEvenRow_);

    serverNote_ = new TrailServerNote(trailBody_);
    inner->addWidget(serverNote_);
    column->addWidget(trailBody_);
    return block;
}

bool TicketExitsSection::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == breakEvenRow_ || watched == breakEvenText_) &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A tap on the row beside the box flips it.
        setBreakEven(!ticket_.trailPlan().breakEven);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TicketExitsSection::setBreakEven(bool on) {
    ticket_.setTrailPlan(ticket_.trailPlan().copyWith({.breakEven = on}));
}

void TicketExitsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (refreshesOn(event)) {
        refresh();
    }
}

void TicketExitsSection::refresh() {
    if (ticket_.disposed()) {
        return;
    }
    const auto& texts = i18n::t().ticket;
    fold_.display(texts.exits(), ticket_.exitsOpen(), texts.exitsTip());
    refreshBracket(0);
    refreshBracket(1);
    refreshTrail();
    note_->setText(texts.bracketOffNote());
    setWindowTextColour(note_, ViewColors::of(this).textSoft);
}

void TicketExitsSection::refreshBracket(std::size_t index) {
    const bool tp = index == 0;
    const auto& texts = i18n::t().ticket;
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const ViewColors colors = ViewColors::of(this);
    TicketBracketRow& r = rows_[index];
    const bool on = tp ? ticket_.takeProfitOn() : ticket_.stopLossOn();
    const std::int64_t count = tp ? ticket_.tpTicks() : ticket_.slTicks();
    const QString label = tp ? texts.takeProfitPrice() : texts.stopLossPrice();

    r.label->setText(label);
    setLabelLook(r.label, on, colors);
    r.toggle->setOn(on);
    r.toggle->setToolTip(tp ? texts.takeProfitTip() : texts.stopLossTip());
    r.toggle->setAccessibleName(label);
    r.field->setShownText(tp ? ticket_.takeProfitText() : ticket_.stopLossText());
    r.field->setEnabled(on);
    r.field->setToolTip(bracketFieldTooltip(label, count, fmt));
    r.field->setAccessibleName(label);

    const std::int64_t scale =
        market::ContractSpecs::tickScaleFor(ticket_.desk().last(), ticket_.tick());
    const auto choices = bracketTickChoices(scale, count);
    const QSignalBlocker blocker(r.ticks);
    if (choices != r.choices) {
        r.choices = choices;
        r.ticks->clear();
        for (const std::int64_t n : choices) {
            r.ticks->addItem(bracketTickText(n, fmt));
        }
    } else {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            r.ticks->setItemText(static_cast<int>(i), bracketTickText(choices[i], fmt));
        }
    }
    int chosen = -1;
    if (count >= 1) {
        const auto at = std::find(choices.begin(), choices.end(), count);
        chosen = static_cast<int>(at - choices.begin());
    }
    r.ticks->setCurrentIndex(chosen);
    r.ticks->setToolTip(texts.bracketDistance());
    r.ticks->setAccessibleName(texts.bracketDistance());
}

void TicketExitsSection::refreshTrail() {
    const auto& texts = i18n::t();
    const ViewColors colors = ViewColors::of(this);
    const TrailBlockView view = trailBlockOf(ticket_);
    trailLabel_->setText(texts.ticket.autoTrail());
    setLabelLook(trailLabel_, view.active, colors);
    trailSwitch_->setOn(view.active);
    trailSwitch_->setEnabled(view.switchEnabled);
    trailSwitch_->setToolTip(view.switchTooltip);
    trailSwitch_->setAccessibleName(texts.ticket.autoTrail());
    running_->setVisible(view.running.has_value());
    running_->setText(view.running.value_or(QString()));
    setWindowTextColour(running_, colors.textSoft);
    trailBody_->setVisible(view.active);
    if (!view.active) {
        return;
    }

    const broker::TrailPlan& plan = ticket_.trailPlan();
    const QString bars = ticket_.desk().timeframe().label();
    bindTrailChoice<broker::TrailDistance>(
        *distance_, texts.trail.distance(), trading::trailDistanceOptions(kTrailPrefix),
        plan.distance, [this](broker::TrailDistance distance) {
            ticket_.setTrailPlan(ticket_.trailPlan().copyWith({.distance = distance}));
        });
    bindTrailChoice<broker::TrailUpdate>(
        *update_, texts.trail.move(), trading::trailUpdateOptions(kTrailPrefix, bars), plan.update,
        [this](broker::TrailUpdate update) {
            ticket_.setTrailPlan(ticket_.trailPlan().copyWith({.update = update}));
        });

    const bool atr = plan.distance == broker::TrailDistance::atr;
    const auto& t = texts.trail;
    const auto& tt = texts.ticket;
    struct Look {
        QString caption, suffix, tooltip;
    };
    const Look looks[] = {
        {t.startAfter(), t.suffixTicks(), tt.startAfterTicksTip()},  // start
        {t.trailBy(), t.suffixTicks(), tt.trailByTip()},             // by
        {t.step(), t.suffixTicks(), tt.stepTip()},                   // step
        {t.multiple(), t.suffixTimes(), tt.multipleTip()},           // multiple
        {t.length(), t.suffixBars(), tt.lengthTip({.bars = bars})},  // length
        {t.startAfter(), t.suffixAtr(), tt.startAfterAtrTip()},      // startAtr
    };
    for (const TrailFieldEntry& entry : kTrailFields) {
        const auto i = static_cast<std::size_t>(entry.field);
        CaptionedField* captioned = trailFields_[i];
        captioned->display(looks[i].caption, looks[i].suffix, looks[i].tooltip);
        captioned->field()->setShownText(ticket_.trailText(entry.field));
        const bool shown = entry.field == TrailField::step || entry.atr == atr;
        captioned->setVisible(shown);
    }
    refreshWorth();

    breakEven_->setCheckState(plan.breakEven ? Qt::Checked : Qt::Unchecked);
    breakEven_->setAccessibleName(t.breakEvenOnStart());
    breakEvenText_->setText(t.breakEvenOnStart());
    breakEvenRow_->setToolTip(tt.breakEvenTip());
    breakEven_->setToolTip(tt.breakEvenTip());
}

void TicketExitsSection::refreshWorth() {
    if (ticket_.disposed() || !trailBody_->isVisibleTo(this)) {
        return;
    }
    SymbolDesk& desk = ticket_.desk();
    const broker::TrailPlan& plan = ticket_.trailPlan();
    const std::optional<double> atr = plan.distance == broker::TrailDistance::atr
                                          ? desk.chartAtr(static_cast<int>(plan.atrLength))
                                          : std::nullopt;
    worth_->setLines(trading::trailWorthLines(
        desk.armable(plan), trading::TrailUnits{.tickSize = ticket_.tick()}, atr));
}

}  // namespace pm::app::terminal::ui
