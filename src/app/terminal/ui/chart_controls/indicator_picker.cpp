#include "app/terminal/ui/chart_controls/indicator_picker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <qcoro/qcorosignal.h>

#include "app/i18n/locale_settings.h"
#include "app/terminal/chart_controls/study_labels.h"
#include "app/terminal/chart_controls/study_picker.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/chart_controls/indicator_picker_rows.h"
#include "app/terminal/ui/chart_controls/indicator_settings_dialog.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"
#include "chart/study_indicator.h"
#include "core/detach.h"

namespace pm::app::terminal::ui {

namespace chart_controls = terminal::chart_controls;
using namespace picker;

namespace {

constexpr char16_t kSearchGlyph = 0xE151;  // magnifier
constexpr int kCaptionSize = 10;
constexpr double kCaptionSpacing = 0.6;
constexpr int kNoMatchPadding = 32;

IndicatorSettingsOpener settingsDialog() {
    return [](QWidget* context, chart::ChartController& controller, QString uid) {
        return showIndicatorSettings(context, &controller, std::move(uid));
    };
}

IndicatorSettingsOpener& openerSlot() {
    static IndicatorSettingsOpener opener = settingsDialog();
    return opener;
}

QIcon glyphIcon(char16_t code, const QColor& color, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawGlyph(painter, QRectF(0, 0, size, size), code, color, size - 2);
    return QIcon(pixmap);
}

}  // namespace

void setIndicatorSettingsOpener(IndicatorSettingsOpener opener) {
    openerSlot() = opener ? std::move(opener) : settingsDialog();
}

const IndicatorSettingsOpener& indicatorSettingsOpener() {
    return openerSlot();
}

IndicatorPickerDialog::IndicatorPickerDialog(chart::ChartController& controller, QWidget* parent)
    : QDialog(parent), controller_(&controller) {
    setObjectName(QStringLiteral("indicator-picker"));
    setModal(true);
    const WindowContext* context = WindowContext::find(parent);
    rowHeight_ = context != nullptr && context->isCompact() ? kCompactRowHeight : kRowHeight;
    connect(&controller, &QObject::destroyed, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kCaptionIndent, 0, 12, 8);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("indicator-picker-title"));
    title_->setFont(pixelFont(this, 18, QFont::DemiBold));
    header->addWidget(title_, 1);
    close_ = glyphButton(glyph::close, QStringLiteral("indicator-picker-close"), 32, this);
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close_);
    column->addLayout(header);

    onChartSection_ = new QWidget(this);
    auto* onChart = new QVBoxLayout(onChartSection_);
    onChart->setContentsMargins(0, 0, 0, 12);
    onChart->setSpacing(0);
    onChartCaption_ = makeCaption(onChartSection_);
    onChart->addWidget(onChartCaption_);
    onChart->addSpacing(4);
    onChart->addWidget(new ChartDivider(Qt::Horizontal, 1, onChartSection_));
    onChartList_ = new QWidget(onChartSection_);
    onChartList_->setObjectName(QStringLiteral("indicators-on-chart"));
    onChartLayout_ = new QVBoxLayout(onChartList_);
    onChartLayout_->setContentsMargins(0, 0, 0, 0);
    onChartLayout_->setSpacing(0);
    onChart->addWidget(onChartList_);
    column->addWidget(onChartSection_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("indicator-search"));
    search_->setFont(pixelFont(this, kRowTextSize));
    search_->setClearButtonEnabled(false);
    search_->addAction(glyphIcon(kSearchGlyph, ChartControlsStyle::of(parent).textSoft, 16),
                       QLineEdit::LeadingPosition);
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this] {
        highlight_ = 0;
        buildResults();
    });
    connect(search_, &QLineEdit::returnPressed, this, &IndicatorPickerDialog::addHighlighted);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kCaptionIndent, 0, kCaptionIndent, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    column->addSpacing(12);
    resultsCaption_ = makeCaption(this);
    column->addWidget(resultsCaption_);
    column->addSpacing(4);
    column->addWidget(new ChartDivider(Qt::Horizontal, 1, this));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("indicator-results"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultList_ = new QWidget;
    resultLayout_ = new QVBoxLayout(resultList_);
    resultLayout_->setContentsMargins(0, 0, 0, 0);
    resultLayout_->setSpacing(0);
    resultLayout_->setAlignment(Qt::AlignTop);
    for (const auto& study : chart_controls::chartableStudies()) {
        const QString id = QString::fromStdString(study->meta().id);
        auto* row = new StudyResultRow(id, rowHeight_, resultList_);
        row->hide();
        resultRows_[id] = row;
    }
    scroll_->setWidget(resultList_);
    // The list is drawn on the dialog's own panel.
    scroll_->viewport()->setAutoFillBackground(false);
    resultList_->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    noMatch_ = new WrappedLabel(this);
    noMatch_->setObjectName(QStringLiteral("indicator-no-match"));
    noMatch_->setTextFormat(Qt::PlainText);
    noMatch_->setAlignment(Qt::AlignCenter);
    noMatch_->setWordWrap(true);
    noMatch_->setContentsMargins(kNoMatchPadding, kNoMatchPadding, kNoMatchPadding,
                                 kNoMatchPadding);
    column->addWidget(noMatch_, 1);

    setFocusProxy(search_);
    search_->setFocus();
    applyTexts();
    refresh();
    WindowContext::followLanguage(*this, [this] {
        applyTexts();
        refresh();
    });
}

