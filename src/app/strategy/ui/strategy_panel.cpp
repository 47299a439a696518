/*
 * Shows a bot's strategy as rule sentences, as read-only text or in an editor, and saves a changed
 * draft. The views keep little state of their own: they read the StrategyController and run
 * refresh whenever it reports a change. Edits travel the other way, from the editor, the sliders
 * and Discard into the controller, and come back through that same signal. StrategyPanel holds the
 * header and the three views, one of which, StrategyEnglish, contains the rules, the sliders and
 * the notice of a pending version. saveDraft asks through SaveDialog, awaits the controller's save
 * and reports the outcome in a snack bar.
 */
#include "app/strategy/ui/strategy_panel.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/rule_sentences.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_actions.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/rule_text.h"
#include "app/strategy/ui/strategy_editor.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/segmented_choice.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/whole_rows_scroll_area.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/shared_task.h"
#include "strategy_language/syntax_tree.h"

namespace pm::app::strategy {

namespace strategy_panel_view {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

constexpr int kRuleDot = 4;
constexpr int kChipGap = 6;

QLabel* wrappedLabel(QWidget* parent) {
    QLabel* label = terminal::plainLabel(parent);
    label->setWordWrap(true);
    return label;
}

bool sameRule(const api::StrategyRuleWire& a, const api::StrategyRuleWire& b) {
    // The line counts too, so a rule that merely moved within the text is a different rule and
    // gets a new row.
    return a.section == b.section && a.key == b.key && a.args == b.args && a.line == b.line;
}

bool sameRules(const std::vector<api::StrategyRuleWire>& a,
               const std::vector<api::StrategyRuleWire>& b) {
    // With both ends given, lists of different lengths compare as unequal and neither is read past
    // its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameRule);
}

// A clock given in the options wins over the system's, which lets a caller fix the time that the
// notice counts from.
core::Clock& clockOf(const StrategyPanelOptions& options) {
    return options.clock ? *options.clock : core::Clock::system();
}

BotVersions versionsOf(const StrategyController& controller) {
    // Without a status both of its versions stay empty, while the pending version and the next
    // rebalance still come from the controller.
    const auto& status = controller.status();
    return {.version = status ? status->version : std::nullopt,
            .tradingVersion = status ? status->tradingVersion : std::nullopt,
            .pendingVersion = controller.pendingVersion(),
            .nextRebalanceMs = controller.nextRebalance()};
}

// A row of a rule: a faint dot and the sentence.
QWidget* ruleRow(const api::StrategyRuleWire& rule, const QColor& dotColour,
                 const QColor& textColour, QWidget* parent) {
    // The row owns the dot and the sentence, so rebuild can drop a rule by deleting this one
    // widget.
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    // A rule's dot, as high as the sentence's first line and at its middle.
    auto* dot = new LineDot(kRuleDot, QFontMetrics(interfaceFont(12)).height(), dotColour, row);
    dot->setObjectName(QStringLiteral("rule-dot"));
    line->addWidget(dot, 0, Qt::AlignTop);
    auto* sentence = new RuleText(rule, {.color = textColour}, row);
    sentence->setObjectName(QStringLiteral("rule-sentence"));
    line->addWidget(sentence, 1);
    return row;
}

}  // namespace strategy_panel_view

using namespace strategy_panel_view;

// --- RuleList ---

RuleList::RuleList(std::vector<api::StrategyRuleWire> rules, bool hideInputs, QWidget* parent)
    : QWidget(parent), rules_(std::move(rules)), hideInputs_(hideInputs) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Calls rebuild directly, because setRules would find nothing changed and leave the column
    // empty.
    rebuild();
}

void RuleList::setRules(std::vector<api::StrategyRuleWire> rules, bool hideInputs) {
    // Equal rules keep their widgets, so the many refreshes that change something else do not tear
    // down the rows.
    if (hideInputs == hideInputs_ && sameRules(rules, rules_))
        return;
    rules_ = std::move(rules);
    hideInputs_ = hideInputs;
    rebuild();
}

std::vector<QWidget*> RuleList::ruleViews() const {
    std::vector<QWidget*> views;
    // Searches the whole tree, as each text sits inside a row widget. The pointers are valid until
    // the next rebuild deletes the rows.
    for (RuleText* text : findChildren<RuleText*>())
        views.push_back(text);
    return views;
}

