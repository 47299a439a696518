#include "app/chat/ui/chat_row.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/chat_controller.h"
#include "app/chat/ui/linked_text.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/settings/ui/avatars.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::chat {

namespace {

constexpr char16_t kChatMoreGlyph = 0xE0B6;  // ellipsis

QFont chatRowFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor chatSoftOf(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor chatToneColour(ChatEventTone tone, const terminal::TerminalTheme& theme) {
    switch (tone) {
        case ChatEventTone::accent:
            return terminal::argb(theme.chrome.accent);
        case ChatEventTone::up:
            return terminal::argb(theme.chart->up);
        case ChatEventTone::down:
            return terminal::argb(theme.chart->down);
        case ChatEventTone::rank:
            return terminal::argb(kChatRankColour);
        case ChatEventTone::soft:
            break;
    }
    return chatSoftOf(theme);
}

}  // namespace

ChatRow::ChatRow(api::ChatItemWire item, ChatController& chat, ChatRowActions actions,
                 QWidget* parent)
    : QWidget(parent), item_(std::move(item)), chat_(&chat), actions_(std::move(actions)) {
    setAttribute(Qt::WA_Hover);
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPress);
    connect(&longPress_, &QTimer::timeout, this, [this] { openMenu(mapToGlobal(pressAt_)); });
    if (message()) {
        buildMessage();
    } else {
        buildEvent();
    }
    refresh();
}

ChatRow::~ChatRow() = default;

terminal::TerminalTheme ChatRow::theme() const {
    return terminal::WindowContext::themeOf(this);
}

void ChatRow::buildMessage() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    avatar_ = new shell::HandleAvatar(item_.handle, item_.github, std::nullopt, kLeading, this);
    avatar_->setCursor(Qt::PointingHandCursor);
    avatar_->installEventFilter(this);
    row->addWidget(avatar_, 0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    name_ = terminal::plainLabel(this);
    name_->setObjectName(QStringLiteral("chat-name-%1").arg(item_.id));
    name_->setCursor(Qt::PointingHandCursor);
    name_->installEventFilter(this);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    body->addWidget(name_);
    text_ = new LinkedText(this);
    text_->setObjectName(QStringLiteral("chat-text-%1").arg(item_.id));
    body->addWidget(text_);
    row->addLayout(body, 1);

    auto* trailing = new QWidget(this);
    trailing->setMinimumWidth(kTrailing);
    auto* cell = new QVBoxLayout(trailing);
    cell->setContentsMargins(0, 0, 0, 0);
    time_ = terminal::plainLabel(trailing);
    time_->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    cell->addWidget(time_, 0, Qt::AlignTop | Qt::AlignTrailing);
    more_ = new QToolButton(trailing);
    more_->setObjectName(QStringLiteral("chat-more-%1").arg(item_.id));
    more_->setFixedSize(32, 16);
    more_->setAutoRaise(true);
    more_->setFont(platform::iconFont(QStringLiteral("Lucide"), 16));
    more_->setText(QString(kChatMoreGlyph));
    more_->setCursor(Qt::PointingHandCursor);
    more_->hide();
    connect(more_, &QToolButton::clicked, this, [this] {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        openMenu(
            more_->mapToGlobal(rtl ? more_->rect().bottomRight() : more_->rect().bottomLeft()));
    });
    cell->addWidget(more_, 0, Qt::AlignTop | Qt::AlignTrailing);
    cell->addStretch(1);
    row->addWidget(trailing, 0, Qt::AlignTop);
}

void ChatRow::buildEvent() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 3, 8, 3);
    row->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setFixedSize(kLeading, 16);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFont(platform::iconFont(QStringLiteral("Lucide"), 14));
    icon_->setText(QString(chatEventGlyph(item_.kind)));
    row->addWidget(icon_, 0, Qt::AlignTop);
    text_ = new LinkedText(this);
    text_->setObjectName(QStringLiteral("chat-text-%1").arg(item_.id));
    row->addWidget(text_, 1);
    time_ = terminal::plainLabel(this);
    time_->setMinimumWidth(kTrailing);
    time_->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    row->addWidget(time_, 0, Qt::AlignTop);
}

