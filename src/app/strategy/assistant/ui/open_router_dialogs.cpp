#include "app/strategy/assistant/ui/open_router_dialogs.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/ui/assistant_glyphs.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/modal_views.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_label.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::strategy::ui {

namespace {

QLabel* plainTextLabel(const QString& text, QWidget* parent) {
    auto* label = new terminal::WrappedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

constexpr int kPasteButtonIconSize = 16;

// The key field's style: each hidden character shows as a bullet, whatever mask character the
// application's style would draw.
class BulletMaskStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return 0x2022;  // •
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Enter in the field is the dialog's own rule, never a default button's.
template <typename Button = QPushButton>
Button* dialogButton(Button* button, const QString& key) {
    button->setObjectName(key);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QPushButton* dialogButton(const QString& key, const QString& text, QWidget* parent) {
    return dialogButton(new QPushButton(text, parent), key);
}

QPointer<terminal::OverlayHost> overlayHostOf(const QWidget* context) {
    terminal::WindowContext* window =
        context != nullptr ? terminal::WindowContext::find(context) : nullptr;
    return window != nullptr ? &window->overlays() : nullptr;
}

QCoro::Task<bool> showPasteDialog(QWidget* context, OpenRouter& router, PasteMode mode) {
    auto* dialog = new PasteDialog(router, mode, context != nullptr ? context->window() : nullptr);
    // A dialog destroyed with its window closes without a key.
    auto kept = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished,
                     [kept](int result) { *kept = result == QDialog::Accepted; });
    co_await terminal::showClosingOnAPressOutside(context, dialog);
    co_return *kept;
}

}  // namespace

QCoro::Task<bool> connectOpenRouter(QWidget* context, OpenRouter& router) {
    const QPointer<terminal::OverlayHost> host = overlayHostOf(context);
    std::optional<QString> notice;
    try {
        QCoro::Task<bool> connecting = router.connect();
        co_return co_await std::move(connecting);
    } catch (const OpenRouterException& error) {
        notice = error.message();
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("OpenRouter connection failed: ") +
                       QString::fromUtf8(error.what()));
        notice = i18n::t().strategyChat.openRouter.failed();
    }
    if (host && notice) {
        terminal::showSnackBar(*host, *notice);
    }
    co_return false;
}

