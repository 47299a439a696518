#include "app/strategy/assistant/ui/chat_header.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QToolButton>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/ui/assistant_glyphs.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "platform/font_registrar.h"

namespace pm::app::strategy::ui {

namespace {

constexpr char16_t kChatHeaderChevronGlyph = 0xE06D;  // chevron-down
constexpr char16_t kChatHeaderNewGlyph = 0xE40C;      // message-square-plus
constexpr int kChatHeaderSmallIcon = 12;
constexpr int kChatHeaderIcon = 16;

}  // namespace

std::optional<ChatCost> chatCost(std::span<const OpenRouterUsage> rounds, const i18n::Fmt& fmt) {
    const OpenRouterUsage sum = OpenRouterUsage::sum(rounds);
    if (sum.promptTokens == 0 && sum.completionTokens == 0 && !sum.cost) {
        return std::nullopt;
    }
    return ChatCost{
        .text = usdText(fmt, sum.cost.value_or(0)),
        .hover = i18n::t().strategyChat.usage.chatTotal(
            {.input = tokensText(fmt, sum.promptTokens),
             .output = tokensText(fmt, sum.completionTokens)}),
    };
}

QString chatModelName(const OpenRouter& router) {
    if (const std::optional<OpenRouterModel> selected = router.selectedModel()) {
        return selected->shortName();
    }
    if (const std::optional<QString> id = router.model()) {
        return *id;
    }
    return i18n::t().strategyChat.model.pick();
}

bool mayStartNewChat(bool running, std::size_t entries) {
    return !running && entries > 0;
}

// A text button whose name gives way to an ellipsis when the row is short.
class ChatModelButton final : public QToolButton {
  public:
    explicit ChatModelButton(QWidget* parent) : QToolButton(parent) {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setLayoutDirection(Qt::RightToLeft);  // the icon after the name
        setAutoRaise(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setName(const QString& name) {
        if (name == name_) {
            return;
        }
        name_ = name;
        setToolTip(terminal::plainToolTip(name));
        setAccessibleName(name);
        setText(name);
        updateGeometry();
        elide();
    }
    const QString& name() const { return name_; }

    QSize sizeHint() const override {
        QSize hint = QToolButton::sizeHint();
        hint.setWidth(hint.width() - fontMetrics().horizontalAdvance(text()) +
                      fontMetrics().horizontalAdvance(name_));
        return hint;
    }
    QSize minimumSizeHint() const override {
        return {iconSize().width() + fontMetrics().horizontalAdvance(QStringLiteral("M…")) + 16,
                QToolButton::minimumSizeHint().height()};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QToolButton::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent* event) override {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            elide();
        }
    }

  private:
    void elide() {
        // The width the name has beside the icon and the button's padding.
        const int chrome =
            QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
        const QString shown =
            fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, width() - chrome));
        if (shown != text()) {
            setText(shown);
        }
    }

    QString name_;
};

ChatHeader::ChatHeader(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("strategy-chat-header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(6);

    icon_ = new QLabel(this);
    icon_->setFont(platform::iconFont(QStringLiteral("Lucide"), 14));
    icon_->setText(QString(assistant_glyph::sparkles));
    row->addWidget(icon_);
    title_ = terminal::plainLabel(this);
    row->addWidget(title_);

    model_ = new ChatModelButton(this);
    model_->setObjectName(QStringLiteral("strategy-chat-model"));
    model_->setIconSize(QSize(kChatHeaderSmallIcon, kChatHeaderSmallIcon));
    QObject::connect(model_, &QToolButton::clicked, this, [this] {
        if (actions_.pickModel) {
            actions_.pickModel();
        }
    });
    row->addWidget(model_, 1, Qt::AlignLeading);

    total_ = terminal::plainLabel(this);
    total_->setObjectName(QStringLiteral("strategy-chat-total"));
    total_->hide();
    row->addWidget(total_);
    row->addStretch(0);

    newChat_ = new QToolButton(this);
    newChat_->setObjectName(QStringLiteral("strategy-chat-new"));
    newChat_->setAutoRaise(true);
    newChat_->setIconSize(QSize(kChatHeaderIcon, kChatHeaderIcon));
    newChat_->setEnabled(false);
    QObject::connect(newChat_, &QToolButton::clicked, this, [this] {
        if (actions_.newChat) {
            actions_.newChat();
        }
    });
    row->addWidget(newChat_);
    terminal::WindowContext::keepFollowing(*this, [this] { restyle(); });
    restyle();
}

QToolButton* ChatHeader::modelButton() const {
    return model_;
}

void ChatHeader::restyle() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().strategyChat;
    const QColor text = terminal::argb(theme.chrome.text);
    const QColor secondary = terminal::argb(theme.chrome.textSecondary);
    terminal::setLabelLook(icon_, icon_->font(), terminal::argb(theme.chrome.accent));
    terminal::setLabelLook(title_, bot_view_style::interfaceFont(12, QFont::DemiBold), text);
    title_->setText(texts.title());
    model_->setFont(bot_view_style::interfaceFont(11));
    QPalette palette = model_->palette();
    palette.setColor(QPalette::ButtonText, secondary);
    model_->setPalette(palette);
    model_->setIcon(
        assistantGlyphIcon(kChatHeaderChevronGlyph, secondary, kChatHeaderSmallIcon, *model_));
    QFont figures(terminal::kNumberFontFamily);
    figures.setPixelSize(11);
    figures.setWeight(QFont::Bold);
    figures.setStyleHint(QFont::Monospace);
    terminal::setLabelLook(total_, figures, secondary);
    newChat_->setIcon(
        assistantGlyphIcon(kChatHeaderNewGlyph, secondary, kChatHeaderIcon, *newChat_));
    newChat_->setToolTip(texts.newChat());
    newChat_->setAccessibleName(texts.newChat());
}

void ChatHeader::present(const ChatHeaderState& state) {
    model_->setName(state.model);
    total_->setVisible(state.cost.has_value());
    if (state.cost) {
        total_->setText(state.cost->text);
        total_->setToolTip(terminal::plainToolTip(state.cost->hover));
        total_->setAccessibleName(state.cost->hover);
    }
    newChat_->setEnabled(state.newChat);
}

}  // namespace pm::app::strategy::ui