void RuleList::rebuild() {
    // Taking an item out of the layout frees neither it nor its widget, so both are deleted. A
    // spacing item has no widget, and deleting null does nothing.
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const QColor dot = argb(theme.chrome.textFaint);
    bool first = true;
    // The order of the sections comes from ruleSections, not from the rules. A rule whose section
    // is not in that list gets no row.
    for (const auto& [id, title] : ruleSections(i18n::t())) {
        std::vector<const api::StrategyRuleWire*> shown;
        for (const api::StrategyRuleWire& rule : rules_) {
            // The strategy rule itself is never listed, and inputs are left out when the caller
            // shows them as sliders.
            if (rule.section != id || rule.key == u"strategy" ||
                (hideInputs_ && rule.key == u"input"))
                continue;
            shown.push_back(&rule);
        }
        if (shown.empty())
            continue;
        // The gap goes between sections that are really shown: if the first of three is empty, the
        // second starts at the top and only the third has a gap above it.
        if (!first)
            column_->addSpacing(10);
        first = false;
        column_->addWidget(new BotCaption(title, nullptr, this));
        for (const api::StrategyRuleWire* rule : shown)
            column_->addWidget(ruleRow(*rule, dot, softText(theme), this));
    }
}

// --- InputSlider ---

InputSlider::InputSlider(InputSliderShape shape, std::function<void(double)> onChanged,
                         QWidget* parent)
    : QWidget(parent), shape_(std::move(shape)), onChanged_(std::move(onChanged)) {
    // Reads shape_, since the parameter has already been moved from.
    setObjectName(QStringLiteral("input-") + shape_.name);
    setMaximumWidth(kMaxWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    name_ = terminal::plainLabel(this);
    name_->setFixedWidth(kNameWidth);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("input-slider"));
    value_ = terminal::plainLabel(this);
    value_->setFixedWidth(kValueWidth);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(name_);
    row->addWidget(slider_, 1);
    row->addWidget(value_);
    // The slider knows only whole positions; the shape turns a position into the input's number.
    // This fires for changes by the user, because setShape blocks the signals of its own.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (onChanged_)
            onChanged_(shape_.numberAt(position));
    });
    WindowContext::keepFollowing(*this, [this] { refreshLook(); });
    // Fills the widgets by the same path as later updates. The argument is passed by value, so
    // shape_ is copied and not moved into itself.
    setShape(shape_);
}

void InputSlider::setShape(InputSliderShape shape) {
    shape_ = std::move(shape);
    // Both setRange and setValue can emit valueChanged. Unblocked, showing the controller's value
    // would send it straight back through onChanged_ as if the user had moved the slider.
    const QSignalBlocker quiet(slider_);
    // The range must come before the value, which is clamped to the range in force: going from
    // 0..10 to 0..100 in the other order would cut position 60 down to 10.
    slider_->setRange(0, shape_.positions());
    slider_->setSingleStep(1);
    // A tenth of the range, at least one position: 200 positions give a step of 20, while 5 would
    // give 0 and are raised to 1.
    slider_->setPageStep(std::max(1, shape_.positions() / 10));
    // Tick marks appear for a shape that has a tick count of 50 or less; with 51 or with none the
    // track stays plain.
    slider_->setTickPosition(shape_.ticks && *shape_.ticks <= 50 ? QSlider::TicksBelow
                                                                 : QSlider::NoTicks);
    slider_->setValue(shape_.positionOf(shape_.value));
    slider_->setEnabled(shape_.enabled);
    slider_->setAccessibleName(shape_.name);
    // The name column has a fixed width, so a long name is cut and the tooltip shows it whole.
    name_->setText(name_->fontMetrics().elidedText(shape_.name, Qt::ElideRight, kNameWidth));
    name_->setToolTip(terminal::plainToolTip(shape_.name));
    value_->setText(shape_.valueText);
}

void InputSlider::refreshLook() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const terminal::TextStyle style = theme.number({.size = 11});
    terminal::setLabelLook(name_, style.font, style.color);
    terminal::setLabelLook(value_, style.font, style.color);
    // The name is cut again because the font has just been set and the old cut was measured with
    // the previous one.
    name_->setText(name_->fontMetrics().elidedText(shape_.name, Qt::ElideRight, kNameWidth));
}