PasteDialog::PasteDialog(OpenRouter& router, PasteMode mode, QWidget* parent)
    : QDialog(parent), router_(router), mode_(mode) {
    const auto& texts = i18n::t().strategyChat.connect;
    const bool key = mode == PasteMode::key;
    setObjectName(key ? QStringLiteral("openrouter-key-dialog")
                      : QStringLiteral("openrouter-code-dialog"));
    setWindowTitle(key ? texts.keyTitle() : texts.codeTitle());
    setMaximumWidth(420);

    auto* column = new QVBoxLayout(this);
    auto* title = plainTextLabel(windowTitle(), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(plainTextLabel(key ? texts.keyBody() : texts.codeBody(), this));

    open_ = dialogButton(QStringLiteral("openrouter-open"),
                         key ? texts.openKeys() : texts.codeOpen(), this);
    open_->setFlat(true);
    open_->setIcon(
        assistantGlyphIcon(assistant_glyph::externalLink,
                           terminal::argb(terminal::WindowContext::themeOf(parent).chrome.accent),
                           kPasteButtonIconSize, *this));
    column->addWidget(open_, 0, Qt::AlignLeading);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("openrouter-paste"));
    field_->setPlaceholderText(key ? texts.keyHint() : texts.codeHint());
    field_->setFont(QFont(QStringLiteral("GeistMono")));
    field_->setEchoMode(key ? QLineEdit::Password : QLineEdit::Normal);
    if (key) {
        auto* mask = new BulletMaskStyle();
        mask->setParent(field_);
        field_->setStyle(mask);
    }
    field_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                Qt::ImhSensitiveData);
    column->addWidget(field_);

    errorLabel_ = plainTextLabel(QString(), this);
    errorLabel_->setObjectName(QStringLiteral("openrouter-paste-error"));
    QPalette palette = errorLabel_->palette();
    palette.setColor(QPalette::WindowText,
                     terminal::argb(terminal::WindowContext::themeOf(parent).chart->down));
    errorLabel_->setPalette(palette);
    errorLabel_->hide();
    column->addWidget(errorLabel_);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    cancel_ =
        dialogButton(QStringLiteral("openrouter-paste-cancel"), i18n::t().common.cancel(), this);
    connect_ =
        dialogButton(new terminal::ui::BusyButton(terminal::ui::BusyButton::SpinnerAt::label, this),
                     QStringLiteral("openrouter-paste-connect"));
    connect_->setProperty("filled", true);
    actions->addWidget(cancel_);
    actions->addWidget(connect_);
    column->addLayout(actions);

    QObject::connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { tryConnect(); });
    QObject::connect(open_, &QPushButton::clicked, this, [this] { openPage(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(connect_, &QPushButton::clicked, this, [this] { tryConnect(); });
    refresh();
}

bool PasteDialog::mayConnect() const {
    return !busy_ && !field_->text().trimmed().isEmpty() && (mode_ == PasteMode::key || opened_);
}

void PasteDialog::reject() {
    if (!busy_) {
        QDialog::reject();
    }
}

void PasteDialog::refresh() {
    connect_->setEnabled(mayConnect());
    connect_->setLabel(i18n::t().strategyChat.connect.connect());
    connect_->setBusy(busy_);
    open_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
    field_->setEnabled(!busy_);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

void PasteDialog::openPage() {
    if (busy_) {
        return;
    }
    if (mode_ == PasteMode::key) {
        router_.openKeysPage();
        return;
    }
    router_.openHeadless();
    opened_ = true;
    refresh();
}

void PasteDialog::tryConnect() {
    if (mayConnect()) {
        core::detach(connectStep(), QStringLiteral("OpenRouter paste failed: "));
    }
}

QCoro::Task<void> PasteDialog::connectStep() {
    const QPointer<PasteDialog> self(this);
    busy_ = true;
    error_.reset();
    refresh();
    const QString text = field_->text();
    std::optional<QString> failure;
    try {
        QCoro::Task<void> step =
            mode_ == PasteMode::key ? router_.useKey(text) : router_.connectWithCode(text);
        co_await std::move(step);
    } catch (const OpenRouterException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("OpenRouter paste failed: ") +
                       QString::fromUtf8(error.what()));
        failure = i18n::t().strategyChat.openRouter.failed();
    }
    if (!self) {
        co_return;
    }
    busy_ = false;
    error_ = failure;
    refresh();
    if (!failure && isVisible()) {
        accept();
    }
}

QCoro::Task<bool> showOpenRouterKeyDialog(QWidget* context, OpenRouter& router) {
    return showPasteDialog(context, router, PasteMode::key);
}

QCoro::Task<bool> showOpenRouterCodeDialog(QWidget* context, OpenRouter& router) {
    return showPasteDialog(context, router, PasteMode::code);
}

OpenRouterConnectCard::OpenRouterConnectCard(OpenRouter& router, QWidget* parent)
    : QScrollArea(parent), router_(router) {
    setObjectName(QStringLiteral("openrouter-connect"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The column stands centred in the view; a view shorter than the column scrolls it.
    auto* ground = new QWidget(this);
    ground->setAutoFillBackground(false);
    auto* centring = new QVBoxLayout(ground);
    centring->addStretch(1);
    column_ = new QWidget(ground);
    column_->setObjectName(QStringLiteral("openrouter-connect-column"));
    column_->setMaximumWidth(kMaxColumnWidth);
    centring->addWidget(column_, 0, Qt::AlignHCenter);
    centring->addStretch(1);

    auto* column = new QVBoxLayout(column_);
    column->setSpacing(12);
    icon_ = new terminal::ui::GlyphView(assistant_glyph::sparkles, kIconSize, column_);
    icon_->setObjectName(QStringLiteral("openrouter-connect-icon"));
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    title_ = plainTextLabel(QString(), column_);
    title_->setObjectName(QStringLiteral("openrouter-connect-title"));
    title_->setAlignment(Qt::AlignHCenter);
    QFont titleFont = title_->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title_->setFont(titleFont);
    body_ = plainTextLabel(QString(), column_);
    body_->setObjectName(QStringLiteral("openrouter-connect-body"));
    body_->setAlignment(Qt::AlignHCenter);
    QFont smaller = body_->font();
    smaller.setPointSizeF(smaller.pointSizeF() * 0.9);
    body_->setFont(smaller);
    column->addWidget(title_);
    column->addWidget(body_);

    connect_ = new terminal::ui::BusyButton(terminal::ui::BusyButton::SpinnerAt::icon, column_);
    connect_->setObjectName(QStringLiteral("openrouter-connect-button"));
    connect_->setProperty("filled", true);
    column->addWidget(connect_, 0, Qt::AlignHCenter);

    auto* alternatives = new QWidget(column_);
    auto* flow = new terminal::FlowLayout(alternatives, 8, 4);
    pasteKey_ = new QPushButton(alternatives);
    pasteKey_->setObjectName(QStringLiteral("openrouter-paste-key"));
    pasteKey_->setFlat(true);
    useCode_ = new QPushButton(alternatives);
    useCode_->setObjectName(QStringLiteral("openrouter-use-code"));
    useCode_->setFlat(true);
    flow->addWidget(pasteKey_);
    flow->addWidget(useCode_);
    column->addWidget(alternatives, 0, Qt::AlignHCenter);
    setWidget(ground);

    QObject::connect(connect_, &QPushButton::clicked, this, [this] {
        core::detach(connectOpenRouter(this, router_), QStringLiteral("OpenRouter connect: "));
    });
    QObject::connect(pasteKey_, &QPushButton::clicked, this, [this] {
        core::detach(showOpenRouterKeyDialog(this, router_), QStringLiteral("OpenRouter key: "));
    });
    QObject::connect(useCode_, &QPushButton::clicked, this, [this] {
        core::detach(showOpenRouterCodeDialog(this, router_), QStringLiteral("OpenRouter code: "));
    });
    listening_ = router_.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void OpenRouterConnectCard::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The wrapped body is measured at the width the column really gets: a column left to its
    // size hint in a narrow view is laid out a line short and clips its last line.
    const QMargins around = widget()->layout()->contentsMargins();
    column_->setFixedWidth(
        std::clamp(viewport()->width() - around.left() - around.right(), 0, kMaxColumnWidth));
}

void OpenRouterConnectCard::refresh() {
    const auto& texts = i18n::t().strategyChat.connect;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    icon_->setColor(terminal::argb(theme.chrome.accent));
    title_->setText(texts.title());
    body_->setText(texts.body());
    QPalette secondary = body_->palette();
    secondary.setColor(QPalette::WindowText, terminal::argb(theme.chrome.textSecondary));
    body_->setPalette(secondary);
    const bool busy = router_.busy();
    connect_->setLabel(busy ? texts.connecting() : texts.button());
    connect_->setIdleIcon(assistantGlyphIcon(
        assistant_glyph::plug, terminal::argb(theme.chrome.onAccent), kPasteButtonIconSize, *this));
    connect_->setBusy(busy);
    connect_->setEnabled(!busy);
    pasteKey_->setText(texts.pasteKey());
    useCode_->setText(texts.useCode());
}

}  // namespace pm::app::strategy::ui