void ChatRow::refresh() {
    const terminal::TerminalTheme look = theme();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const i18n::Translations& texts = i18n::t();
    QFont timeFont(terminal::kNumberFontFamily);
    timeFont.setPixelSize(10);
    terminal::setLabelLook(time_, timeFont, terminal::argb(look.chrome.textFaint));
    time_->setText(fmt.time(QDateTime::fromMSecsSinceEpoch(item_.atMs)));
    const QColor strong = terminal::argb(look.chart->textStrong.value_or(look.chart->text));
    const auto lists = actions_.lists;
    const QPointer<ChatRow> self(this);
    auto onSymbol = [self](const QString& symbol) {
        if (self && self->actions_.onSymbol) {
            self->actions_.onSymbol(symbol);
        }
    };

    if (message()) {
        terminal::setLabelLook(name_, chatRowFont(11, QFont::DemiBold),
                               terminal::argb(look.chrome.text));
        name_->setText(fmt.ltr(u'@' + item_.handle));
        name_->setAccessibleName(name_->text());
        text_->setLook({.font = chatRowFont(12),
                        .colour = terminal::argb(look.chrome.textSecondary),
                        .linkColour = terminal::argb(look.chrome.text),
                        .mentionColour = terminal::argb(look.chrome.accent),
                        .mineColour = terminal::argb(look.chrome.onAccent),
                        .mineBackground = terminal::argb(look.chrome.accent)});
        text_->setContent({.source = {.text = item_.text.value_or(QString()),
                                      .links = {},
                                      .tickers = true,
                                      .mentions = true,
                                      .handle = chat_ ? chat_->handle() : std::nullopt,
                                      .lists = lists},
                           .linkActions = {},
                           .onSymbol = onSymbol,
                           .detectDirection = true});
        more_->setToolTip(texts.chat.more());
        more_->setAccessibleName(texts.chat.more());
        QPalette palette = more_->palette();
        palette.setColor(QPalette::ButtonText, chatSoftOf(look));
        more_->setPalette(palette);
        return;
    }

    icon_->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(chatToneColour(chatEventTone(item_.kind), look).name(QColor::HexArgb)));
    const QString handleText = item_.handle.isEmpty() ? QString() : fmt.ltr(u'@' + item_.handle);
    const QString symbolText = item_.symbol ? fmt.ltr(*item_.symbol) : QString();
    const QString repoText =
        item_.kind == u"listed" && item_.text ? fmt.ltr(*item_.text) : QString();
    std::vector<QString> labels;
    std::vector<std::function<void()>> linkActions;
    if (!item_.handle.isEmpty()) {
        labels.push_back(handleText);
        linkActions.emplace_back([self] {
            if (self) {
                self->openTrader();
            }
        });
    }
    if (item_.symbol && lists && lists(*item_.symbol)) {
        labels.push_back(symbolText);
        linkActions.emplace_back([onSymbol, symbol = *item_.symbol] { onSymbol(symbol); });
    }
    if (!repoText.isEmpty()) {
        labels.push_back(repoText);
        linkActions.emplace_back([self, repo = *item_.text] {
            if (self && self->actions_.openRepo) {
                self->actions_.openRepo(repo);
            }
        });
    }
    const QColor colour = chatEventColour(item_, chatSoftOf(look), terminal::argb(look.chart->up),
                                          terminal::argb(look.chart->down));
    text_->setLook({.font = chatRowFont(11),
                    .colour = colour,
                    .linkColour = strong,
                    .mentionColour = strong,
                    .mineColour = strong,
                    .mineBackground = Qt::transparent});
    text_->setContent(
        {.source = {.text = chatEventText(texts, fmt, item_, handleText, repoText, symbolText),
                    .links = std::move(labels),
                    .tickers = false,
                    .mentions = false,
                    .handle = std::nullopt,
                    .lists = {}},
         .linkActions = std::move(linkActions),
         .onSymbol = onSymbol,
         .detectDirection = false});
}

// --- Hover and menu ------------------------------------------------------------------------------

void ChatRow::setHover(bool hover) {
    if (!message() || hover_ == hover) {
        return;
    }
    hover_ = hover;
    time_->setVisible(!hover);
    more_->setVisible(hover);
    update();
}

void ChatRow::enterEvent(QEnterEvent* event) {
    setHover(true);
    QWidget::enterEvent(event);
}

void ChatRow::leaveEvent(QEvent* event) {
    setHover(false);
    QWidget::leaveEvent(event);
}

void ChatRow::paintEvent(QPaintEvent*) {
    if (!hover_) {
        return;
    }
    QPainter painter(this);
    QColor highlight = terminal::argb(theme().chrome.highlight);
    highlight.setAlphaF(highlight.alphaF() * 0.5F);
    painter.fillRect(rect(), highlight);
}