IndicatorPickerDialog::~IndicatorPickerDialog() = default;

QLabel* IndicatorPickerDialog::makeCaption(QWidget* parent) {
    auto* caption = new QLabel(parent);
    QFont font = pixelFont(this, kCaptionSize, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kCaptionSpacing);
    caption->setFont(font);
    caption->setContentsMargins(kCaptionIndent, 0, kCaptionIndent, 0);
    return caption;
}

void IndicatorPickerDialog::applyTexts() {
    const auto& t = i18n::t();
    const auto& texts = t.chart.indicators;
    showDialogTitle(*this, texts.title(), *close_);
    title_->setText(texts.title());
    onChartCaption_->setText(texts.onChart());
    resultsCaption_->setText(texts.scriptName());
    search_->setPlaceholderText(texts.search());
    search_->setAccessibleName(texts.search());
    texts_ = t.studies();
}

void IndicatorPickerDialog::refresh() {
    if (!controller_)
        return;
    buildOnChartRows();
    buildResults();
}

void IndicatorPickerDialog::buildOnChartRows() {
    const auto shown = controller_->shownIndicators();
    const auto& t = i18n::t();
    const chart::ChartTheme& theme = *controller_->theme();
    std::map<QString, OnChartRow*> kept;
    while (onChartLayout_->count() > 0)
        delete onChartLayout_->takeAt(0);
    for (const auto& indicator : shown) {
        const QString id = indicator->id();
        const auto* study = dynamic_cast<const chart::StudyIndicator*>(indicator.get());
        OnChartRow* row = nullptr;
        if (auto it = onChartRows_.find(id);
            it != onChartRows_.end() && (it->second->settings != nullptr) == (study != nullptr)) {
            row = it->second;
            onChartRows_.erase(it);
        } else {
            row = new OnChartRow(id, study != nullptr, rowHeight_, onChartList_);
            if (row->settings != nullptr) {
                connect(row->settings, &QToolButton::clicked, this,
                        [this, id] { openSettings(id); });
            }
            connect(row->remove, &QToolButton::clicked, this, [this, id] { removeIndicator(id); });
        }
        const QString inputs =
            study != nullptr ? study->legendInputs(*theme.format, *theme.strings) : QString();
        row->set(chart_controls::indicatorName(texts_, *indicator), inputs);
        if (row->settings != nullptr) {
            row->settings->setToolTip(t.chart.indicators.settings());
            row->settings->setAccessibleName(t.chart.indicators.settings());
        }
        row->remove->setToolTip(t.chart.indicators.remove());
        row->remove->setAccessibleName(t.chart.indicators.remove());
        onChartLayout_->addWidget(row);
        row->show();
        kept[id] = row;
    }
    for (auto& [id, row] : onChartRows_) {
        row->hide();
        row->deleteLater();
    }
    onChartRows_ = std::move(kept);
    onChartSection_->setVisible(!shown.empty());
}

void IndicatorPickerDialog::buildResults() {
    results_ = chart_controls::matchingStudies(texts_, search_->text());
    const auto badges = chart_controls::studyBadgeCounts(*controller_);
    while (resultLayout_->count() > 0)
        delete resultLayout_->takeAt(0);
    for (auto& [id, row] : resultRows_) {
        row->hide();
    }
    for (std::size_t i = 0; i < results_.size(); ++i) {
        const auto& meta = results_[i]->meta();
        const QString id = QString::fromStdString(meta.id);
        StudyResultRow* row = resultRows_.at(id);
        const auto badge = badges.find(id);
        row->set(chart_controls::studyName(texts_, meta),
                 badge != badges.end() ? badge->second : 0);
        row->onHover = [this, i] { setHighlight(static_cast<int>(i)); };
        row->onTap = [this, i] { addStudyAt(static_cast<int>(i)); };
        resultLayout_->addWidget(row);
        row->show();
    }
    const bool any = !results_.empty();
    scroll_->setVisible(any);
    noMatch_->setVisible(!any);
    noMatch_->setText(i18n::t().chart.indicators.noMatch({.query = search_->text()}));
    setHighlight(std::clamp(highlight_, 0, std::max(0, static_cast<int>(results_.size()) - 1)));
}

