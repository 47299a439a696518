#include "app/shell/ui/update_required.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/settings/update_gate.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "platform/url_launcher.h"

namespace pm::app::shell {
namespace {

QFont sizedFont(QFont font, int pixelSize, QFont::Weight weight) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

UpdateRequired::UpdateRequired(QWidget* child, UpdateGate& gate, platform::UrlLauncher& launcher,
                               QWidget* parent)
    : QWidget(parent),
      gate_(gate),
      launcher_(launcher),
      stack_(new QStackedLayout(this)),
      child_(child) {
    stack_->setContentsMargins(0, 0, 0, 0);
    if (child != nullptr) {
        stack_->addWidget(child);
    }
    screen_ = makeScreen();
    stack_->addWidget(screen_);
    listening_ = gate_.addListener([this] { refresh(); });
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

UpdateRequired::~UpdateRequired() = default;

QWidget* UpdateRequired::makeScreen() {
    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("update-required"));
    screen->setAutoFillBackground(true);
    screen->setBackgroundRole(QPalette::Window);

    auto* content = new QWidget(screen);
    content->setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    title_ = new terminal::WrappedLabel(content);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    title_->setFont(sizedFont(font(), 15, QFont::DemiBold));
    body_ = new terminal::WrappedLabel(content);
    body_->setTextFormat(Qt::PlainText);
    body_->setAlignment(Qt::AlignHCenter);
    body_->setWordWrap(true);
    body_->setLineHeight(kBodyLineHeight);
    body_->setFont(sizedFont(font(), 12, QFont::Normal));
    body_->setForegroundRole(QPalette::PlaceholderText);
    button_ = new QPushButton(content);
    button_->setObjectName(QStringLiteral("update-now"));
    button_->setMinimumHeight(kMinButtonHeight);
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, [this] { gate_.openUpdate(launcher_); });
    column->addWidget(title_);
    column->addWidget(body_);
    column->addSpacing(8);
    column->addWidget(button_);

    // The column takes the screen's width up to its maximum, so the wrapped body is measured at
    // the width it is drawn at (a centred widget would get only its narrow size hint).
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(content, 1);
    row->addStretch();
    auto* centre = new QVBoxLayout(screen);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch();
    centre->addLayout(row);
    centre->addStretch();
    return screen;
}

bool UpdateRequired::showsUpdate() const {
    return stack_->currentWidget() == screen_;
}

void UpdateRequired::refresh() {
    const auto& texts = i18n::t();
    title_->setText(texts.update.title());
    body_->setText(texts.update.body());
    button_->setText(texts.update.action());
    button_->setAccessibleName(button_->text());
    const bool gated = gate_.updateUrl().has_value();
    if (gated) {
        stack_->setCurrentWidget(screen_);
    } else if (child_ != nullptr) {
        stack_->setCurrentWidget(child_);
    }
    screen_->setVisible(gated);
}

}  // namespace pm::app::shell
