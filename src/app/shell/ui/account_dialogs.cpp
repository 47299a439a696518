/*
 * Runs the sign-out and account-deletion dialogs as coroutines. Both open through resultOf(),
 * which turns the end of a dialog into a result that can be awaited. Signing out happens here once
 * the dialog is accepted, while the deletion is handed to its dialog as two callbacks, the server
 * request and the steps after it. Messages go to the snack bars of the context widget's window,
 * held by a guarded pointer because that window may go away during an await.
 */
#include "app/shell/ui/account_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/auth/account_actions.h"
#include "app/auth/identity.h"
#include "app/i18n/locale_settings.h"
#include "app/settings/ui/account_look.h"
#include "app/shell/ui/account_menu.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/failures.h"
#include "core/log.h"
#include "core/shared_task.h"

namespace pm::app::shell {
namespace {

using Messenger = QPointer<terminal::OverlayHost>;

// The snack bars of the widget's window, taken before anything may close the widget.
Messenger messengerOf(const QWidget* context) {
    terminal::WindowContext* window = terminal::WindowContext::find(context);
    // Empty when no window context is found, so it has to be tested before use.
    return window != nullptr ? Messenger(&window->overlays()) : Messenger();
}

// Opens the dialog window-modal; completes with its result, Rejected when it went away.
core::SharedTask<int> resultOf(QDialog* dialog) {
    // The handlers and the returned future share one completion, and the first to complete it
    // wins: after a normal close, the later destruction changes nothing.
    core::Completer<int> closed;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [closed](int result) mutable { closed.tryComplete(result); });
    // Covers a dialog deleted along with its parent without finishing, which would otherwise leave
    // the caller waiting forever.
    QObject::connect(dialog, &QObject::destroyed,
                     [closed]() mutable { closed.tryComplete(int(QDialog::Rejected)); });
    // The dialog deletes itself once closed, so callers use the awaited result and must not touch
    // the dialog afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return closed.future();
}

QCoro::Task<void> afterDeletion(auth::AccountActions* actions, std::optional<QUuid> userId,
                                Messenger messenger) {
    co_await actions->afterDeletion(userId);
    // Tested after the await, since the window may have closed meanwhile.
    if (messenger) {
        terminal::clearSnackBars(*messenger);
        terminal::showSnackBar(*messenger, i18n::t().shell.accountDeleted());
    }
}

// The pointer is a parameter and so is copied into the coroutine frame; the task does not depend
// on the lambda that started it. The actions object itself must outlive the task.
QCoro::Task<void> deleteOnServer(auth::AccountActions* actions) {
    co_await actions->deleteAccount();
}

}  // namespace

SignOutDialog::SignOutDialog(QWidget* parent)
    : QDialog(parent),
      title_(new QLabel(this)),
      body_(new terminal::WrappedLabel(this)),
      cancel_(new QPushButton(this)),
      confirm_(new QPushButton(this)) {
    setObjectName(QStringLiteral("sign-out-dialog"));
    const auto& texts = i18n::t();
    setWindowTitle(texts.shell.signOutTitle());
    title_->setTextFormat(Qt::PlainText);
    title_->setText(texts.shell.signOutTitle());
    QFont titleFont = title_->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    body_->setText(texts.shell.signOutBody());
    cancel_->setObjectName(QStringLiteral("sign-out-cancel"));
    cancel_->setFlat(true);
    // Push buttons in a dialog are auto-default and take over Enter when focused; switching that
    // off keeps Enter on the confirm button.
    cancel_->setAutoDefault(false);
    cancel_->setText(texts.common.cancel());
    confirm_->setObjectName(QStringLiteral("sign-out-confirm"));
    confirm_->setDefault(true);
    confirm_->setText(texts.shell.signOut());
    connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(confirm_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(title_);
    column->addWidget(body_);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
}

QCoro::Task<void> confirmSignOut(QWidget* context, AccountDialogOptions options) {
    // The context may be destroyed while the dialog is open; the guard then reads null and even an
    // accepted answer is dropped.
    const QPointer<QWidget> view(context);
    QWidget* window = context != nullptr ? context->window() : nullptr;
    const core::SharedTask<int> answer = resultOf(new SignOutDialog(window));
    const int result = co_await answer;
    if (result != QDialog::Accepted || view.isNull()) {
        co_return;
    }
    // Taken before the sign-out is awaited, because a successful one makes the router leave and
    // the view may be gone by then.
    const Messenger messenger = messengerOf(view);
    auth::AccountActions& actions =
        options.actions != nullptr ? *options.actions : auth::AccountActions::instance();
    // Stays false when the call throws, so a failure and an unconfirmed sign-out end in the same
    // message.
    bool signedOut = false;
    try {
        signedOut = co_await actions.signOutThisDevice();
    } catch (...) {
        // The exception ends here in the log, so it does not reach whoever awaits this task.
        core::logDebug(QStringLiteral("sign-out failed: ") +
                       core::errorMessage(std::current_exception()));
    }
    if (!signedOut && messenger) {
        terminal::showSnackBar(*messenger, i18n::t().shell.signOutFailed());
    }
}

QCoro::Task<void> confirmDeleteAccount(QWidget* context, AccountDialogOptions options) {
    const Messenger messenger = messengerOf(context);
    auth::AccountActions* actions =
        options.actions != nullptr ? options.actions : &auth::AccountActions::instance();
    const std::optional<QUuid> userId = actions->signedInUserId();
    const auth::Identity& identity =
        options.identity != nullptr ? *options.identity : auth::Identity::instance();
    // An empty name counts as no name, and the translated word takes its place.
    const QString word = identity.name() && !identity.name()->isEmpty()
                             ? *identity.name()
                             : i18n::t().shell.deleteConfirmWord();
    QWidget* window = context != nullptr ? context->window() : nullptr;
    auto* dialog = new DeleteAccountDialog(
        word, [actions] { return deleteOnServer(actions); },
        [actions, userId, messenger] { return afterDeletion(actions, userId, messenger); },
        AccountLook::of(window), window);
    const core::SharedTask<int> closed = resultOf(dialog);
    // The result is ignored because the callbacks do the work; waiting only keeps this task
    // running until the dialog has closed.
    co_await closed;
}

}  // namespace pm::app::shell