// --- PendingVersionNotice ---

PendingVersionNotice::PendingVersionNotice(StrategyController& controller,
                                           StrategyPanelOptions options, QWidget* parent)
    : QWidget(parent), controller_(controller), options_(std::move(options)) {
    setObjectName(QStringLiteral("strategy-pending"));
    // Made without a parent, because the card created below receives it as its content.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label_ = wrappedLabel(content);
    apply_ = new QPushButton(content);
    apply_->setObjectName(QStringLiteral("strategy-pending-apply"));
    apply_->setFlat(true);
    apply_->setCursor(Qt::PointingHandCursor);
    column->addWidget(label_);
    column->addWidget(apply_, 0, Qt::AlignRight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new BotCard(content, std::nullopt, this));
    // An applyNow handler in the options replaces the usual path, which asks for confirmation
    // first. The confirmation is a coroutine and runs detached, so the click returns at once.
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (options_.applyNow)
            options_.applyNow();
        else
            core::detach(confirmRebalanceNow(this, controller_), QStringLiteral("apply now"));
    });
    connect(&controller_, &core::ChangeNotifier::changed, this, [this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
}

void PendingVersionNotice::setVersion(std::int64_t version, bool showApply) {
    // Stores both values before refresh, which also runs on its own after controller changes and
    // then reuses them.
    version_ = version;
    showApply_ = showApply;
    refresh();
}

void PendingVersionNotice::refresh() {
    const i18n::Translations& texts = i18n::t();
    const auto& pending = texts.strategy.pending;
    // version_ goes along as the second argument, so the call still has a version to work with
    // when the status is empty.
    const std::int64_t trading = tradingVersionOf(controller_.status(), version_);
    const std::optional<std::int64_t> next = controller_.nextRebalance();
    label_->setText(
        next ? pending.notice({.time = rebalanceTimeText(i18n::Fmt::current(), *next,
                                                         clockOf(options_).nowMilliseconds()),
                               .trading = trading,
                               .version = version_})
             : pending.noticeUnscheduled({.trading = trading, .version = version_}));
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    terminal::setLabelLook(label_, interfaceFont(12), argb(theme.chrome.warning));
    apply_->setText(pending.applyNow({.version = version_}));
    apply_->setVisible(showApply_);
    // Disabled while the controller is busy. The controller's change signal brings refresh back
    // here to enable it again.
    apply_->setEnabled(!controller_.busy());
}

// --- StrategyEnglish ---

StrategyEnglish::StrategyEnglish(StrategyController& controller, StrategyPanelOptions options,
                                 QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("strategy-english"));
    // All sections are created once and in a fixed order; refresh only shows, hides and fills
    // them. The controller is held by reference and must outlive this widget.
    auto* scroll = new terminal::WholeRowsScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(8);

    // The notice is the last user of the options, so they are moved into it.
    pending_ = new PendingVersionNotice(controller_, std::move(options), content);
    doesNotCheck_ = wrappedLabel(content);
    doesNotCheck_->setObjectName(QStringLiteral("strategy-does-not-check"));
    savedText_ = terminal::plainLabel(content);
    savedText_->setObjectName(QStringLiteral("strategy-saved-text"));
    // Lets the user select the saved text with the mouse and copy it.
    savedText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    empty_ = terminal::plainLabel(content);
    empty_->setObjectName(QStringLiteral("strategy-empty"));
    rules_ = new RuleList({}, false, content);

    inputs_ = new QWidget(content);
    inputs_->setObjectName(QStringLiteral("strategy-inputs"));
    auto* inputColumn = new QVBoxLayout(inputs_);
    inputColumn->setContentsMargins(0, 12, 0, 0);
    inputColumn->setSpacing(6);
    // refreshInputs finds this caption by type as the one BotCaption below inputs_. A second one
    // added here would make that lookup ambiguous.
    inputColumn->addWidget(new BotCaption(QString(), nullptr, inputs_));
    sliderColumn_ = new QVBoxLayout;
    sliderColumn_->setSpacing(4);
    inputColumn->addLayout(sliderColumn_);
    auto* hint = terminal::plainLabel(inputs_);
    // The hint is found by this name and not by type, because the sliders bring labels of their
    // own.
    hint->setObjectName(QStringLiteral("strategy-input-hint"));
    inputColumn->addWidget(hint);

    waiting_ = new QWidget(content);
    waiting_->setObjectName(QStringLiteral("strategy-waiting"));
    auto* waitingColumn = new QVBoxLayout(waiting_);
    waitingColumn->setContentsMargins(0, 14, 0, 0);
    waitingColumn->setSpacing(6);
    waitingCaption_ = new BotCaption(QString(), nullptr, waiting_);
    chips_ = new QWidget(waiting_);
    // The layout installs itself on chips_ through its constructor; refreshWaiting reaches it
    // again with chips_->layout().
    new terminal::FlowLayout(chips_, kChipGap, kChipGap);
    waitingColumn->addWidget(waitingCaption_);
    waitingColumn->addWidget(chips_);

    for (QWidget* item : std::initializer_list<QWidget*>{pending_, doesNotCheck_, savedText_,
                                                         empty_, rules_, inputs_, waiting_})
        column->addWidget(item);
    // Takes up the spare height, so a short strategy stays at the top instead of being spread out.
    column->addStretch(1);

    connect(&controller_, &core::ChangeNotifier::changed, this, [this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

std::vector<InputSlider*> StrategyEnglish::sliders() const {
    // The pointers last until the set of input names changes, when refreshInputs replaces the
    // sliders.
    return sliders_;
}

std::vector<QLabel*> StrategyEnglish::waitingChips() const {
    // Each refresh replaces the chips, so these pointers should not be kept across a controller
    // change.
    return chipViews_;
}

void StrategyEnglish::refresh() {
    const i18n::Translations& texts = i18n::t();
    const auto& panel = texts.strategy.panel;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    // A closed bot can no longer be changed, and here that removes the apply button, the error
    // line and the sliders.
    const bool closed = controller_.closed();

    const std::optional<std::int64_t> pendingVersion = controller_.pendingVersion();
    pending_->setVisible(pendingVersion.has_value());
    if (pendingVersion)
        pending_->setVersion(*pendingVersion, !closed);

    // While no check result is there yet, nothing is reported as wrong.
    const bool hasErrors = controller_.check() && !controller_.check()->errors.empty();
    doesNotCheck_->setVisible(!closed && hasErrors);
    doesNotCheck_->setText(panel.doesNotCheck());
    terminal::setLabelLook(doesNotCheck_, interfaceFont(12), argb(theme.chart->down));

    // Used twice: it shows the sliders, and it makes the rule list leave out the input rules, so
    // an input does not appear in both places.
    const bool inputsShown = !closed && !controller_.inputs().empty();
    const std::vector<api::StrategyRuleWire>& rules = controller_.rules();
    const api::StrategyVersionWire* current = controller_.current();
    // A closed bot whose rules are empty falls back to the text of its saved version. The test
    // includes current, which is what allows the dereference below.
    const bool showSaved = rules.empty() && closed && current;
    savedText_->setVisible(showSaved);
    if (showSaved)
        savedText_->setText(current->text);
    terminal::setLabelLook(savedText_, codeFont(12), strongText(theme));
    // Of the rules, the saved text and this line exactly one is visible: non-empty rules win, then
    // the saved text, then this.
    empty_->setVisible(rules.empty() && !showSaved);
    empty_->setText(panel.empty());
    terminal::setLabelLook(empty_, interfaceFont(12), softText(theme));
    rules_->setVisible(!rules.empty());
    rules_->setRules(rules, inputsShown);

    refreshInputs(inputsShown);
    refreshWaiting();
}

void StrategyEnglish::refreshInputs(bool shown) {
    inputs_->setVisible(shown);
    const i18n::Translations& texts = i18n::t();
    inputs_->findChild<BotCaption*>()->setText(texts.strategy.panel.inputs());
    auto* hint = inputs_->findChild<QLabel*>(QStringLiteral("strategy-input-hint"));
    hint->setText(texts.strategy.panel.inputHint());
    terminal::setLabelLook(hint, interfaceFont(10),
                           argb(WindowContext::themeOf(this).chrome.textFaint));

    // Stays empty when the inputs are hidden, which then counts as a change of names and deletes
    // any sliders left.
    std::vector<InputSliderShape> shapes;
    if (shown) {
        for (const strategy_language::InputStatement* input : controller_.inputs())
            shapes.push_back(inputSliderShape(*input, i18n::Fmt::current()));
    }
    // Sliders are kept when the names match in number and order. A refresh may arrive in the
    // middle of a drag, and deleting the slider then would end the drag and destroy the sender of
    // the running signal.
    bool sameNames = shapes.size() == sliders_.size();
    for (std::size_t i = 0; sameNames && i < shapes.size(); ++i)
        sameNames = sliders_[i]->shape().name == shapes[i].name;
    if (sameNames) {
        // The same inputs with new values or limits: each slider takes its new shape in place,
        // without reporting a change.
        for (std::size_t i = 0; i < shapes.size(); ++i)
            sliders_[i]->setShape(shapes[i]);
        return;
    }
    for (InputSlider* slider : sliders_)
        delete slider;
    sliders_.clear();
    for (InputSliderShape& shape : shapes) {
        // Copied first, as the shape is moved away in the next statement. The callback owns this
        // copy and sends its value to the controller by name, not by position.
        const QString name = shape.name;
        auto* slider = new InputSlider(
            std::move(shape), [this, name](double value) { controller_.setInput(name, value); },
            inputs_);
        sliderColumn_->addWidget(slider, 0, Qt::AlignLeft);
        sliders_.push_back(slider);
    }
}

void StrategyEnglish::refreshWaiting() {
    // Points into the controller's picks, so the list serves only within this call.
    std::vector<const api::StrategyPickWire*> waiting;
    if (const auto& status = controller_.status(); status && status->picks) {
        for (const api::StrategyPickWire& pick : *status->picks) {
            if (pick.state == u"waiting")
                waiting.push_back(&pick);
        }
    }
    waiting_->setVisible(!waiting.empty());
    // The chips are plain labels with no drag or focus to preserve, so they are simply rebuilt,
    // unlike the sliders.
    for (QLabel* chip : chipViews_)
        delete chip;
    chipViews_.clear();
    // Leaves after the old chips are gone and the section is hidden; the caption is not needed
    // then.
    if (waiting.empty())
        return;
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    waitingCaption_->setText(
        ofTradingVersion(texts, versionsOf(controller_), texts.strategy.panel.waiting()));
    waitingCaption_->setToolTip(texts.strategy.panel.waitingDetail());
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    for (const api::StrategyPickWire* pick : waiting) {
        QLabel* chip = terminal::plainLabel(chips_);
        chip->setObjectName(QStringLiteral("waiting-") + pick->symbol);
        chip->setText(pick->symbol);
        chip->setToolTip(terminal::plainToolTip(
            pickSentence(texts, fmt, *pick, terminal::ContractCatalog::instance())));
        chip->setContentsMargins(8, 3, 8, 3);
        chip->setStyleSheet(QStringLiteral("border:1px solid %1;border-radius:4px;")
                                .arg(argb(theme.chrome.border).name(QColor::HexArgb)));
        terminal::setLabelLook(chip, interfaceFont(11, QFont::DemiBold), strongText(theme));
        // Being a child of chips_ does not place a chip; the flow layout has to be told about it
        // as well.
        chips_->layout()->addWidget(chip);
        chipViews_.push_back(chip);
    }
}

// --- StrategyPanel ---

StrategyPanel::StrategyPanel(StrategyController& controller, StrategyPanelOptions options,
                             QWidget* parent)
    : QWidget(parent), controller_(controller), view_(options.view) {
    // view_ was read from the options in the initializer list, before they are moved into
    // StrategyEnglish further down.
    setObjectName(QStringLiteral("strategy-panel"));
    const i18n::Translations& texts = i18n::t();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    row->addWidget(new BotCaption(texts.strategy.panel.title(), nullptr, header), 1);
    unsaved_ = terminal::plainLabel(header);
    unsaved_->setObjectName(QStringLiteral("strategy-unsaved"));
    discard_ = new QPushButton(header);
    discard_->setObjectName(QStringLiteral("strategy-discard"));
    discard_->setFlat(true);
    save_ = new QPushButton(header);
    save_->setObjectName(QStringLiteral("strategy-save"));
    save_->setDefault(false);
    auto* choice = new terminal::SegmentedChoiceOf<StrategyView>(
        {{StrategyView::english, texts.strategy.panel.english()},
         {StrategyView::text, texts.strategy.panel.text()}},
        view_, false, header);
    choice->setObjectName(QStringLiteral("strategy-view"));
    choice->onChanged = [this](StrategyView view) { setView(view); };
    // The member has a less specific type than the choice itself, so refresh casts it back. That
    // cast relies on the StrategyView used here.
    choice_ = choice;
    for (QWidget* item : std::initializer_list<QWidget*>{unsaved_, discard_, save_, choice_})
        row->addWidget(item);
    column->addWidget(header);

    auto* divider = new QFrame(this);
    // No member holds the divider; refresh finds it by this name to colour it.
    divider->setObjectName(QStringLiteral("strategy-divider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    body_ = new QStackedWidget(this);
    english_ = new StrategyEnglish(controller_, std::move(options), body_);
    closedText_ = new QTextEdit(body_);
    closedText_->setObjectName(QStringLiteral("strategy-closed-text"));
    closedText_->setReadOnly(true);
    closedText_->setAcceptRichText(false);
    closedText_->setFrameShape(QFrame::NoFrame);
    editor_ = new StrategyEditor(controller_.catalog(), {}, body_);
    // The stack keeps all three views alive, so switching between them does not lose a scroll
    // position or a selection.
    for (QWidget* view : std::initializer_list<QWidget*>{english_, closedText_, editor_})
        body_->addWidget(view);
    column->addWidget(body_, 1);

    // Typed text goes to the controller, whose change then leads through refresh to setText with
    // the controller's text. The controller thus holds the draft, and the editor displays it.
    connect(editor_, &StrategyEditor::edited, this,
            [this](const QString& text) { controller_.edit(text); });
    connect(discard_, &QPushButton::clicked, this, [this] { discard(); });
    // Saving waits for a dialog and a reply, so it runs detached from the click. The panel serves
    // as the context for the dialog and the message.
    connect(save_, &QPushButton::clicked, this,
            [this] { core::detach(saveDraft(this, controller_), QStringLiteral("save draft")); });
    connect(&controller_, &core::ChangeNotifier::changed, this, [this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void StrategyPanel::setView(StrategyView view) {
    // Stops a loop as well: refresh sets the choice's selected value, and should the choice report
    // that back, view_ already matches and nothing more happens.
    if (view == view_)
        return;
    view_ = view;
    refresh();
}

void StrategyPanel::discard() {
    // Discarding is an ordinary edit back to the current version's text, so the check and the
    // unsaved mark follow from the controller as after typing. Without a current version it does
    // nothing.
    if (const api::StrategyVersionWire* current = controller_.current())
        controller_.edit(current->text);
}

void StrategyPanel::refresh() {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const bool closed = controller_.closed();
    const bool unsaved = showsUnsaved(closed, controller_.dirty(), controller_.text());
    unsaved_->setVisible(unsaved);
    unsaved_->setText(texts.strategy.panel.unsaved());
    terminal::setLabelLook(unsaved_, interfaceFont(11), argb(theme.chrome.warning));
    // A draft for which no bot exists yet can be unsaved too, but it has no version to return to,
    // so only Save is offered.
    discard_->setVisible(unsaved && controller_.hasBot());
    discard_->setText(texts.strategy.discard());
    // Without a saved version known there is nothing to go back to.
    discard_->setEnabled(controller_.current() != nullptr);
    save_->setVisible(unsaved);
    // Names the number that follows the known versions; saveDraft works it out again on the click.
    save_->setText(texts.strategy.saveVersion(
        {.version = QString::number(nextVersionNumber(controller_.versions()))}));
    const auto& check = controller_.check();
    // Needs a finished check without errors and an idle controller, so a draft not yet checked
    // cannot be saved.
    save_->setEnabled(check && check->errors.empty() && !controller_.busy());
    // Brings the control in line when the view was changed through setView rather than by a click
    // on it.
    static_cast<terminal::SegmentedChoiceOf<StrategyView>*>(choice_)->setSelectedValue(view_);

    if (auto* divider = findChild<QFrame*>(QStringLiteral("strategy-divider"))) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, argb(theme.chrome.divider));
        divider->setPalette(palette);
    }

    // The English view serves open and closed bots alike. In the text view a closed bot gets the
    // read-only field and an open one the editor.
    if (view_ == StrategyView::english) {
        body_->setCurrentWidget(english_);
    } else if (closed) {
        const api::StrategyVersionWire* current = controller_.current();
        const QString text = current ? current->text : controller_.text();
        // Setting the text resets the cursor and the scroll position, so it is done only when the
        // text differs; otherwise any controller change would throw the reader back to the top.
        if (closedText_->toPlainText() != text)
            closedText_->setPlainText(text);
        closedText_->setFont(codeFont(12));
        QPalette palette = closedText_->palette();
        palette.setColor(QPalette::Text, strongText(theme));
        closedText_->setPalette(palette);
        body_->setCurrentWidget(closedText_);
    } else {
        editor_->setText(controller_.text());
        body_->setCurrentWidget(editor_);
    }
}

// --- SaveDialog ---

SaveDialog::SaveDialog(std::int64_t version, bool running, std::optional<QString> nextTime,
                       QWidget* parent)
    : QDialog(parent) {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = WindowContext::themeOf(parent);
    setObjectName(QStringLiteral("strategy-save-dialog"));
    setModal(true);
    setFixedWidth(kWidth);
    const QString title = texts.strategy.saveVersion({.version = QString::number(version)});
    setWindowTitle(title);

    // The content scrolls on a short window; the actions stay below it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 14);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 0);
    column->setSpacing(8);
    // Here and below, widgets are created with the dialog as parent and move into the scrolling
    // body when its column takes them.
    QLabel* heading = terminal::plainLabel(this);
    heading->setText(title);
    terminal::setLabelLook(heading, interfaceFont(15, QFont::Bold), argb(theme.chrome.text));
    column->addWidget(heading);

    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("strategy-save-note"));
    note_->setPlaceholderText(texts.strategy.saveNote());
    note_->setAccessibleName(texts.strategy.saveNote());
    note_->setMaxLength(kNoteLimit);  // UTF-16 units, as the server counts
    counter_ = terminal::plainLabel(this);
    counter_->setAlignment(Qt::AlignRight);
    terminal::setLabelLook(counter_, interfaceFont(10), argb(theme.chrome.textFaint));
    // One function sets the counter at the start and after each change of the note.
    const auto count = [this] {
        counter_->setText(QStringLiteral("%1/%2").arg(note_->text().size()).arg(kNoteLimit));
    };
    count();
    connect(note_, &QLineEdit::textChanged, this, count);
    connect(note_, &QLineEdit::returnPressed, this, [this] { confirm(); });
    column->addWidget(note_);
    column->addWidget(counter_);

    // The question when to apply arises only for a running bot. Otherwise the two buttons are not
    // created, and confirm has to allow for that.
    if (running) {
        column->addSpacing(8);
        column->addWidget(new BotCaption(texts.strategy.apply.title(), nullptr, this));
        next_ = new QRadioButton(nextTime ? texts.strategy.apply.next({.time = *nextTime})
                                          : texts.strategy.apply.nextUnscheduled(),
                                 this);
        next_->setObjectName(QStringLiteral("strategy-apply-next"));
        // Waiting for the next rebalance is the default. Radio buttons with the same parent
        // exclude each other, so choosing one clears the other.
        next_->setChecked(true);
        now_ = new QRadioButton(texts.strategy.apply.now(), this);
        now_->setObjectName(QStringLiteral("strategy-apply-now"));
        QLabel* detail = wrappedLabel(this);
        detail->setText(texts.strategy.apply.nowDetail(
            {.limit = i18n::Fmt::current().number(kHandRebalanceLimit, 0)}));
        terminal::keepGapBefore(*detail, 24);
        terminal::setLabelLook(detail, interfaceFont(11), softText(theme));
        column->addWidget(next_);
        column->addWidget(now_);
        column->addWidget(detail);
    }

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(texts.common.cancel(), this);
    cancel_->setObjectName(QStringLiteral("strategy-save-cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the note could
    // then also click one of them. With both switched off, Enter acts through returnPressed alone.
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(texts.common.save(), this);
    save_->setObjectName(QStringLiteral("strategy-save-confirm"));
    save_->setAutoDefault(false);
    actions->setContentsMargins(20, 0, 20, 0);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    outer->addLayout(actions);
    body->adjustSize();
    // The dialog opens high enough for the whole body up to the limit; a taller body scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), kMaxBodyHeight));
    // Rejecting leaves choice_ as it was, without an answer, and saveDraft takes that as a
    // cancelled save.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { confirm(); });
    note_->setFocus();
}

void SaveDialog::confirm() {
    // The choice must be stored before accept, because accept emits finished and the handler in
    // askToSave reads it right then.
    choice_ = SaveChoice{.applyNow = now_ && now_->isChecked(), .note = note_->text()};
    accept();
}

// --- saveDraft ---

namespace {

// The dialog's answer, whichever way it ends.
QCoro::Task<std::optional<SaveChoice>> askToSave(QWidget* context, std::int64_t version,
                                                 bool running, std::optional<QString> nextTime) {
    // The dialog is a child of the window and can be deleted with it during the wait, hence the
    // guarded pointer.
    QPointer<SaveDialog> dialog =
        new SaveDialog(version, running, std::move(nextTime), context->window());
    core::Completer<std::optional<SaveChoice>> answer;
    // Runs for Save, Cancel and Escape alike; the choice tells them apart, being empty unless
    // confirm ran.
    QObject::connect(dialog.data(), &QDialog::finished, [answer, dialog](int) mutable {
        answer.tryComplete(dialog ? dialog->choice() : std::nullopt);
    });
    // If the dialog dies without finishing, this ends the wait with no choice. After a normal
    // finish the answer is already there and this adds nothing.
    QObject::connect(dialog.data(), &QObject::destroyed,
                     [answer]() mutable { answer.tryComplete(std::nullopt); });
    // Shows the dialog and returns at once, so the wait below is a suspended coroutine and not a
    // nested event loop.
    dialog->open();
    const core::SharedTask<std::optional<SaveChoice>> answered = answer.future();
    std::optional<SaveChoice> choice = co_await answered;
    // The coroutine may resume from inside the dialog's own finished signal, so the deletion is
    // left to the event loop.
    if (dialog)
        dialog->deleteLater();
    co_return choice;
}

void showSaveMessage(const QPointer<QWidget>& context, const QString& text) {
    // The widget may have gone while the save ran; there is then no window left to show the
    // message in.
    if (!context)
        return;
    if (WindowContext* window = WindowContext::find(context))
        terminal::showSnackBar(window->overlays(), text);
}

}  // namespace

QCoro::Task<void> saveDraft(QWidget* context, StrategyController& controller) {
    // Guards the widget across both waits. The controller is a plain reference and is used after
    // the dialog, so the caller must keep it alive until the save ends.
    const QPointer<QWidget> caller = context;
    if (!caller)
        co_return;
    try {
        // These values only word the dialog and are read before it opens. The message at the end
        // uses the version in the reply, which may differ.
        const std::int64_t version = nextVersionNumber(controller.versions());
        const bool running = controller.running();
        std::optional<QString> nextTime;
        if (const std::optional<std::int64_t> next = controller.nextRebalance())
            nextTime =
                i18n::Fmt::current().time(QDateTime::fromMSecsSinceEpoch(*next).toLocalTime());
        const std::optional<SaveChoice> choice =
            co_await askToSave(caller, version, running, std::move(nextTime));
        // A cancelled dialog ends quietly: nothing is sent and no message appears.
        if (!choice)
            co_return;
        // The note is sent as typed, unless it holds nothing but blanks.
        const std::optional<QString> note =
            choice->note.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(choice->note);
        const StrategySaveOptions options{.applyNow = choice->applyNow};
        // The note and the options are named locals, so they live in the coroutine's frame for as
        // long as the save runs.
        const api::StrategyVersionWire saved = co_await controller.save(note, options);
        const i18n::Translations& texts = i18n::t();
        showSaveMessage(caller, choice->applyNow
                                    ? texts.strategy.apply.saved({.version = saved.version})
                                    : texts.strategy.saved({.version = saved.version}));
    } catch (...) {
        // Covers the dialog as well as the save, so no exception leaves this coroutine from
        // either. A refusal that botRefusalText recognises gets its own wording, and anything else
        // the general failure text.
        const i18n::Translations& texts = i18n::t();
        showSaveMessage(caller,
                        botRefusalText(texts, i18n::Fmt::current(), std::current_exception())
                            .value_or(texts.strategy.saveFailed()));
    }
}

}  // namespace pm::app::strategy
