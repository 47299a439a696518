/*
 * Shows a study's settings in a dialog with an inputs tab and a style tab, and runs it as a
 * coroutine that waits for the answer. A control writes the user's change into the shared
 * IndicatorSettingsState, whose changed signal brings every control back in line through refresh.
 * The dialog reports its end once through closedWith, whether it is closed or destroyed. The
 * coroutine wraps all this in an edit group on the chart controller and, when the dialog was not
 * accepted, puts the unedited indicator back before the group ends.
 */
#include "app/terminal/ui/chart_controls/indicator_settings_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "app/i18n/locale_settings.h"
#include "app/terminal/chart_controls/indicator_settings.h"
#include "app/terminal/chart_controls/study_labels.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/indicator_settings_controls.h"
#include "app/terminal/ui/chart_controls/study_style_tab.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"

namespace pm::app::terminal::ui {

using chart_controls::IndicatorSettingsState;

namespace {

constexpr int kSideMargin = 20;
constexpr int kButtonGap = 8;
// Used both for the row's margins and for the room computed in arrangeButtons, so the two stay in
// step.
constexpr int kSettingsButtonRowSide = 12;
constexpr int kSettingsTabPadding = 16;
constexpr int kSettingsTabHeight = 36;
constexpr int kSettingsTabIndicator = 2;

// The two tabs: labels in the strong text colour when selected, else the muted one, over an
// accent line under the selected tab and the border line along the bar.
class SettingsTabBar : public QTabBar {
  public:
    explicit SettingsTabBar(QWidget* parent) : QTabBar(parent) {
        setExpanding(false);
        setUsesScrollButtons(true);
        // The base line is left out because paintEvent draws the border itself.
        setDrawBase(false);
        setElideMode(Qt::ElideNone);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // Measured in the font that paintEvent draws with, or the labels would not fit. A label 40
    // pixels wide gives a tab of 40 + 2 * 16 = 72 by 36.
    QSize tabSizeHint(int index) const override {
        const QFontMetrics metrics(labelFont());
        return {metrics.horizontalAdvance(tabText(index)) + 2 * kSettingsTabPadding,
                kSettingsTabHeight};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent*) override {
        const ChartControlsStyle style = ChartControlsStyle::of(this);
        QPainter painter(this);
        // Drawn first so that the accent covers it. In a bar 36 pixels high the border is row 35,
        // and the accent of a full-height tab takes rows 34 and 35.
        painter.fillRect(QRect(0, height() - 1, width(), 1), style.border);
        painter.setFont(labelFont());
        for (int i = 0; i < count(); ++i) {
            const QRect box = tabRect(i);
            const bool selected = i == currentIndex();
            painter.setPen(selected ? style.textStrong : style.textSoft);
            painter.drawText(box, Qt::AlignCenter, tabText(i));
            if (selected) {
                painter.fillRect(QRect(box.left(), box.bottom() + 1 - kSettingsTabIndicator,
                                       box.width(), kSettingsTabIndicator),
                                 style.accent);
            }
        }
    }

  private:
    QFont labelFont() const {
        return fontAtPixels(font(), IndicatorSettingsDialog::kTextSize, QFont::Medium);
    }
};

// QTabWidget::setTabBar is protected, hence the subclass; Qt wants it called before the first page
// is added, so it happens in the constructor.
class SettingsTabs : public QTabWidget {
  public:
    explicit SettingsTabs(QWidget* parent) : QTabWidget(parent) {
        setTabBar(new SettingsTabBar(this));
    }
};

// The length is passed along because a string_view need not end in a null character.
QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The value an input control starts from: the state's, else the input's default.
core::Json inputValue(const IndicatorSettingsState& state, const market::StudyInput& input) {
    const core::Json& inputs = state.draft().inputs;
    if (inputs.is_object()) {
        const auto it = inputs.find(input.key);
        // A stored null counts as no value, just like a missing key, and falls through to the
        // default.
        if (it != inputs.end() && !it->is_null()) {
            return *it;
        }
    }
    return market::studyValueToJson(input.defaultValue);
}

}  // namespace

IndicatorSettingsDialog::IndicatorSettingsDialog(chart::ChartController* controller,
                                                 chart::StudyIndicatorPtr unedited, QWidget* parent)
    : QDialog(parent), state_(new IndicatorSettingsState(controller, std::move(unedited))) {
    setObjectName(QStringLiteral("indicator-settings"));
    // The dialog owns the state. It must exist before buildInputs and the style tab, which both
    // read from it.
    state_->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kSideMargin, 16, 12, 4);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("indicator-settings-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(fontAtPixels(title_->font(), kTitleSize, QFont::DemiBold));
    header->addWidget(title_, 1);
    close_ = makeDialogClose(*this, QStringLiteral("indicator-close"));
    header->addWidget(close_);
    column->addLayout(header);

    tabs_ = new SettingsTabs(this);
    tabs_->setObjectName(QStringLiteral("indicator-tabs"));
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(true);
    tabs_->tabBar()->setExpanding(false);
    // The tabs start without text; refreshTexts names them by position, so inputs must stay at 0
    // and style at 1.
    tabs_->addTab(buildInputs(), QString());
    style_ = new StudyStyleTab(*state_, this);
    tabs_->addTab(style_, QString());
    tabs_->setCurrentIndex(0);
    column->addWidget(tabs_, 1);
    column->addWidget(new ChartDivider(Qt::Horizontal, 1, this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kSettingsButtonRowSide, 8, kSettingsButtonRowSide, 12);
    buttons->setSpacing(kButtonGap);
    defaults_ = new QPushButton(this);
    defaults_->setObjectName(QStringLiteral("indicator-defaults"));
    defaults_->setFlat(true);
    connect(defaults_, &QPushButton::clicked, this, [this] { state_->defaults(); });
    buttons->addWidget(defaults_);
    buttons->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("indicator-cancel"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("indicator-ok"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    // A plain QBoxLayout rather than a QHBoxLayout, as arrangeButtons turns its direction between
    // a row and a column.
    endButtons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    endButtons_->setSpacing(kButtonGap);
    endButtons_->addWidget(cancel_, 0, Qt::AlignTrailing);
    endButtons_->addWidget(ok_, 0, Qt::AlignTrailing);
    buttons->addLayout(endButtons_);
    column->addLayout(buttons);

    // Enter belongs to the fields (a number commits on it), never to a button.
    for (QPushButton* button : {close_, defaults_, cancel_, ok_}) {
        // Push buttons inside a QDialog are auto-default from the start, so this has to be turned
        // off on each one.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(state_, &core::ChangeNotifier::changed, this, &IndicatorSettingsDialog::refresh);
    // Both calls need all widgets in place. The refresh also gives check boxes and symbol fields
    // their first value, which inputControl does not set.
    refreshTexts();
    refresh();
    WindowContext::followLanguage(*this, [this] { refreshTexts(); });
}

IndicatorSettingsDialog::~IndicatorSettingsDialog() {
    // Covers a dialog destroyed without passing through done, for example together with its
    // parent; whoever waits on closedWith then gets a cancel instead of waiting on.
    if (!reported_) {
        reported_ = true;
        emit closedWith(false);
    }
}

// Builds the first tab: a single note when the study has no inputs, else a scrolling column with
// one labelled control per input, in the order of the study's metadata.
QWidget* IndicatorSettingsDialog::buildInputs() {
    const market::StudyMeta& meta = state_->meta();
    if (meta.inputs.empty()) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(20, 20, 20, 20);
        // Set on this path alone, so refreshTexts tests the pointer before writing the note's
        // text.
        noInputs_ = new WrappedLabel(page);
        noInputs_->setObjectName(QStringLiteral("inputs-none"));
        noInputs_->setTextFormat(Qt::PlainText);
        noInputs_->setWordWrap(true);
        noInputs_->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(noInputs_);
        layout->addStretch(1);
        return page;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("indicator-inputs-tab"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is why the horizontal scroll bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kSideMargin, 12, kSideMargin, 12);
    column->setSpacing(0);
    const i18n::StudyTextMap texts = i18n::t().studies();
    for (const market::StudyInput& input : meta.inputs) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 4);
        auto* label = new QLabel(content);
        label->setTextFormat(Qt::PlainText);
        label->setFont(fontAtPixels(label->font(), kTextSize));
        // The text found for the input's key is preferred; without one the label from the metadata
        // is shown.
        label->setText(chart_controls::studyEntryText(
                           texts, meta, chart_controls::StudySection::inputs, fromStd(input.key))
                           .value_or(fromStd(input.label)));
        row->addWidget(label, 1);
        QWidget* control = inputControl(input, content);
        // The name is built from the key: an input with the key length is found as input-length.
        control->setObjectName(QStringLiteral("input-%1").arg(fromStd(input.key)));
        control->setFixedWidth(kControlWidth);
        control->setAccessibleName(label->text());
        row->addWidget(control);
        column->addLayout(row);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    // QScrollArea::setWidget turns the content's background fill on: the dialog's panel shows.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Makes the control for one input and adds a refresher that later shows the state's value in it.
// The lambdas hold raw pointers to the state and the control, which live as long as the dialog,
// and their own copies of the key or input.
QWidget* IndicatorSettingsDialog::inputControl(const market::StudyInput& input, QWidget* parent) {
    IndicatorSettingsState* state = state_;
    const std::string key = input.key;
    switch (input.kind) {
        case market::StudyInputKind::integer:
        case market::StudyInputKind::decimal: {
            const bool decimals = input.kind == market::StudyInputKind::decimal;
            auto* field =
                new NumberField({.decimals = decimals, .min = input.min, .max = input.max},
                                chart_controls::inputNumber(state->draft().inputs, input), parent);
            // A decimal goes into the state as a floating-point JSON number; a whole-number field
            // converts first, so that the stored value has the type its input expects.
            field->onCommit = [state, key, decimals](double value) {
                state->setInput(
                    key, decimals ? core::Json(value) : chart_controls::integerInputValue(value));
            };
            inputRefreshers_.push_back([field, state, input] {
                field->setValue(chart_controls::inputNumber(state->draft().inputs, input));
            });
            return field;
        }
        case market::StudyInputKind::boolean: {
            auto* check = new QCheckBox(parent);
            // A check box that reports no state counts as cleared.
            connect(check, &QCheckBox::stateChanged, this,
                    [state, key](int checked) { state->setInput(key, checked == Qt::Checked); });
            inputRefreshers_.push_back([check, state, input] {
                const core::Json value = inputValue(*state, input);
                // A value that is not a boolean shows as cleared.
                const bool on = value.is_boolean() && value.get<bool>();
                if (check->isChecked() != on) {
                    // Without the block, showing a value would write it to the state again from
                    // within that state's own change signal.
                    const QSignalBlocker quiet(check);
                    check->setChecked(on);
                }
            });
            return check;
        }
        case market::StudyInputKind::source:
        case market::StudyInputKind::choice: {
            auto* menu = new StudyMenu(parent);
            std::vector<StudyMenu::Entry> entries;
            const i18n::StudyTextMap texts = i18n::t().studies();
            if (input.kind == market::StudyInputKind::source) {
                for (const market::StudySource source : market::kAllStudySources) {
                    const QString name = fromStd(market::sourceName(source));
                    // The lookup yields a pointer, null when the language has no label for this
                    // source; the source's built-in label is used then.
                    const QString* label = texts.sources.value(name);
                    entries.push_back(
                        {.value = std::string(market::sourceName(source)),
                         .label = label ? *label : fromStd(market::sourceLabel(source))});
                }
            } else {
                for (const std::string& choice : input.choices) {
                    entries.push_back({.value = choice,
                                       .label = chart_controls::studyChoiceLabel(
                                           texts, state->meta(), input, fromStd(choice))});
                }
            }
            // A current value that is not among the entries leaves the menu without a selection.
            menu->setEntries(std::move(entries), inputValue(*state, input));
            menu->onPicked = [state, key](const core::Json& value) { state->setInput(key, value); };
            inputRefreshers_.push_back(
                [menu, state, input] { menu->setCurrentValue(inputValue(*state, input)); });
            return menu;
        }
        // Symbols are typed freely, so they leave the switch for the text field below.
        case market::StudyInputKind::symbol:
            break;
    }
    auto* field = new QLineEdit(parent);
    // Letters come out as capitals while typing; Enter stores the trimmed text.
    connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText puts the cursor at the end. Typing x between A and B gives AxB with the
            // cursor at 2; after the change to AXB it is moved back from 3 to 2. As setText does
            // not emit textEdited, this does not call itself.
            const int cursor = field->cursorPosition();
            field->setText(upper);
            field->setCursorPosition(cursor);
        }
    });
    connect(field, &QLineEdit::returnPressed, this, [field, state, key] {
        const QString symbol = field->text().trimmed().toUpper();
        // The field still has the focus after Enter, so its refresher skips it and the cleaned
        // text must be written here.
        field->setText(symbol);
        state->setInput(key, symbol.toStdString());
    });
    inputRefreshers_.push_back([field, state, input] {
        // A change made elsewhere in the dialog must not wipe out a symbol that is half typed.
        if (!field->hasFocus()) {
            const core::Json value = inputValue(*state, input);
            field->setText(value.is_string() ? QString::fromStdString(value.get<std::string>())
                                             : QString());
        }
    });
    return field;
}

// Runs on each change of the state, including changes that came from one of these controls, so the
// refreshers have to leave the state untouched.
void IndicatorSettingsDialog::refresh() {
    for (const std::function<void()>& refreshInput : inputRefreshers_) {
        refreshInput();
    }
    style_->refresh();
}

void IndicatorSettingsDialog::refreshTexts() {
    const auto& t = i18n::t();
    const auto& texts = t.chart.indicators;
    const QString name = chart_controls::studyName(t.studies(), state_->meta());
    showDialogTitle(*this, name, *close_);
    title_->setFullText(name);
    tabs_->setTabText(0, texts.inputsTab());
    tabs_->setTabText(1, texts.styleTab());
    if (noInputs_) {
        noInputs_->setText(texts.noInputs());
    }
    defaults_->setText(texts.defaults());
    cancel_->setText(t.common.cancel());
    ok_->setText(texts.ok());
    // New texts change the buttons' widths, so whether they fit is worked out again.
    arrangeButtons();
}

bool IndicatorSettingsDialog::buttonsStacked() const {
    return endButtons_->direction() == QBoxLayout::TopToBottom;
}

// Cancel and OK sit side by side at the end of the row while they fit beside Defaults, else
// one under the other, still at the end.
void IndicatorSettingsDialog::arrangeButtons() {
    // With a width of 300 and Defaults 100 wide, the room is 300 - 24 - 100 - 8 = 168. Cancel at
    // 80 and OK at 60 need 148 and stay side by side; an OK of 90 needs 178 and they are stacked.
    const int room =
        width() - 2 * kSettingsButtonRowSide - defaults_->sizeHint().width() - kButtonGap;
    const int needed = cancel_->sizeHint().width() + kButtonGap + ok_->sizeHint().width();
    const QBoxLayout::Direction direction =
        needed > room ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (endButtons_->direction() != direction) {
        endButtons_->setDirection(direction);
    }
}

void IndicatorSettingsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    arrangeButtons();
}

// Centres the dialog in the window, limited by the maximum size, the inset on both sides and, for
// the height, the content. A window smaller than its two insets gives a size of 0 rather than a
// negative one.
QRect IndicatorSettingsDialog::placement(const QRect& window, int contentHeight, bool compact) {
    const int inset = compact ? kCompactInset : kInset;
    const int width = std::max(0, std::min(kMaxWidth, window.width() - 2 * inset));
    const int height =
        std::max(0, std::min({kMaxHeight, window.height() - 2 * inset, contentHeight}));
    return {window.x() + (window.width() - width) / 2, window.y() + (window.height() - height) / 2,
            width, height};
}

void IndicatorSettingsDialog::place() {
    // Over the window the context belongs to, also when opened from another dialog (the
    // picker) of that window.
    const WindowContext* context = WindowContext::find(this);
    QWidget* window =
        context ? context->window() : (parentWidget() ? parentWidget()->window() : nullptr);
    if (window == nullptr) {
        // With no window to centre on, the dialog gets a size but no position.
        resize(kMaxWidth, std::min(kMaxHeight, sizeHint().height()));
        return;
    }
    const bool compact =
        context ? context->isCompact() : window->width() < WindowContext::kCompactWidth;
    // The dialog is a top-level window and is moved in screen coordinates, so the window's corner
    // is mapped to the screen first.
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect rect = placement(area, sizeHint().height(), compact);
    setFixedSize(rect.size());
    move(rect.topLeft());
}

// QDialog's accept and reject both end here, so OK, Cancel and Escape share this one report.
void IndicatorSettingsDialog::done(int result) {
    QDialog::done(result);
    if (!reported_) {
        // Set before the signal goes out, so that neither a receiver that closes the dialog again
        // nor the destructor can report a second time.
        reported_ = true;
        emit closedWith(result == QDialog::Accepted);
    }
}

void IndicatorSettingsDialog::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this);
}

