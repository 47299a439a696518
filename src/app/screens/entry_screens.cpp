#include "app/screens/entry_screens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/auth/account_actions.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/shell/consent.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/terminal/terminal_theme.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/failures.h"
#include "core/log.h"

namespace pm::app::screens {

namespace {

void snack(QWidget* context, const QString& text, bool error) {
    if (terminal::WindowContext* window = terminal::WindowContext::find(context)) {
        terminal::showSnackBar(window->overlays(), text, {.error = error});
    } else {
        core::logDebug(QStringLiteral("sign-in: ") + text);
    }
}

QLabel* titleLabel(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

}  // namespace

SignInScreen::SignInScreen(QWidget* extra, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sign-in-screen"));
    const auto& texts = i18n::t();
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* title = titleLabel(QStringLiteral("PloverMint"), 32, this);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* slogan = new QLabel(texts.landing.slogan(), this);
    slogan->setTextFormat(Qt::PlainText);
    slogan->setAlignment(Qt::AlignHCenter);
    column->addWidget(slogan);
    column->addSpacing(24);
    QPointer<SignInScreen> self(this);
    const bool rectangular = terminal::TerminalTheme::shown().style == terminal::ThemeStyle::ink;
    buttons_ = shell::buildSignInWidget(
        [self] {
            if (self) {
                snack(self, i18n::t().signIn.authenticated(), false);
            }
        },
        [self](const QString& error) {
            if (self) {
                snack(self, i18n::t().signIn.authFailed({.error = error}), true);
            }
        },
        rectangular, this);
    column->addWidget(buttons_, 0, Qt::AlignHCenter);
    if (extra != nullptr) {
        column->addWidget(extra);
    }
    column->addStretch();
}

UsernameScreen::Services UsernameScreen::Services::fromProcess() {
    return {
        .claim = [](QString name) { return auth::client().username.claimUsername(name); },
        .signOut = [] { return auth::signOutThisDevice(); },
        .identity = &auth::Identity::instance(),
    };
}

UsernameScreen::UsernameScreen(QWidget* parent) : UsernameScreen(Services::fromProcess(), parent) {}

UsernameScreen::UsernameScreen(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("username-screen"));
    const auto& texts = i18n::t();
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(titleLabel(texts.username.title(), 22, this), 0, Qt::AlignHCenter);
    auto* intro = new QLabel(texts.username.intro(), this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    column->addWidget(intro, 0, Qt::AlignHCenter);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("username-field"));
    field_->setPlaceholderText(texts.username.label());
    field_->setAccessibleName(texts.username.label());
    field_->setMaximumWidth(320);
    column->addWidget(field_, 0, Qt::AlignHCenter);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("username-error"));
    error_->setTextFormat(Qt::PlainText);
    error_->hide();
    column->addWidget(error_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    signOut_ = new QPushButton(texts.username.signOut(), this);
    signOut_->setObjectName(QStringLiteral("username-sign-out"));
    continue_ = new QPushButton(texts.username.continueButton(), this);
    continue_->setObjectName(QStringLiteral("username-continue"));
    row->addStretch();
    row->addWidget(signOut_);
    row->addWidget(continue_);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (continue_->isEnabled()) {
            core::detach(claim(), QStringLiteral("username: claiming: "));
        }
    });
    connect(continue_, &QPushButton::clicked, this,
            [this] { core::detach(claim(), QStringLiteral("username: claiming: ")); });
    connect(signOut_, &QPushButton::clicked, this,
            [this] { core::detach(signOut(), QStringLiteral("username: signing out: ")); });
    refresh();
}

void UsernameScreen::refresh() {
    continue_->setEnabled(!busy_ && !field_->text().trimmed().isEmpty());
    signOut_->setEnabled(!busy_);
    field_->setEnabled(!busy_);
}

QCoro::Task<void> UsernameScreen::claim() {
    const QString name = field_->text().trimmed();
    if (busy_ || name.isEmpty() || !services_.claim) {
        co_return;
    }
    busy_ = true;
    error_->hide();
    refresh();
    QPointer<UsernameScreen> self(this);
    std::optional<QString> held;
    QString failure;
    try {
        held = co_await services_.claim(name);
    } catch (...) {
        failure = core::errorMessage(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    busy_ = false;
    refresh();
    if (!held) {
        error_->setText(failure.isEmpty() ? i18n::t().username.unreachable() : failure);
        error_->show();
        co_return;
    }
    if (services_.identity != nullptr) {
        services_.identity->named(held->isEmpty() ? name : *held);
    }
}

QCoro::Task<void> UsernameScreen::signOut() {
    if (busy_ || !services_.signOut) {
        co_return;
    }
    busy_ = true;
    refresh();
    QPointer<UsernameScreen> self(this);
    bool done = false;
    try {
        done = co_await services_.signOut();
    } catch (...) {
        done = false;
    }
    if (!self) {
        co_return;
    }
    busy_ = false;
    refresh();
    if (!done) {
        error_->setText(i18n::t().username.signOutFailed());
        error_->show();
    }
}

ConsentBanner::ConsentBanner(QWidget* page, shell::Analytics& analytics, QWidget* parent)
    : QWidget(parent), analytics_(analytics), page_(page) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (page != nullptr) {
        layout->addWidget(page);
    }
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("consent-card"));
    card_->setAutoFillBackground(true);
    const auto& texts = i18n::t();
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->addWidget(titleLabel(texts.consent.titleApp(), 14, card_));
    auto* body = new QLabel(texts.consent.bodyApp(), card_);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    cardLayout->addWidget(body);
    auto* row = new QHBoxLayout();
    auto* decline = new QPushButton(texts.consent.decline(), card_);
    decline->setObjectName(QStringLiteral("consent-decline"));
    auto* allow = new QPushButton(texts.consent.allow(), card_);
    allow->setObjectName(QStringLiteral("consent-allow"));
    row->addStretch();
    row->addWidget(decline);
    row->addWidget(allow);
    cardLayout->addLayout(row);
    connect(decline, &QPushButton::clicked, this, [this] {
        core::detach(analytics_.decide(false), QStringLiteral("consent: declining: "));
    });
    connect(allow, &QPushButton::clicked, this, [this] {
        core::detach(analytics_.decide(true), QStringLiteral("consent: allowing: "));
    });
    // The card grows when its texts or the window's style change: placed again each time.
    card_->installEventFilter(this);
    listening_ = analytics_.addListener([this] { refresh(); });
    refresh();
}

void ConsentBanner::refresh() {
    card_->setVisible(analytics_.consent() == shell::AnalyticsConsent::pending);
    place();
}

void ConsentBanner::place() {
    constexpr int kMargin = 16;
    constexpr int kMaxWidth = 520;
    const int width = std::min(kMaxWidth, std::max(0, this->width() - 2 * kMargin));
    const int height = std::max(card_->heightForWidth(width), card_->minimumSizeHint().height());
    card_->setGeometry((this->width() - width) / 2, this->height() - height - kMargin, width,
                       height);
    card_->raise();
}

bool ConsentBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ConsentBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace pm::app::screens
