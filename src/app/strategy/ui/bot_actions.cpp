#include "app/strategy/ui/bot_actions.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/strategy_controller.h"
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

// The snack bars of the context's window, taken before anything may close the context.
QPointer<terminal::OverlayHost> botMessengerOf(const QWidget* context) {
    terminal::WindowContext* window = terminal::WindowContext::find(context);
    return window ? QPointer<terminal::OverlayHost>(&window->overlays())
                  : QPointer<terminal::OverlayHost>();
}

// Opens the dialog; completes with its result, Rejected when it went away without one.
core::SharedTask<int> botDialogResult(QDialog* dialog) {
    core::Completer<int> closed;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [closed](int result) mutable { closed.tryComplete(result); });
    QObject::connect(dialog, &QObject::destroyed,
                     [closed]() mutable { closed.tryComplete(int(QDialog::Rejected)); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return closed.future();
}

QCoro::Task<void> stopTheBot(QPointer<StrategyController> controller, bool closePositions) {
    if (controller)
        co_await controller->stop(closePositions);
}

}  // namespace

QCoro::Task<void> runBotAction(QWidget* context, std::function<QCoro::Task<void>()> action) {
    // Taken first: the view that started the action may be gone when it ends, its window not.
    const QPointer<terminal::OverlayHost> messenger = botMessengerOf(context);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !messenger)
        co_return;
    const i18n::Translations& texts = i18n::t();
    const std::optional<QString> refusal = botRefusalText(texts, i18n::Fmt::current(), failure);
    terminal::showSnackBar(*messenger, refusal.value_or(texts.strategy.actionFailed()));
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

QCoro::Task<void> confirmStop(QWidget* context, StrategyController& controller) {
    const QPointer<StrategyController> bot = &controller;
    const std::function<QCoro::Task<void>(bool)> stop = [bot](bool closePositions) {
        return stopTheBot(bot, closePositions);
    };
    co_await confirmStop(context, stop);
}

RebalanceNowDialog::RebalanceNowDialog(std::int64_t version, QWidget* parent)
    : QDialog(parent), cancel_(new QPushButton(this)), confirm_(new QPushButton(this)) {
    const i18n::Translations& texts = i18n::t();
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(parent);
    setObjectName(QStringLiteral("bot-rebalance-dialog"));
    setModal(true);
    setWindowTitle(texts.strategy.activity.confirmTitle());
    setMaximumWidth(StopBotDialog::kMaxWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    QLabel* title = terminal::plainLabel(this);
    title->setText(texts.strategy.activity.confirmTitle());
    terminal::setLabelLook(title, stopDialogFont(16, QFont::DemiBold),
                           argb(theme.chart->textStrong.value_or(theme.chart->text)));
    QLabel* body = terminal::plainLabel(this);
    body->setObjectName(QStringLiteral("bot-rebalance-body"));
    body->setText(texts.strategy.activity.confirmBody({.version = version}));
    body->setWordWrap(true);
    terminal::setLabelLook(body, stopDialogFont(13),
                           argb(theme.chart->textSoft.value_or(theme.chart->text)));
    column->addWidget(title);
    column->addWidget(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_->setObjectName(QStringLiteral("bot-rebalance-cancel"));
    cancel_->setText(texts.common.cancel());
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    confirm_->setObjectName(QStringLiteral("bot-rebalance-confirm"));
    confirm_->setText(texts.strategy.activity.confirm());
    confirm_->setDefault(true);
    confirm_->setProperty("filled", true);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(confirm_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

QCoro::Task<void> confirmRebalanceNow(QWidget* context, StrategyController& controller) {
    if (!context)
        co_return;
    const QPointer<StrategyController> bot = &controller;
    const QPointer<terminal::OverlayHost> messenger = botMessengerOf(context);
    const std::optional<api::StrategyStatusWire>& status = controller.status();
    const std::int64_t version = status && status->version ? *status->version : 0;
    const core::SharedTask<int> answer =
        botDialogResult(new RebalanceNowDialog(version, context->window()));
    const int answered = co_await answer;
    if (answered != QDialog::Accepted || !bot)
        co_return;
    const std::optional<api::StrategyEventWire> last = bot->lastRebalance();
    const std::optional<std::int64_t> before =
        last ? std::optional<std::int64_t>(last->atMs) : std::nullopt;
    std::exception_ptr failure;
    try {
        co_await bot->rebalanceNow();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!bot || !messenger)
        co_return;
    const i18n::Translations& texts = i18n::t();
    QString message;
    if (failure) {
        // A retry is counted from the bot's own present.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(bot->clock().nowMilliseconds());
        message = botRefusalText(texts, i18n::Fmt::current(), failure, now)
                      .value_or(texts.strategy.actionFailed());
    } else {
        const std::optional<api::StrategyEventWire> after = bot->lastRebalance();
        message = !after || (before && *before >= after->atMs) ? texts.strategy.activity.done()
                                                               : eventSentence(texts, *after);
    }
    terminal::showSnackBar(*messenger, message);
}

}  // namespace pm::app::strategy
