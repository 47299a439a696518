#include "app/strategy/assistant/ui/chat_header.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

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

int chatTitleWidth(int room, int whole, int narrowest) {
    return whole <= room ? whole : std::max(narrowest, room);
}

// A text button whose name gives way to an ellipsis when the row is short.
class ChatModelButton final : public QToolButton {
  public:
    explicit ChatModelButton(QWidget* parent) : QToolButton(parent) {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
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
        hint.setWidth(chrome() + textWidth(name_));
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
    // A text's width as the tool button measures it for its size hint.
    int textWidth(const QString& text) const {
        return fontMetrics().size(Qt::TextShowMnemonic, text).width();
    }
    // What the button takes beside its text: the icon, the padding. The same whichever text it
    // shows, measured as its size hint measures the text, so that a button as wide as its hint
    // shows the whole name.
    int chrome() const { return QToolButton::sizeHint().width() - textWidth(text()); }

    void elide() {
        const int room = std::max(0, width() - chrome());
        const QString shown = textWidth(name_) <= room
                                  ? name_
                                  : fontMetrics().elidedText(name_, Qt::ElideRight, room);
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
    title_->setObjectName(QStringLiteral("strategy-chat-title"));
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
    followDirection();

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
    fitTitle();
}

void ChatHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

void ChatHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        followDirection();
    }
}

void ChatHeader::followDirection() {
    // A tool button sets its icon before its text: laid out against the header's direction,
    // the model button's icon follows the name as the header reads.
    model_->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight
                                                                    : Qt::RightToLeft);
}

void ChatHeader::fitTitle() {
    // What the row's other parts take: its margins, the icon, the model's whole name, the cost
    // and New chat, with the spacing between each two of them.
    const auto* row = static_cast<const QBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    int others = margins.left() + margins.right();
    int parts = 1;
    for (const QWidget* part :
         std::initializer_list<const QWidget*>{icon_, model_, total_, newChat_}) {
        if (!part->isHidden()) {
            others += part->sizeHint().width();
            ++parts;
        }
    }
    others += row->spacing() * (parts - 1);
    const QFontMetrics metrics(title_->font());
    const QString text = title_->text();
    // Measured as the label measures a line, and a pixel more: it lays its lines out at
    // fractional widths.
    const int whole = metrics.size(0, text).width() + 1;
    int narrowest = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        narrowest = std::max(narrowest, metrics.size(0, word).width() + 1);
    }
    const int width = chatTitleWidth(this->width() - others, whole, narrowest);
    const bool wraps = width < whole;
    if (title_->wordWrap() != wraps) {
        title_->setWordWrap(wraps);
    }
    if (wraps) {
        title_->setFixedWidth(width);
    } else {
        title_->setMinimumWidth(0);
        title_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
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
    fitTitle();
}

}  // namespace pm::app::strategy::ui
