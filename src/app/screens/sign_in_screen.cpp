#include "app/screens/sign_in_screen.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/direction_controls.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/landing_page.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_label.h"
#include "core/detach.h"
#include "core/failures.h"
#include "core/log.h"

namespace pm::app::screens {

namespace {

const QString kTermsAnchor = QStringLiteral("terms");
const QString kSignInPrivacyAnchor = QStringLiteral("privacy");

void styleSmall(QLabel& label, const QColor& colour) {
    QFont font = label.font();
    font.setPixelSize(12);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

// The consent sentence with the titles of the terms and the privacy policy as links to them.
// A run of the footer's sentences: in a right-to-left language its Latin names ("plovermint",
// "GitHub") and figures are left-to-right isolates, so that the paragraph takes the language's
// direction, not that of a name it starts with, and each name stands whole in its place.
QString sentence(const QString& text) {
    return i18n::Fmt::current().rtl() ? i18n::isolatedLeftToRightRuns(text) : text;
}

void setConsent(terminal::WrappedLabel& label, const QColor& linkColour) {
    const auto& texts = i18n::t().signIn;
    const QString age = i18n::Fmt::current().number(13, 0);
    QString text = sentence(texts.agreeBefore());
    std::vector<terminal::WrappedLabel::Span> links;
    const auto link = [&](const QString& anchor, const QString& title) {
        const QString shown = sentence(title);
        links.push_back({.start = text.size(),
                         .length = shown.size(),
                         .colour = linkColour,
                         .weight = QFont::DemiBold,
                         .anchor = anchor});
        text += shown;
    };
    link(kTermsAnchor, shell::LegalDoc(shell::LegalDoc::terms).title());
    text += sentence(texts.agreeBetween());
    link(kSignInPrivacyAnchor, shell::LegalDoc(shell::LegalDoc::privacy).title());
    text += sentence(texts.agreeAfter({.age = age}));
    label.setSpannedText(text, std::move(links));
}

}  // namespace

void showSnackBar(const QWidget* context, const QColor& background, const QColor& foreground,
                  const QString& text) {
    terminal::WindowContext* window = terminal::WindowContext::find(context);
    if (window == nullptr) {
        core::logDebug(QStringLiteral("sign-in: no window for the message: ") + text);
        return;
    }
    terminal::showSnackBar(window->overlays(), text,
                           {.duration = std::chrono::seconds(SignInScreen::kSnackSeconds),
                            .background = background,
                            .foreground = foreground});
}

// ---- SignInFooter

SignInFooter::SignInFooter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sign-in-footer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    consent_ = new terminal::WrappedLabel(this);
    consent_->setObjectName(QStringLiteral("sign-in-consent"));
    consent_->setWordWrap(true);
    consent_->setAlignment(Qt::AlignHCenter);
    consent_->setLineHeight(kLineHeight);
    connect(consent_, &QLabel::linkActivated, this,
            [this](const QString& anchor) { openLink(anchor); });
    column->addWidget(consent_);
    column->addSpacing(12);
    disclaimer_ = new terminal::WrappedLabel(this);
    disclaimer_->setObjectName(QStringLiteral("sign-in-disclaimer"));
    disclaimer_->setTextFormat(Qt::PlainText);
    disclaimer_->setWordWrap(true);
    disclaimer_->setAlignment(Qt::AlignHCenter);
    disclaimer_->setLineHeight(kLineHeight);
    column->addWidget(disclaimer_);
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void SignInFooter::refresh() {
    terminal::WindowContext::follow(*this, context_, [this] { refresh(); });
    const terminal::AppStyle scheme = entrySchemeOf(this);
    const QColor colour =
        scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    styleSmall(*consent_, colour);
    styleSmall(*disclaimer_, colour);
    setConsent(*consent_, scheme.onSurface);
    disclaimer_->setText(sentence(shell::gameDisclaimer()));
}

void SignInFooter::openLink(const QString& anchor) {
    // Only our own anchors open anything; a failure to open is the system's to report.
    if (anchor == kTermsAnchor) {
        core::detach(shell::LegalDoc(shell::LegalDoc::terms).open(),
                     QStringLiteral("sign-in: opening the terms: "));
    } else if (anchor == kSignInPrivacyAnchor) {
        core::detach(shell::LegalDoc(shell::LegalDoc::privacy).open(),
                     QStringLiteral("sign-in: opening the privacy policy: "));
    }
}

void SignInFooter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// ---- SignInScreen

SignInScreen::Services SignInScreen::Services::fromProcess() {
    api::Client& client = auth::client();
    auto* manager = dynamic_cast<api::ClientAuthSessionManager*>(&client.auth());
    if (manager == nullptr) {
        throw core::StateError(
            "To access the auth instance, first set a ClientAuthSessionManager as the client's "
            "authSessionManager.");
    }
    return {.signIns = &manager->authInfo(), .buttons = {}};
}

SignInScreen::SignInScreen(QWidget* child, QWidget* parent)
    : SignInScreen(child, Services::fromProcess(), parent) {}

namespace {

// Refused before the screen makes anything it would own: a child made first was lost with the
// throw.
SignInScreen::Services withSignIns(SignInScreen::Services services) {
    if (services.signIns == nullptr) {
        throw core::StateError(
            "To access the auth instance, first set a ClientAuthSessionManager as the client's "
            "authSessionManager.");
    }
    return services;
}

}  // namespace

SignInScreen::SignInScreen(QWidget* child, Services services, QWidget* parent)
    : QWidget(parent),
      services_(withSignIns(std::move(services))),
      child_(child != nullptr ? child : new QWidget()) {
    setObjectName(QStringLiteral("sign-in-screen"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    const QPointer<SignInScreen> self(this);
    shell::SignInSucceeded succeeded = [self] {
        if (self) {
            self->onSucceeded();
        }
    };
    shell::SignInFailed failed = [self](const auth::SignInFailure& failure) {
        if (self) {
            self->onFailed(failure);
        }
    };
    const bool rectangular =
        terminal::WindowContext::themeOf(parent).style == terminal::ThemeStyle::ink;
    buttons_ = services_.buttons ? services_.buttons(std::move(succeeded), std::move(failed),
                                                     rectangular, nullptr)
                                 : shell::buildSignInWidget(std::move(succeeded), std::move(failed),
                                                            rectangular, nullptr);
    buttons_->setObjectName(QStringLiteral("sign-in-buttons"));
    footer_ = new SignInFooter();
    landing_ = new LandingPage(buttons_, footer_, this);
    stack_->addWidget(landing_);
    stack_->addWidget(child_);
    signInListener_ = services_.signIns->addListener([this] { updateSignedInState(); });
    updateSignedInState();
}

SignInScreen::~SignInScreen() {
    signInListener_ = {};
}

void SignInScreen::updateSignedInState() {
    signedIn_ = services_.signIns->value().has_value();
    stack_->setCurrentWidget(signedIn_ ? child_ : static_cast<QWidget*>(landing_));
}

void SignInScreen::onSucceeded() {
    const terminal::AppStyle scheme = entrySchemeOf(this);
    showSnackBar(this, scheme.primary, scheme.onPrimary, i18n::t().signIn.authenticated());
}

void SignInScreen::onFailed(const auth::SignInFailure& failure) {
    const terminal::AppStyle scheme = entrySchemeOf(this);
    // The failure's text is outside text: the bar draws it as plain text. A sentence of the
    // sign-in's own says the whole of it; "Authentication failed: " before it would say it twice.
    const QString text =
        failure.whole ? failure.message : i18n::t().signIn.authFailed({.error = failure.message});
    showSnackBar(this, scheme.error, scheme.onError, text);
}

void SignInScreen::followTheme() {
    // The buttons' corners follow the style of the theme shown.
    terminal::WindowContext::follow(*this, context_, [this] { followTheme(); });
    auto* column = qobject_cast<shell::SignInColumn*>(buttons_);
    if (column == nullptr) {
        return;
    }
    const shell::SignInButtonShape shape =
        terminal::WindowContext::themeOf(this).style == terminal::ThemeStyle::ink
            ? shell::SignInButtonShape::rectangular
            : shell::SignInButtonShape::pill;
    for (shell::NativeSignIn* button : {column->gitHub(), column->google(), column->apple()}) {
        if (button != nullptr) {
            button->button()->setShape(shape);
        }
    }
}

void SignInScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followTheme();
}

}  // namespace pm::app::screens