void IndicatorPickerDialog::setHighlight(int index) {
    highlight_ = index;
    for (std::size_t i = 0; i < results_.size(); ++i) {
        resultRows_.at(QString::fromStdString(results_[i]->meta().id))
            ->setHighlighted(static_cast<int>(i) == index);
    }
}

void IndicatorPickerDialog::moveHighlight(int step) {
    const auto next =
        chart_controls::steppedHighlight(highlight_, step, static_cast<int>(results_.size()));
    if (!next)
        return;
    setHighlight(*next);
    if (!scroll_->isVisible())
        return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (const auto offset = chart_controls::scrollToShow(*next, rowHeight_, bar->value(),
                                                         scroll_->viewport()->height()))
        bar->setValue(static_cast<int>(*offset));
}

void IndicatorPickerDialog::addHighlighted() {
    if (results_.empty())
        return;
    addStudyAt(std::clamp(highlight_, 0, static_cast<int>(results_.size()) - 1));
}

void IndicatorPickerDialog::addStudyAt(int index) {
    if (!controller_ || index < 0 || index >= static_cast<int>(results_.size()))
        return;
    const market::StudyPtr study = results_[static_cast<std::size_t>(index)];
    try {
        chart_controls::addStudy(*controller_, study);
    } catch (...) {
        core::logFailure(QStringLiteral("indicators: adding a study failed: "),
                         std::current_exception());
    }
    refresh();
}

void IndicatorPickerDialog::removeIndicator(const QString& id) {
    if (!controller_)
        return;
    controller_->removeIndicator(id);
    refresh();
}

void IndicatorPickerDialog::openSettings(const QString& uid) {
    if (!indicatorSettingsOpener() || !controller_)
        return;
    core::detach(runSettings(uid), QStringLiteral("indicators: settings failed: "));
}

QCoro::Task<void> IndicatorPickerDialog::runSettings(QString uid) {
    QPointer<IndicatorPickerDialog> self(this);
    QPointer<chart::ChartController> controller = controller_;
    const IndicatorSettingsOpener opener = indicatorSettingsOpener();
    if (!controller || !opener)
        co_return;
    co_await opener(this, *controller, uid);
    if (!self || !self->isVisible() || !controller)
        co_return;
    // The settings dialog took the barrier down with it; the picker is still up.
    if (WindowContext* context = WindowContext::find(self->parentWidget())) {
        if (!context->overlays().barrierShown()) {
            QPointer<IndicatorPickerDialog> picker = self;
            context->overlays().showBarrier([picker] {
                if (picker)
                    picker->reject();
            });
        }
    }
    self->refresh();
}

bool IndicatorPickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveHighlight(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void IndicatorPickerDialog::placeInWindow() {
    QWidget* window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (window == nullptr) {
        resize(kMaxWidth, kMaxHeight);
        return;
    }
    const QRect area =
        window->rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    const QSize size(std::clamp(area.width(), 1, kMaxWidth),
                     std::clamp(area.height(), 1, kMaxHeight));
    const QPoint centre = window->mapToGlobal(window->rect().center());
    setFixedSize(size);
    move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
}

void IndicatorPickerDialog::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this);
}

QCoro::Task<void> showIndicatorPicker(QWidget* context, chart::ChartController& controller) {
    QWidget* window = context != nullptr ? context->window() : nullptr;
    QPointer<IndicatorPickerDialog> dialog = new IndicatorPickerDialog(controller, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<OverlayHost> overlays;
    if (WindowContext* windowContext = WindowContext::find(window)) {
        overlays = &windowContext->overlays();
        QPointer<IndicatorPickerDialog> picker = dialog;
        overlays->showBarrier([picker] {
            if (picker)
                picker->reject();
        });
    }
    dialog->placeInWindow();
    dialog->open();
    dialog->setFocus(Qt::OtherFocusReason);
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (overlays)
        overlays->hideBarrier();
    if (dialog)
        dialog->deleteLater();
}

}  // namespace pm::app::terminal::ui
