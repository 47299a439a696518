#include "app/chat/ui/chat_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/chat_controller.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/mac/mac_windows.h"
#include "app/mac/view_registry.h"
#include "app/screens/profile/trader_profile_view.h"
#include "app/settings/ui/avatars.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/listing_credit.h"
#include "app/terminal/ui/growing_text_edit.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/font_registrar.h"
#include "platform/platform_services.h"

namespace pm::app::chat {

namespace {

constexpr char16_t kChatTitleGlyph = 0xE116;
constexpr char16_t kChatSendGlyph = 0xE152;
constexpr int kChatInputLines = 4;
constexpr int kChatInputMinHeight = 36;

QFont chatPanelFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

ChatPanel::ChatPanel(Options options, QWidget* parent)
    : QWidget(parent), chat_(&options.chat), options_(std::move(options)) {
    setObjectName(QStringLiteral("chat-panel"));
    setAutoFillBackground(false);
    if (options_.catalog == nullptr) {
        options_.catalog = &terminal::ContractCatalog::instance();
    }
    if (options_.lifecycle == nullptr) {
        options_.lifecycle = platform::PlatformServices::instance().lifecycle.get();
    }
    if (options_.keyView == nullptr) {
        options_.keyView = &mac::MacWindows::instance().keyView();
    }
    if (!options_.isWindowOf) {
        options_.isWindowOf = [](std::int64_t viewId, const QWidget* window) {
            const QObject* view = mac::MacWindows::instance().windowOf(viewId);
            return view != nullptr ? view == window : viewId == mac::ViewRegistry::kMainViewId;
        };
    }
    core::TimerFactory& timers =
        options_.timers != nullptr ? *options_.timers : core::Clock::system();
    composer_ = std::make_unique<ChatComposer>(ChatComposer::servicesOf(*chat_, timers));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());

    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("chat-list"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listBody_ = new QWidget(list_);
    listLayout_ = new QVBoxLayout(listBody_);
    listLayout_->setContentsMargins(0, 4, 0, 4);
    listLayout_->setSpacing(0);
    listLayout_->addStretch(1);  // short rooms sit at the bottom
    list_->setWidget(listBody_);
    QScrollBar* bar = list_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { stickToBottom_ = value >= bar->maximum() - 2; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (stickToBottom_) {
            bar->setValue(maximum);
        }
    });
    column->addWidget(list_, 1);

    empty_ = terminal::plainLabel(this);
    empty_->setObjectName(QStringLiteral("chat-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    column->addWidget(empty_, 1);
    column->addWidget(makeComposer());

    chatListener_ = chat_->addListener([this] {
        refresh();
        markSeen();
    });
    catalogListener_ = options_.catalog->addListener([this] {
        for (auto& [id, row] : rows_) {
            row->refresh();
        }
    });
    keyViewListener_ = options_.keyView->addListener([this] { markSeen(); });
    if (options_.lifecycle != nullptr) {
        connect(options_.lifecycle, &platform::AppLifecycle::stateChanged, this,
                [this](platform::LifecycleState state) {
                    if (state == platform::LifecycleState::resumed) {
                        markSeen();
                    }
                });
    }
    composerListener_ = composer_->addListener([this] { refreshComposer(); });
    terminal::WindowContext::keepFollowing(*this, [this] {
        for (auto& [id, row] : rows_) {
            row->refresh();
        }
        refresh();
    });
    refresh();
    refreshComposer();
}

ChatPanel::~ChatPanel() = default;

QPlainTextEdit* ChatPanel::input() const {
    return input_;
}

bool ChatPanel::atBottom() const {
    const QScrollBar* bar = list_->verticalScrollBar();
    return bar->value() >= bar->maximum() - 2;
}

QWidget* ChatPanel::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("chat-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setFont(platform::iconFont(QStringLiteral("Lucide"), 14));
    icon->setText(QString(kChatTitleGlyph));
    row->addWidget(icon);
    title_ = terminal::plainLabel(header);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    dot_ = new QLabel(header);
    dot_->setFixedSize(7, 7);
    row->addWidget(dot_);
    status_ = terminal::plainLabel(header);
    status_->setObjectName(QStringLiteral("chat-online"));
    row->addWidget(status_);
    return header;
}

QWidget* ChatPanel::makeComposer() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(4);

    suggestions_ = new QScrollArea(box);
    suggestions_->setObjectName(QStringLiteral("chat-suggestions"));
    suggestions_->setWidgetResizable(true);
    suggestions_->setFrameShape(QFrame::NoFrame);
    suggestions_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(suggestions_);
    suggestionLayout_ = new QVBoxLayout(body);
    suggestionLayout_->setContentsMargins(0, 0, 0, 0);
    suggestionLayout_->setSpacing(0);
    suggestions_->setWidget(body);
    suggestions_->hide();
    column->addWidget(suggestions_);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    input_ = new terminal::ui::GrowingTextEdit({.maxLines = kChatInputLines,
                                                .minHeight = kChatInputMinHeight,
                                                .onSubmit = [this] { send(); }},
                                               box);
    input_->setObjectName(QStringLiteral("chat-input"));
    connect(input_, &QPlainTextEdit::textChanged, this, [this] {
        if (syncingInput_) {
            return;
        }
        QTextCursor cursor = input_->textCursor();
        const ChatComposer::Edit kept =
            composer_->edit(input_->toPlainText(), cursor.selectionStart(), cursor.selectionEnd());
        if (kept.text != input_->toPlainText()) {
            refreshComposer();
        }
    });
    connect(input_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (syncingInput_) {
            return;
        }
        const QTextCursor cursor = input_->textCursor();
        composer_->edit(input_->toPlainText(), cursor.selectionStart(), cursor.selectionEnd());
    });
    row->addWidget(input_, 1);
    send_ = new QToolButton(box);
    send_->setObjectName(QStringLiteral("chat-send"));
    send_->setMinimumSize(44, 44);
    send_->setAutoRaise(true);
    send_->setFont(platform::iconFont(QStringLiteral("Lucide"), 18));
    send_->setText(QString(kChatSendGlyph));
    connect(send_, &QToolButton::clicked, this, [this] { send(); });
    row->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(row);