namespace {

// Closes the controller's edit group on every way out, unless the controller is gone.
struct EditGroup {
    explicit EditGroup(QPointer<chart::ChartController> controller)
        : chart(std::move(controller)) {}
    QPointer<chart::ChartController> chart;
    EditGroup(const EditGroup&) = delete;
    EditGroup& operator=(const EditGroup&) = delete;
    ~EditGroup() {
        if (chart) {
            chart->endEdit();
        }
    }
};

// Takes down the barrier this dialog put up.
struct BarrierHold {
    BarrierHold() = default;
    QPointer<WindowContext> context;
    BarrierHold(const BarrierHold&) = delete;
    BarrierHold& operator=(const BarrierHold&) = delete;
    // The pointer stays null when the barrier was already up, and turns null if the context is
    // destroyed; in both cases nothing is hidden.
    ~BarrierHold() {
        if (context) {
            context->overlays().hideBarrier();
        }
    }
};

// Null means either that no indicator has this id or that the one found is not a study.
chart::StudyIndicatorPtr studyIndicatorById(const chart::ChartController& chart,
                                            const QString& id) {
    for (const auto& indicator : chart.indicators()) {
        if (indicator->id() == id) {
            return std::dynamic_pointer_cast<chart::StudyIndicator>(indicator);
        }
    }
    return nullptr;
}

}  // namespace

