#include "app/strategy/ui/bot_actions.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/bot_events.h"
#include "app/terminal/terminal_theme.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/shared_task.h"

namespace pm::app::strategy {

namespace {

using terminal::argb;

QFont stopDialogFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A choice of the stop dialog: a semibold title over a small soft subtitle, the whole row one
// button.
QPushButton* stopChoice(QWidget* parent, const QString& key, const QString& title,
                        const QString& detail, const QColor& titleColour,
                        const QColor& detailColour) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setFlat(true);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    QLabel* heading = terminal::plainLabel(button);
    heading->setText(title);
    terminal::setLabelLook(heading, stopDialogFont(13, QFont::DemiBold), titleColour);
    QLabel* sub = terminal::plainLabel(button);
    sub->setText(detail);
    sub->setWordWrap(true);
    terminal::setLabelLook(sub, stopDialogFont(11), detailColour);
    for (QLabel* label : {heading, sub}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    button->setMinimumHeight(column->sizeHint().height());
    return button;
}

void showBotMessage(const QPointer<QWidget>& context, const QString& text) {
    if (!context)
        return;
    if (terminal::WindowContext* window = terminal::WindowContext::find(context))
        terminal::showSnackBar(window->overlays(), text);
}

}  // namespace

QCoro::Task<void> runBotAction(QWidget* context, std::function<QCoro::Task<void>()> action) {
    const QPointer<QWidget> caller = context;
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const i18n::Translations& texts = i18n::t();
    const std::optional<QString> refusal = botRefusalText(texts, i18n::Fmt::current(), failure);
    showBotMessage(caller, refusal.value_or(texts.strategy.actionFailed()));
}

StopBotDialog::StopBotDialog(QWidget* parent) : QDialog(parent) {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(parent);
    const QColor soft = argb(theme.chart->textSoft.value_or(theme.chart->text));
    const QColor strong = argb(theme.chart->textStrong.value_or(theme.chart->text));
    setObjectName(QStringLiteral("bot-stop-dialog"));
    setModal(true);
    setWindowTitle(texts.strategy.stopDialog.title());
    setMaximumWidth(kMaxWidth);

    auto* column = new QVBoxLayout(this);
    QLabel* title = terminal::plainLabel(this);
    title->setText(texts.strategy.stopDialog.title());
    terminal::setLabelLook(title, stopDialogFont(16, QFont::DemiBold), strong);
    QLabel* body = terminal::plainLabel(this);
    body->setText(texts.strategy.stopDialog.body());
    body->setWordWrap(true);
    terminal::setLabelLook(body, stopDialogFont(13), soft);
    column->addWidget(title);
    column->addWidget(body);
    column->addSpacing(12);
    close_ = stopChoice(this, QStringLiteral("bot-stop-close"), texts.strategy.stopDialog.close(),
                        texts.strategy.stopDialog.closeDetail(), argb(theme.chart->down), soft);
    handOver_ =
        stopChoice(this, QStringLiteral("bot-stop-hand-over"), texts.strategy.stopDialog.handOver(),
                   texts.strategy.stopDialog.handOverDetail(), strong, soft);
    column->addWidget(close_);
    column->addWidget(handOver_);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(texts.common.cancel(), this);
    cancel->setObjectName(QStringLiteral("bot-stop-cancel"));
    cancel->setFlat(true);
    cancel_ = cancel;
    actions->addWidget(cancel);
    column->addLayout(actions);
    connect(close_, &QAbstractButton::clicked, this, [this] { choose(true); });
    connect(handOver_, &QAbstractButton::clicked, this, [this] { choose(false); });
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void StopBotDialog::choose(bool closePositions) {
    choice_ = closePositions;
    accept();
}

QCoro::Task<void> confirmStop(QWidget* context,
                              std::function<QCoro::Task<void>(bool closePositions)> stop) {
    if (!context)
        co_return;
    QPointer<StopBotDialog> dialog = new StopBotDialog(context->window());
    // Any way the dialog ends, its window's end included, answers.
    core::Completer<std::optional<bool>> answer;
    QObject::connect(dialog.data(), &QDialog::finished, [answer, dialog](int) mutable {
        answer.tryComplete(dialog ? dialog->choice() : std::nullopt);
    });
    QObject::connect(dialog.data(), &QObject::destroyed,
                     [answer]() mutable { answer.tryComplete(std::nullopt); });
    dialog->open();
    const core::SharedTask<std::optional<bool>> answered = answer.future();
    const std::optional<bool> choice = co_await answered;
    if (dialog)
        dialog->deleteLater();
    if (choice)
        co_await stop(*choice);
}

}  // namespace pm::app::strategy
