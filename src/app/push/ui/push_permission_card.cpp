#include "app/push/ui/push_permission_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/push/push.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/account_alerts.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/shared_task.h"
#include "platform/font_registrar.h"

namespace pm::app::push {
namespace {

QFont sized(QFont font, int pixelSize, QFont::Weight weight) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString hex(const QColor& colour) {
    return colour.name(QColor::HexArgb);
}

}  // namespace

PushCardStyle PushCardStyle::fromTheme(const terminal::TerminalTheme& theme) {
    return PushCardStyle{
        .background = terminal::argb(theme.chart->background),
        .accent = terminal::argb(theme.chrome.accent),
        .onAccent = terminal::argb(theme.chrome.onAccent),
        .text = terminal::argb(theme.chrome.text),
        .textSecondary = terminal::argb(theme.chrome.textSecondary),
        .radius = theme.radii().lg,
        .displayFamily = terminal::displayFontOf(theme.style),
    };
}

PushCardStyle PushCardStyle::of(const QWidget* widget) {
    const terminal::WindowContext* context = terminal::WindowContext::find(widget);
    return fromTheme(context != nullptr ? context->theme()
                                        : terminal::TerminalTheme::builtInDark());
}

PushPermissionCard::PushPermissionCard(const PushCardStyle& style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setObjectName(QStringLiteral("push-permission-card"));

    tile_ = new QLabel(this);
    tile_->setFixedSize(kTileSize, kTileSize);
    tile_->setAlignment(Qt::AlignCenter);
    tile_->setFont(platform::iconFont(QStringLiteral("Lucide"), 24));
    tile_->setText(QString(QChar(kBellGlyph)));
    QColor tint = style_.accent;
    tint.setAlphaF(0.15);
    tile_->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; }")
            .arg(hex(tint), hex(style_.accent))
            .arg(style_.radius));

    title_ = new terminal::WrappedLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont titleFont = sized(font(), kTitleSize, QFont::DemiBold);
    if (!style_.displayFamily.isEmpty()) {
        titleFont.setFamily(style_.displayFamily);
    }
    title_->setFont(titleFont);
    QPalette titleColours = title_->palette();
    titleColours.setColor(QPalette::WindowText, style_.text);
    title_->setPalette(titleColours);

    body_ = new terminal::WrappedLabel(this);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    body_->setFont(sized(font(), kBodySize, QFont::Normal));
    QPalette bodyColours = body_->palette();
    bodyColours.setColor(QPalette::WindowText, style_.textSecondary);
    body_->setPalette(bodyColours);

    allow_ = new QPushButton(this);
    allow_->setObjectName(QStringLiteral("push-allow"));
    allow_->setDefault(true);
    allow_->setMinimumHeight(44);
    allow_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 0 16px; font-weight: 600; }")
            .arg(hex(style_.accent), hex(style_.onAccent)));
    notNow_ = new QPushButton(this);
    notNow_->setObjectName(QStringLiteral("push-not-now"));
    notNow_->setFlat(true);
    notNow_->setMinimumHeight(44);
    connect(allow_, &QPushButton::clicked, this, [this] { emit answered(true); });
    connect(notNow_, &QPushButton::clicked, this, [this] { emit answered(false); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(tile_, 0, Qt::AlignLeading);
    column->addSpacing(16);
    column->addWidget(title_);
    column->addSpacing(8);
    column->addWidget(body_);
    column->addSpacing(24);
    column->addWidget(allow_);
    column->addSpacing(4);
    column->addWidget(notNow_);
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void PushPermissionCard::refresh() {
    const auto& texts = i18n::t();
    title_->setText(texts.pushPrompt.title());
    body_->setText(texts.pushPrompt.body());
    allow_->setText(texts.pushPrompt.allow());
    allow_->setAccessibleName(allow_->text());
    notNow_->setText(texts.pushPrompt.notNow());
    notNow_->setAccessibleName(notNow_->text());
}

PushPermissionDialog::PushPermissionDialog(QWidget* window, const PushCardStyle& style)
    : QDialog(window), card_(new PushPermissionCard(style, this)) {
    setObjectName(QStringLiteral("push-permission-dialog"));
    setMaximumWidth(kMaxWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    connect(card_, &PushPermissionCard::answered, this,
            [this](bool allow) { done(allow ? QDialog::Accepted : QDialog::Rejected); });
}

PushPermissionSheet::PushPermissionSheet(const PushCardStyle& style, QWidget* parent)
    : QWidget(parent), card_(new PushPermissionCard(style, this)) {
    setObjectName(QStringLiteral("push-permission-sheet"));
    auto* handle = new QFrame(this);
    handle->setObjectName(QStringLiteral("push-permission-handle"));
    handle->setFixedSize(32, 4);
    QColor grip = style.textSecondary;
    grip.setAlphaF(0.4);
    handle->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border-radius: 2px; }").arg(hex(grip)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addWidget(card_);
}

bool PushPermissionSheet::hasHeightForWidth() const {
    return true;
}

int PushPermissionSheet::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

namespace {

QCoro::Task<bool> showInDialog(QWidget* window) {
    QPointer<PushPermissionDialog> dialog(
        new PushPermissionDialog(window, PushCardStyle::of(window)));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    core::Completer<bool> closed;
    QObject::connect(dialog, &QDialog::finished, dialog, [closed](int result) mutable {
        closed.tryComplete(result == QDialog::Accepted);
    });
    QObject::connect(dialog, &QObject::destroyed,
                     [closed]() mutable { closed.tryComplete(false); });
    dialog->open();
    const core::SharedTask<bool> answer = closed.future();
    co_return co_await answer;
}

QCoro::Task<bool> showInSheet(terminal::OverlayHost& host, QWidget* window) {
    auto* sheet = new PushPermissionSheet(PushCardStyle::of(window));
    core::Completer<bool> closed;
    const QPointer<terminal::OverlayHost> owner(&host);
    QObject::connect(sheet->card(), &PushPermissionCard::answered, sheet,
                     [closed, owner](bool allow) mutable {
                         closed.tryComplete(allow);
                         if (owner) {
                             owner->closeSheet();
                         }
                     });
    QObject::connect(sheet, &QObject::destroyed, [closed]() mutable { closed.tryComplete(false); });
    host.showSheet(sheet, {.maxWidth = window->width(),
                           .maxHeight = 1.0,
                           .dismissible = true,
                           .onClosed = [closed]() mutable { closed.tryComplete(false); }});
    // This sheet sits on the chart's background rather than the host's panel colour.
    QPalette canvas = sheet->palette();
    canvas.setColor(QPalette::Window, PushCardStyle::of(window).background);
    sheet->setPalette(canvas);
    const core::SharedTask<bool> answer = closed.future();
    co_return co_await answer;
}

}  // namespace

QCoro::Task<bool> showPushPermissionCard(QWidget* context) {
    QWidget* window = context != nullptr ? context->window() : nullptr;
    terminal::WindowContext* windowContext = terminal::WindowContext::find(window);
    if (windowContext != nullptr && windowContext->isCompact()) {
        co_return co_await showInSheet(windowContext->overlays(), window);
    }
    co_return co_await showInDialog(window);
}

QCoro::Task<void> askForPushAfter(QWidget* context, terminal::FloorAlert alert, Push* push) {
    if (!alert.fill()) {
        co_return;
    }
    Push& service = push != nullptr ? *push : Push::instance();
    const QPointer<QWidget> view(context);
    const bool may = co_await service.claimAsk();
    if (!may || view.isNull()) {
        co_return;
    }
    const bool allow = co_await showPushPermissionCard(view);
    if (allow) {
        co_await service.requestPermission();
    }
}

}  // namespace pm::app::push
