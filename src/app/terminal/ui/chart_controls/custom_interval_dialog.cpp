#include "app/terminal/ui/chart_controls/custom_interval_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::ui {

using chart_controls::CustomIntervalType;

AddCustomIntervalDialog::AddCustomIntervalDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("custom-interval"));
    setModal(true);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    title_ = new QLabel(this);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    titleRow->addWidget(title_, 1);
    // No button may take Enter from the count field, which adds (or, without a count, does
    // nothing).
    close_ = makeDialogClose(*this, QStringLiteral("custom-interval-close"));
    titleRow->addWidget(close_);
    column->addLayout(titleRow);

    auto* typeRow = new QHBoxLayout;
    typeLabel_ = new QLabel(this);
    typeLabel_->setFixedWidth(kLabelWidth);
    typeRow->addWidget(typeLabel_);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("custom-interval-type"));
    type_->addItems({QString(), QString()});
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    typeRow->addWidget(type_, 1);
    column->addLayout(typeRow);

    auto* countRow = new QHBoxLayout;
    countLabel_ = new QLabel(this);
    countLabel_->setFixedWidth(kLabelWidth);
    countRow->addWidget(countLabel_, 0, Qt::AlignTop);
    auto* field = new QVBoxLayout;
    count_ = new QLineEdit(QStringLiteral("1"), this);
    count_->setObjectName(QStringLiteral("custom-interval-count"));
    count_->setMaxLength(kMaxDigits);
    count_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), count_));
    count_->setInputMethodHints(Qt::ImhDigitsOnly);
    count_->selectAll();
    connect(count_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(count_, &QLineEdit::returnPressed, this, &AddCustomIntervalDialog::add);
    field->addWidget(count_);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("custom-interval-hint"));
    field->addWidget(hint_);
    countRow->addLayout(field, 1);
    column->addLayout(countRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("custom-interval-cancel"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("custom-interval-add"));
    add_->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, &AddCustomIntervalDialog::add);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    setFocusProxy(count_);
    count_->setFocus();
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

CustomIntervalType AddCustomIntervalDialog::type() const {
    return type_->currentIndex() == 1 ? CustomIntervalType::hours : CustomIntervalType::minutes;
}

std::optional<long long> AddCustomIntervalDialog::value() const {
    bool ok = false;
    const long long count = count_->text().trimmed().toLongLong(&ok, 10);
    if (!ok || count < 1)
        return std::nullopt;
    return count;
}

void AddCustomIntervalDialog::refresh() {
    const auto& texts = i18n::t();
    const auto& interval = texts.chart.interval;
    showDialogTitle(*this, interval.addCustomTitle(), *close_);
    title_->setText(interval.addCustomTitle());
    typeLabel_->setText(interval.type());
    countLabel_->setText(interval.count());
    type_->setItemText(0, interval.typeMinutes());
    type_->setItemText(1, interval.typeHours());
    hint_->setText(
        interval.upTo({.max = QString::number(chart_controls::customIntervalMax(type()))}));
    cancel_->setText(texts.common.cancel());
    add_->setText(interval.add());
    add_->setEnabled(value().has_value());
}

void AddCustomIntervalDialog::add() {
    const std::optional<long long> count = value();
    if (!count)
        return;
    result_ = chart_controls::customIntervalOf(type(), *count);
    accept();
}

void AddCustomIntervalDialog::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this);
}

QCoro::Task<std::optional<market::Timeframe>> showAddCustomIntervalDialog(QWidget* context) {
    QPointer<AddCustomIntervalDialog> dialog =
        new AddCustomIntervalDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<market::Timeframe> result = dialog->interval();
    dialog->deleteLater();
    co_return result;
}

}  // namespace pm::app::terminal::ui