    // The characters left, from 240 on, under the field's end.
    counter_ = terminal::plainLabel(box);
    counter_->setObjectName(QStringLiteral("chat-counter"));
    counter_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    counter_->hide();
    column->addWidget(counter_);

    error_ = terminal::plainLabel(box);
    error_->setObjectName(QStringLiteral("chat-error"));
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    return box;
}

// --- Refresh -------------------------------------------------------------------------------------

void ChatPanel::refresh() {
    if (!chat_) {
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().chat;
    const QColor soft = terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
    terminal::setLabelLook(title_, chatPanelFont(12, QFont::DemiBold),
                           terminal::argb(theme.chrome.text));
    title_->setText(texts.title());
    const bool connected = chat_->connected();
    const QColor dot = connected ? terminal::argb(theme.chart->up) : soft;
    dot_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 3px;").arg(dot.name(QColor::HexArgb)));
    QFont figures(terminal::kNumberFontFamily);
    figures.setPixelSize(11);
    terminal::setLabelLook(status_, figures, soft);
    const int online = chat_->online();
    status_->setText(
        connected ? texts.online({.count = i18n::Fmt::current().number(online, 0), .n = online})
                  : texts.connectingShort());
    terminal::setLabelLook(empty_, chatPanelFont(12), soft);
    input_->setPlaceholderText(texts.hint());
    send_->setToolTip(texts.send());
    send_->setAccessibleName(texts.send());
    QPalette sendPalette = send_->palette();
    sendPalette.setColor(QPalette::ButtonText, terminal::argb(theme.chrome.accent));
    send_->setPalette(sendPalette);
    QFont small(terminal::kNumberFontFamily);
    small.setPixelSize(10);
    terminal::setLabelLook(counter_, small, soft);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, terminal::argb(theme.chart->down));
    error_->setPalette(errorPalette);
    syncRows();
}

ChatRowActions ChatPanel::rowActions() {
    const QPointer<ChatPanel> self(this);
    return ChatRowActions{
        .onSymbol =
            [self](const QString& symbol) {
                if (self && self->options_.onSymbol) {
                    self->options_.onSymbol(symbol);
                }
            },
        .openTrader =
            [self](const api::ChatItemWire& item) {
                if (!self) {
                    return;
                }
                if (self->options_.openTrader) {
                    self->options_.openTrader(item);
                    return;
                }
                core::detach(
                    screens::openTraderProfile(self, item.github, item.handle, item.userId),
                    QStringLiteral("chat: the trader profile failed: "));
            },
        .openRepo = [](const QString& repo) { listing::openRepo(repo); },
        .snack =
            [self](const QString& text) {
                if (self) {
                    self->snack(text);
                }
            },
        .lists = [catalog =
                      options_.catalog](const QString& symbol) { return catalog->lists(symbol); },
    };
}

void ChatPanel::syncRows() {
    const std::vector<api::ChatItemWire> items = chat_->items();
    const std::optional<QString> handle = chat_->handle();
    const bool restyle = handle != rowsHandle_;
    rowsHandle_ = handle;

    std::map<std::int64_t, ChatRow*> kept;
    for (const api::ChatItemWire& item : items) {
        const auto found = rows_.find(item.id);
        if (found != rows_.end()) {
            kept.emplace(item.id, found->second);
            rows_.erase(found);
        }
    }
    for (auto& [id, row] : rows_) {  // gone from the room
        delete row;
    }
    rows_ = std::move(kept);

    // Rows follow the stretch at index 0, in arrival order.
    int index = 1;
    for (const api::ChatItemWire& item : items) {
        ChatRow*& row = rows_[item.id];
        if (row == nullptr) {
            row = new ChatRow(item, *chat_, rowActions(), listBody_);
            listLayout_->insertWidget(index, row);
        } else {
            if (listLayout_->indexOf(row) != index) {
                listLayout_->removeWidget(row);
                listLayout_->insertWidget(index, row);
            }
            if (restyle) {
                row->refresh();
            }
        }
        ++index;
    }
    const bool none = items.empty();
    list_->setVisible(!none);
    empty_->setVisible(none);
    if (none) {
        empty_->setText(chat_->connected() ? i18n::t().chat.empty() : i18n::t().chat.connecting());
    }
}

void ChatPanel::refreshComposer() {
    const ChatComposer& model = *composer_;
    if (input_->toPlainText() != model.text()) {
        syncingInput_ = true;
        input_->setPlainText(model.text());
        QTextCursor cursor = input_->textCursor();
        cursor.setPosition(std::min(model.selectionEnd(), static_cast<int>(model.text().size())));
        input_->setTextCursor(cursor);
        syncingInput_ = false;
    }
    send_->setEnabled(!model.sending());
    const QString left = model.counter();
    counter_->setText(left);
    counter_->setVisible(!left.isEmpty());
    error_->setVisible(model.error().has_value());
    error_->setText(model.error().value_or(QString()));
    refreshSuggestions();
}

void ChatPanel::refreshSuggestions() {
    const std::vector<QString>& wanted = composer_->suggestions();
    if (wanted == shownSuggestions_) {
        return;
    }
    shownSuggestions_ = wanted;
    while (QLayoutItem* item = suggestionLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int height = options_.touch ? kTouchSuggestionRow : kSuggestionRow;
    for (const QString& handle : wanted) {
        auto* button = new QToolButton(suggestions_->widget());
        button->setObjectName(QStringLiteral("chat-suggestion-") + handle);
        button->setMinimumHeight(height);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAutoRaise(true);
        const QString shown = i18n::Fmt::current().ltr(u'@' + handle);
        button->setAccessibleName(shown);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(8);
        auto* avatar = new shell::HandleAvatar(handle, false, std::nullopt, 20, button);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        QLabel* name = terminal::plainLabel(button);
        name->setText(shown);
        name->setFont(chatPanelFont(12, QFont::DemiBold));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name, 1);
        const QPointer<ChatPanel> self(this);
        connect(button, &QToolButton::clicked, this, [self, handle] {
            if (self) {
                self->insert(handle);
            }
        });
        suggestionLayout_->addWidget(button);
    }
    const int rows = std::min<int>(static_cast<int>(wanted.size()), kVisibleSuggestions);
    suggestions_->setFixedHeight(rows * height);
    suggestions_->setVisible(!wanted.empty());
}

// --- Intents -------------------------------------------------------------------------------------

void ChatPanel::send() {
    const QPointer<ChatPanel> self(this);
    auto run = [](QPointer<ChatPanel> panel) -> QCoro::Task<void> {
        co_await panel->composer_->send();
        if (panel) {
            panel->input_->setFocus();
        }
    };
    core::detach(run(self), QStringLiteral("chat: sending failed: "));
}

void ChatPanel::insert(const QString& handle) {
    if (composer_->insert(handle)) {
        refreshComposer();
        input_->setFocus();
    }
}

void ChatPanel::snack(const QString& text) {
    if (terminal::WindowContext* context = terminal::WindowContext::find(this)) {
        terminal::showSnackBar(context->overlays(), text);
    }
}

// --- Mentions seen -------------------------------------------------------------------------------

bool ChatPanel::seenHere() const {
    if (options_.lifecycle != nullptr) {
        const platform::LifecycleState state = options_.lifecycle->state();
        if (state != platform::LifecycleState::unknown &&
            state != platform::LifecycleState::resumed) {
            return false;
        }
    }
    const std::optional<std::int64_t> key = options_.keyView->value();
    return !key || options_.isWindowOf(*key, window());
}

void ChatPanel::markSeen() {
    if (!chat_ || !seenHere()) {
        return;
    }
    core::detach(chat_->markMentionsSeen(), QStringLiteral("chat: marking mentions seen failed: "));
}

void ChatPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!firstFrameChecked_) {
        firstFrameChecked_ = true;
        QTimer::singleShot(0, this, [this] { markSeen(); });
    }
}

void ChatPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), terminal::argb(terminal::WindowContext::themeOf(this).panel()));
}

void ChatPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

}  // namespace pm::app::chat