QCoro::Task<void> showIndicatorSettings(QWidget* context, chart::ChartController* controller,
                                        QString indicatorId) {
    // The controller can be destroyed while the coroutine is suspended, so it is held by a guarded
    // pointer and tested again after the wait.
    const QPointer<chart::ChartController> chart = controller;
    if (!chart) {
        co_return;
    }
    const chart::StudyIndicatorPtr unedited = studyIndicatorById(*chart, indicatorId);
    if (!unedited) {
        co_return;
    }
    QWidget* window = context ? context->window() : nullptr;
    const chart::ChartEdit edit{.kind = chart::ChartEditKind::editIndicator, .indicator = unedited};
    chart->beginEdit(edit);
    // Declared right after beginEdit: from here on, each return and exception ends the group.
    const EditGroup group(chart);

    // The parent window owns the dialog and may delete it during the wait, hence the guarded
    // pointer.
    const QPointer<IndicatorSettingsDialog> dialog =
        new IndicatorSettingsDialog(chart.data(), unedited, window);
    // Lives in this coroutine, not in the dialog: a dialog destroyed before it closed still
    // wakes it.
    const auto outcome = std::make_unique<DialogOutcome>();
    QObject::connect(dialog.data(), &IndicatorSettingsDialog::closedWith, outcome.get(),
                     &DialogOutcome::settled);
    // A chart that goes (its window closed) ends the dialog as Cancel.
    QObject::connect(chart.data(), &QObject::destroyed, dialog.data(), &QDialog::reject);

    // Over the window's barrier, unless one is up already (the picker's): then that one stays.
    WindowContext* windowContext = WindowContext::find(window);
    BarrierHold barrier;
    if (windowContext && !windowContext->overlays().barrierShown()) {
        // The barrier's callback ends the dialog as Cancel, and does nothing once the dialog is
        // gone.
        windowContext->overlays().showBarrier([dialog] {
            if (dialog) {
                dialog->reject();
            }
        });
        barrier.context = windowContext;
    }
    // Placed before it is opened, so that it does not appear somewhere else first.
    dialog->place();
    dialog->open();

    // QDialog::open returns at once, without a nested event loop; the coroutine is suspended here
    // until closedWith is passed on.
    const bool accepted = co_await qCoro(outcome.get(), &DialogOutcome::settled);
    if (dialog) {
        // This code can still be running inside the dialog's own closedWith signal, so the dialog
        // is deleted later from the event loop, not on the spot.
        dialog->deleteLater();
    }
    if (!chart) {
        co_return;
    }
    if (!accepted) {
        // The restore happens before the locals are destroyed, so it still belongs to the edit
        // group. After that the barrier comes down first and endEdit follows.
        chart->replaceIndicator(unedited);
    }
}

}  // namespace pm::app::terminal::ui
