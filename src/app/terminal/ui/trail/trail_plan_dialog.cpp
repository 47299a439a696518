#include "app/terminal/ui/trail/trail_plan_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/trail/trail_views.h"
#include "app/terminal/ui/view_colors.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::ui {

namespace {

const QString kPrefix = QStringLiteral("trail-plan");

QFont smallFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(10);
    return font;
}

}  // namespace

TrailPlanDialog::TrailPlanDialog(Args args, QWidget* parent)
    : QDialog(parent),
      args_(std::move(args)),
      distance_(args_.plan.distance),
      update_(args_.plan.update) {
    setModal(true);
    setObjectName(QStringLiteral("trail-plan"));
    auto* content = new QWidget(this);
    content->setFixedWidth(kContentWidth);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(8);
    distanceChoice_ = new TrailChoice(content);
    updateChoice_ = new TrailChoice(content);
    choices->addWidget(distanceChoice_, 1);
    choices->addWidget(updateChoice_, 1);
    column->addLayout(choices);

    const trading::TrailPlanDraft start = trading::TrailPlanDraft::of(args_.plan);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    startAtr_ = makeField(QStringLiteral("trail-plan-start-atr"), true, start.startAtr);
    multiple_ = makeField(QStringLiteral("trail-plan-atr-multiple"), true, start.multiple);
    length_ = makeField(QStringLiteral("trail-plan-atr-length"), true, start.length);
    start_ = makeField(QStringLiteral("trail-plan-start"), false, start.start);
    by_ = makeField(QStringLiteral("trail-plan-by"), false, start.by);
    step_ = makeField(QStringLiteral("trail-plan-step"), false, start.step);
    for (const Field* field : {&startAtr_, &multiple_, &length_, &start_, &by_, &step_}) {
        field->box->setParent(content);
        fields->addWidget(field->box, 1);
    }
    column->addLayout(fields);

    breakEven_ = new QCheckBox(content);
    breakEven_->setObjectName(QStringLiteral("trail-plan-break-even"));
    breakEven_->setChecked(args_.plan.breakEven);
    connect(breakEven_, &QCheckBox::toggled, this, [this] { refresh(); });
    column->addWidget(breakEven_);

    worth_ = new TrailWorth(content);
    worth_->setObjectName(QStringLiteral("trail-plan-worth"));
    column->addWidget(worth_);
    note_ = new WrappedLabel(content);
    note_->setObjectName(QStringLiteral("trail-plan-note"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    column->addWidget(note_);
    serverNote_ = new TrailServerNote(content);
    column->addWidget(serverNote_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(content);
    cancel_->setObjectName(QStringLiteral("trail-plan-cancel"));
    ok_ = new QPushButton(content);
    ok_->setObjectName(QStringLiteral("trail-plan-ok"));
    ok_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(ok_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, [this] {
        const broker::TrailPlan edited = plan();
        if (!edited.problem()) {
            chosen_ = edited;
            accept();
        }
    });
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

TrailPlanDialog::~TrailPlanDialog() = default;

TrailPlanDialog::Field TrailPlanDialog::makeField(const QString& key, bool decimal,
                                                  const QString& text) {
    Field field;
    field.box = new QWidget(this);
    auto* column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    field.label = new QLabel(field.box);
    field.label->setTextFormat(Qt::PlainText);
    field.label->setFont(smallFont(field.label->font()));
    column->addWidget(field.label);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    field.edit = new QLineEdit(text, field.box);
    field.edit->setObjectName(key);
    // The keyboard only; no characters are filtered.
    field.edit->setInputMethodHints(decimal ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    field.suffix = new QLabel(field.box);
    field.suffix->setTextFormat(Qt::PlainText);
    row->addWidget(field.edit, 1);
    row->addWidget(field.suffix);
    column->addLayout(row);
    connect(field.edit, &QLineEdit::textChanged, this, [this] { refresh(); });
    return field;
}

trading::TrailPlanDraft TrailPlanDialog::draft() const {
    return trading::TrailPlanDraft{
        .start = start_.edit->text(),
        .by = by_.edit->text(),
        .step = step_.edit->text(),
        .startAtr = startAtr_.edit->text(),
        .multiple = multiple_.edit->text(),
        .length = length_.edit->text(),
        .breakEven = breakEven_->isChecked(),
        .distance = distance_,
        .update = update_,
    };
}

broker::TrailPlan TrailPlanDialog::plan() const {
    return trading::trailPlanOf(draft(), args_.plan, args_.timeframe);
}

void TrailPlanDialog::refresh() {
    const auto& texts = i18n::t().trail;
    setWindowTitle(texts.dialogTitle({.symbol = args_.symbol}));

    bindTrailChoice<broker::TrailDistance>(*distanceChoice_, texts.distance(),
                                           trading::trailDistanceOptions(kPrefix), distance_,
                                           [this](broker::TrailDistance value) {
                                               distance_ = value;
                                               refresh();
                                           });
    bindTrailChoice<broker::TrailUpdate>(
        *updateChoice_, texts.move(), trading::trailUpdateOptions(kPrefix, args_.timeframe.label()),
        update_, [this](broker::TrailUpdate value) {
            update_ = value;
            refresh();
        });

    const bool atr = distance_ == broker::TrailDistance::atr;
    const struct {
        const Field& field;
        QString label;
        QString suffix;
        bool shown;
    } rows[] = {
        {startAtr_, texts.startAfter(), texts.suffixAtr(), atr},
        {multiple_, texts.multiple(), texts.suffixTimes(), atr},
        {length_, texts.length(), texts.suffixBars(), atr},
        {start_, texts.startAfter(), texts.suffixTicks(), !atr},
        {by_, texts.trailBy(), texts.suffixTicks(), !atr},
        {step_, texts.step(), texts.suffixTicks(), true},
    };
    for (const auto& row : rows) {
        row.field.label->setText(row.label);
        row.field.suffix->setText(row.suffix);
        row.field.edit->setAccessibleName(row.label);
        row.field.box->setVisible(row.shown);  // hidden fields keep what was typed
    }
    breakEven_->setText(texts.breakEvenOnStart());

    const broker::TrailPlan edited = plan();
    const std::optional<double> atrValue =
        atr && args_.atrFor
            ? args_.atrFor(static_cast<int>(std::clamp<std::int64_t>(edited.atrLength, 0, INT_MAX)))
            : std::nullopt;
    worth_->setLines(trading::trailWorthLines(edited, args_.units, atrValue));
    const auto problem = edited.problem();
    note_->setText(problem ? trading::trailProblemSentence(*problem)
                           : trading::trailPlanDescription(edited));
    cancel_->setText(i18n::t().common.cancel());
    ok_->setText(texts.ok());
    ok_->setEnabled(!problem);
}

}  // namespace pm::app::terminal::ui