std::unique_ptr<QMenu> ChatRow::makeMenu() {
    if (!message() || !chat_) {
        return nullptr;
    }
    const auto& texts = i18n::t().chat;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("chat-menu"));
    menu->setStyleSheet(
        QStringLiteral("QMenu::item { min-height: %1px; padding: 0 14px; }").arg(kMenuItemHeight));
    const bool wasMuted = chat_->muted().contains(item_.userId);
    const QPointer<ChatRow> self(this);
    const auto add = [&](const QString& text, MenuChoice choice) {
        QAction* action = menu->addAction(text);
        action->setData(static_cast<int>(choice));
        // After the menu has closed: muting the writer takes this row (and its menu) away.
        connect(
            action, &QAction::triggered, this,
            [self, choice, wasMuted] {
                if (self) {
                    self->choose(choice, wasMuted);
                }
            },
            Qt::QueuedConnection);
    };
    add(texts.viewProfile(), MenuChoice::viewProfile);
    if (chat_->myId() == item_.userId) {
        add(i18n::t().common.delete_(), MenuChoice::deleteItem);
    } else {
        const QString handle = i18n::Fmt::current().ltr(u'@' + item_.handle);
        if (wasMuted) {
            add(texts.unmute({.handle = handle}), MenuChoice::unmute);
        } else {
            add(texts.mute({.handle = handle}), MenuChoice::mute);
        }
        add(texts.report(), MenuChoice::report);
    }
    return menu;
}

void ChatRow::openMenu(QPoint global) {
    longPress_.stop();
    // The menu is the row's: whatever takes the row away while it is open takes the menu too.
    const QPointer<QMenu> menu(makeMenu().release());
    if (!menu) {
        return;
    }
    menu->exec(global);
    delete menu.data();
}

void ChatRow::choose(MenuChoice choice, bool wasMuted) {
    if (!chat_) {
        return;
    }
    switch (choice) {
        case MenuChoice::viewProfile:
            openTrader();
            return;
        case MenuChoice::mute:
        case MenuChoice::unmute:
            if (wasMuted) {
                chat_->unmute(item_.userId);
            } else {
                chat_->mute(item_.userId, item_.handle);
            }
            return;
        case MenuChoice::deleteItem:
        case MenuChoice::report:
            core::detach(act(choice), QStringLiteral("chat: the row's action failed: "));
            return;
    }
}

QCoro::Task<void> ChatRow::act(MenuChoice choice) {
    const QPointer<ChatRow> self(this);
    const QPointer<ChatController> chat = chat_;
    const std::int64_t id = item_.id;
    // The snack bar outlives the row (a deleted row goes before the answer).
    const auto snack = actions_.snack;
    std::optional<QString> message;
    if (!chat) {
        co_return;
    }
    try {
        if (choice == MenuChoice::deleteItem) {
            co_await chat->delete_(id);
        } else {
            co_await chat->report(id);
            message = i18n::t().chat.reported();
        }
    } catch (const api::ChatRefusedException& refusal) {
        message = i18n::chatRefusalText(refusal);
    } catch (...) {
        message = i18n::t().chat.actionFailed();
    }
    if (message && snack) {
        snack(*message);
    }
}

void ChatRow::openTrader() {
    if (actions_.openTrader) {
        actions_.openTrader(item_);
    }
}

void ChatRow::contextMenuEvent(QContextMenuEvent* event) {
    if (message()) {
        event->accept();
        openMenu(event->globalPos());
        return;
    }
    QWidget::contextMenuEvent(event);
}

void ChatRow::mousePressEvent(QMouseEvent* event) {
    if (message() && event->button() == Qt::LeftButton) {
        pressAt_ = event->position().toPoint();
        longPress_.start();
    }
    QWidget::mousePressEvent(event);
}

void ChatRow::mouseMoveEvent(QMouseEvent* event) {
    if (longPress_.isActive() && (event->position().toPoint() - pressAt_).manhattanLength() > 8) {
        longPress_.stop();
    }
    QWidget::mouseMoveEvent(event);
}

void ChatRow::mouseReleaseEvent(QMouseEvent* event) {
    longPress_.stop();
    QWidget::mouseReleaseEvent(event);
}

bool ChatRow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == avatar_ || watched == name_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openTrader();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

}  // namespace pm::app::chat
