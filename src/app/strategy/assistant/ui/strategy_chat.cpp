/*
 * Shows the assistant's chat as three stacked pages: a spinner until the router has loaded, the
 * connect card while it has no key, then the chat column. Changes of the session, the router and
 * the controller all lead to refresh(), which picks the page and brings the column up to date.
 * Rows are made from the newest entry upwards: syncRows() matches them to entries by identity,
 * buildOlder() adds older ones as the view nears the top, and the scroll bar's handlers hold the
 * view in place meanwhile. Sending and connecting wait for consent in coroutines, which check
 * guarded pointers before they go on.
 */
#include "app/strategy/assistant/ui/strategy_chat.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/ui/chat_chips.h"
#include "app/strategy/assistant/ui/chat_entry_views.h"
#include "app/strategy/assistant/ui/chat_header.h"
#include "app/strategy/assistant/ui/model_picker.h"
#include "app/strategy/assistant/ui/open_router_dialogs.h"
#include "app/strategy/assistant/ui/strategy_consent_dialog.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/terminal/ui/growing_text_edit.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/font_registrar.h"

namespace pm::app::strategy::ui {

namespace {

constexpr char16_t kStrategyChatSendGlyph = 0xE152;  // send
constexpr char16_t kStrategyChatStopGlyph = 0xE167;  // square
constexpr int kStrategyChatListPadding = 8;
// How far beyond the view rows are made ahead of the trader's scrolling, at least.
constexpr int kStrategyChatMinBuildAhead = 200;
const QString kStrategyChatFailed = QStringLiteral("Bot chat failed: ");

// Asked before a dialog is opened over the context. A destroyed context reads as null and counts
// as not shown; otherwise it is the window that must be visible, not the context itself.
bool strategyChatShown(const QPointer<QWidget>& context) {
    return context && context->window()->isVisible();
}

QWidget* strategyChatDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

QToolButton* strategyChatIconButton(const QString& key, char16_t glyph, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setMinimumSize(StrategyChat::kComposerButton, StrategyChat::kComposerButton);
    button->setAutoRaise(true);
    // The glyph is the button's text in an icon font, so restyle() can colour it through the
    // palette without drawing an icon.
    button->setFont(platform::iconFont(QStringLiteral("Lucide"), 18));
    button->setText(QString(glyph));
    return button;
}

}  // namespace

// Takes the controller's own session and the shared router; the constructor below accepts others.
StrategyChat::StrategyChat(StrategyController& controller, QWidget* parent)
    : StrategyChat(Dependencies{.controller = controller,
                                .session = StrategyChatSession::of(controller),
                                .openRouter = OpenRouter::instance()},
                   parent) {}

StrategyChat::StrategyChat(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      controller_(dependencies.controller),
      session_(dependencies.session),
      router_(dependencies.openRouter) {
    setObjectName(QStringLiteral("strategy-chat"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    root->addWidget(pages_);

    pending_ = new QWidget(pages_);
    pending_->setObjectName(QStringLiteral("strategy-chat-pending"));
    auto* centred = new QVBoxLayout(pending_);
    centred->addWidget(new terminal::ui::ProgressSpinner(20, pending_), 0, Qt::AlignCenter);
    pages_->addWidget(pending_);
    connectCard_ = new OpenRouterConnectCard(router_, pages_);
    pages_->addWidget(connectCard_);
    column_ = makeColumn();
    pages_->addWidget(column_);

    // None of the three says what changed, so each leads to a full refresh. That stays cheap
    // because rows already made are reused.
    sessionListening_ = session_.addListener([this] { refresh(); });
    routerListening_ = router_.addListener([this] { refresh(); });
    controllerListening_ = controller_.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] {
        restyle();
        refresh();
    });
    // Both need every widget in place: they go through the header, the list and the composer
    // without null checks.
    restyle();
    refresh();
    // A QCoro task runs at once up to its first wait, so this comes last, when the listeners are
    // ready for whatever it changes.
    core::detach(load(), kStrategyChatFailed);
}

StrategyChat::~StrategyChat() = default;

// --- Building -----------------------------------------------------------------------------------

QWidget* StrategyChat::makeColumn() {
    auto* column = new QWidget(pages_);
    auto* layout = bot_view_style::bareColumn(column);
    header_ = new ChatHeader(
        ChatHeader::Actions{
            .pickModel =
                [this] { core::detach(pickOpenRouterModel(this, router_), kStrategyChatFailed); },
            .newChat = [this] { session_.clear(); },
        },
        column);
    layout->addWidget(header_);
    // Kept in a list so that restyle() can colour all the dividers in one loop.
    dividers_.push_back(strategyChatDivider(column));
    layout->addWidget(dividers_.back());
    layout->addWidget(makeList(column), 1);

    // Holds the text of an empty chat. It has the same stretch as the list, and refreshColumn()
    // shows exactly one of the two, so the composer stays at the bottom. Being a scroll area, it
    // lets a short view scroll the text.
    empty_ = new QScrollArea(column);
    empty_->setObjectName(QStringLiteral("strategy-chat-empty"));
    empty_->setFrameShape(QFrame::NoFrame);
    empty_->setWidgetResizable(true);
    empty_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emptyText_ = terminal::plainLabel(empty_);
    emptyText_->setWordWrap(true);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setMargin(24);
    emptyText_->setAutoFillBackground(false);
    empty_->setWidget(emptyText_);
    empty_->viewport()->setAutoFillBackground(false);
    layout->addWidget(empty_, 1);

    error_ = terminal::plainLabel(column);
    error_->setObjectName(QStringLiteral("strategy-chat-error"));
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 4, 12, 4);
    error_->hide();
    layout->addWidget(error_);

    // A chip that sends passes its own text, which leaves what is typed in the input alone; one
    // that prefills replaces the input's text and sends nothing.
    chips_ = new ChatChips(ChatChips::Actions{
                               .send = [this](const QString& text) { send(text); },
                               .prefill = [this](const QString& text) { prefill(text); },
                           },
                           column);
    layout->addWidget(chips_);
    dividers_.push_back(strategyChatDivider(column));
    layout->addWidget(dividers_.back());
    layout->addWidget(makeComposer(column));
    return column;
}

QWidget* StrategyChat::makeList(QWidget* parent) {
    list_ = new QScrollArea(parent);
    list_->setObjectName(QStringLiteral("strategy-chat-list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listBody_ = new QWidget(list_);
    listLayout_ = new QVBoxLayout(listBody_);
    listLayout_->setContentsMargins(0, kStrategyChatListPadding, 0, kStrategyChatListPadding);
    listLayout_->setSpacing(4);
    listLayout_->addStretch(1);  // a short chat sits at the bottom, by the composer

    // Added after the stretch and before any row exists. Rows are inserted by index from 1 on,
    // which keeps this one last.
    thinking_ = new QWidget(listBody_);
    thinking_->setObjectName(QStringLiteral("strategy-chat-thinking"));
    auto* row = new QHBoxLayout(thinking_);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    row->addWidget(new terminal::ui::ProgressSpinner(12, thinking_));
    thinkingText_ = terminal::plainLabel(thinking_);
    row->addWidget(thinkingText_, 1);
    thinking_->hide();
    listLayout_->addWidget(thinking_);
    list_->setWidget(listBody_);
    list_->viewport()->setAutoFillBackground(false);
    // QScrollArea turns the background fill of its widget on in setWidget(), so it has to be
    // turned off afterwards for the panel colour from paintEvent() to show through.
    listBody_->setAutoFillBackground(false);

    // Following the newest end: a list within reach of it stays there as the chat grows; one
    // scrolled farther up keeps its offset, so the rows in view stay put, and when older rows
    // are put above the view, the row that was at its top keeps its place.
    QScrollBar* bar = list_->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // The distance to the newest end decides whether the list follows; scrolling back within
        // the slack makes it follow again.
        following_ = bar->maximum() - value <= kFollowSlack;
        // setValue() in the handler below lands here at once. Without the flag, putting the
        // anchored row back would forget the anchor, and a second layout pass would lose the
        // place.
        if (!placing_) {
            anchor_.clear();  // the trader scrolled: the place is theirs again
        }
        buildOlderSoon();
    });
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        placing_ = true;
        // Following wins over the anchor. Otherwise the bar moves by as much as the anchored row
        // did, which puts that row back at its old distance from the top of the view.
        if (following_) {
            bar->setValue(maximum);
        } else if (anchor_) {
            bar->setValue(anchor_->y() - anchorOffset_);
        }
        placing_ = false;
        buildOlderSoon();
    });
    return list_;
}

QWidget* StrategyChat::makeComposer(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(4);
    // Submitting from the keyboard and the send button both pass no text, which tells sendStep()
    // to take what is typed.
    input_ = new terminal::ui::GrowingTextEdit(
        {.maxLines = kComposerMaxLines, .onSubmit = [this] { send(std::nullopt); }}, box);
    input_->setObjectName(QStringLiteral("strategy-chat-input"));
    input_->setFrameShape(QFrame::NoFrame);
    input_->viewport()->setAutoFillBackground(false);
    row->addWidget(input_, 1, Qt::AlignVCenter);
    send_ =
        strategyChatIconButton(QStringLiteral("strategy-chat-send"), kStrategyChatSendGlyph, box);
    QObject::connect(send_, &QToolButton::clicked, this, [this] { send(std::nullopt); });
    row->addWidget(send_, 0, Qt::AlignBottom);
    // Shares the corner with the send button; refreshColumn() shows one of them, depending on
    // whether a reply is running.
    stop_ =
        strategyChatIconButton(QStringLiteral("strategy-chat-stop"), kStrategyChatStopGlyph, box);
    QObject::connect(stop_, &QToolButton::clicked, this, [this] { session_.stop(); });
    stop_->hide();
    row->addWidget(stop_, 0, Qt::AlignBottom);
    return box;
}

// --- Showing ------------------------------------------------------------------------------------

void StrategyChat::restyle() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().strategyChat;
    const QColor soft = bot_view_style::softText(theme);
    for (QWidget* divider : dividers_) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, terminal::argb(theme.chrome.divider));
        divider->setPalette(palette);
    }
    terminal::setLabelLook(emptyText_, bot_view_style::interfaceFont(12), soft);
    terminal::setLabelLook(thinkingText_, bot_view_style::interfaceFont(11), soft);
    // Texts that do not depend on the chat's state are set here with the colours; refreshColumn()
    // sets the others.
    thinkingText_->setText(texts.thinking());
    terminal::setLabelLook(error_, bot_view_style::interfaceFont(11),
                           terminal::argb(theme.chart->down));
    input_->setFont(bot_view_style::interfaceFont(12));
    input_->setPlaceholderText(texts.hint());
    input_->setAccessibleName(texts.hint());
    send_->setToolTip(texts.send());
    send_->setAccessibleName(texts.send());
    stop_->setToolTip(texts.stop());
    stop_->setAccessibleName(texts.stop());
    for (QToolButton* button : {send_, stop_}) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, terminal::argb(theme.chrome.accent));
        button->setPalette(palette);
    }
}

void StrategyChat::refresh() {
    // Asked before the key, since a missing key means nothing until loading is done; the other
    // order would show the connect card to someone who has a key.
    if (!router_.loaded()) {
        pages_->setCurrentWidget(pending_);
        return;
    }
    if (!router_.key()) {
        pages_->setCurrentWidget(connectCard_);
        return;
    }
    // Must run before the rows change, while the bar still tells how far the trader was from the
    // newest end.
    keepPlace();
    pages_->setCurrentWidget(column_);
    refreshColumn();
}

void StrategyChat::refreshColumn() {
    const std::vector<StrategyChatEntry> entries = session_.entries();
    const bool running = session_.running();
    const bool hasBot = controller_.hasBot();
    header_->present(ChatHeaderState{
        .model = chatModelName(router_),
        .cost = chatCost(session_.rounds(), i18n::Fmt::current()),
        .newChat = mayStartNewChat(running, entries.size()),
    });

    const bool none = entries.empty();
    list_->setVisible(!none);
    empty_->setVisible(none);
    const auto& texts = i18n::t().strategyChat;
    emptyText_->setText(hasBot ? texts.emptyReview() : texts.empty());
    syncRows(entries);
    // The spinner row covers the wait for a reply only until its text begins to stream.
    thinking_->setVisible(running && !session_.streaming());

    const std::optional<QString>& error = session_.error();
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    chips_->present(hasBot, !running);
    send_->setVisible(!running);
    stop_->setVisible(running);
}

void StrategyChat::syncRows(const std::vector<StrategyChatEntry>& entries) {
    // Rows of entries still in the chat move here, node by node, so whatever stays in rows_ has
    // lost its entry. With rows A, B, C and entries B, C, D, the views of B and C are kept, A's is
    // deleted and D gets a new one below.
    std::map<const void*, Row> kept;
    for (const StrategyChatEntry& entry : entries) {
        const auto found = rows_.find(entryIdentity(entry));
        if (found != rows_.end()) {
            kept.insert(rows_.extract(found));
        }
    }
    for (auto& [identity, row] : rows_) {  // gone from the chat
        delete row.view;
    }
    rows_ = std::move(kept);

    // Rows exist for a run of the newest entries, which grows upward as the trader scrolls
    // towards older ones; they follow the stretch at index 0, and the thinking row stays last.
    const std::size_t first = oldestWithRow(entries);
    int index = 1;
    for (std::size_t i = first; i < entries.size(); ++i) {
        // With ten entries and the oldest row at entry 6, entries 6 to 9 take the indices 1 to 4.
        // New entries at the end get their rows here at once, however far up the view is.
        placeRow(entries[i], index++);
    }
    // No entry has a row, so the loop above did nothing. Rows are made from the newest back, each
    // put in at index 1 and pushing the later ones down, until they fill the view and the part
    // built ahead: a view 600 high asks for 1200.
    if (first == entries.size() && !entries.empty()) {  // a chat just opened or restored
        const int wanted = list_->viewport()->height() + buildAhead();
        int height = 0;
        for (std::size_t i = entries.size(); i > 0 && height < wanted; --i) {
            height += rowHeight(placeRow(entries[i - 1], 1)) + listLayout_->spacing();
        }
    }
    buildOlderSoon();
}

QWidget* StrategyChat::placeRow(const StrategyChatEntry& entry, int index) {
    // Creates an empty record for an unknown entry; a null view is what marks it as new.
    Row& row = rows_[entryIdentity(entry)];
    if (row.view == nullptr) {
        // The row holds its entry so that the entry's memory cannot be freed and given to another
        // one, which would then be taken for this row. The visit turns each kind of entry into the
        // same untyped shared pointer.
        row.entry =
            std::visit([](const auto& held) -> std::shared_ptr<const void> { return held; }, entry);
        row.view = makeEntryView(entry, session_, listBody_);
        listLayout_->insertWidget(index, row.view);
        return row.view;
    }
    // Moved only when it is out of place, since taking a widget out and putting it back forces a
    // new layout.
    if (listLayout_->indexOf(row.view) != index) {
        listLayout_->removeWidget(row.view);
        listLayout_->insertWidget(index, row.view);
    }
    refreshEntryView(*row.view, entry);
    return row.view;
}

// The index of the oldest entry with a row: 0 means that nothing older is left to make, and the
// number of entries means that no row exists yet.
std::size_t StrategyChat::oldestWithRow(const std::vector<StrategyChatEntry>& entries) const {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (rows_.contains(entryIdentity(entries[i]))) {
            return i;
        }
    }
    return entries.size();
}

int StrategyChat::rowHeight(QWidget* view) const {
    // Used for rows that were just made and have no height of their own yet. Text wraps, so the
    // height is asked at the view's width, which is kept at 1 or more for a list not laid out yet.
    const int width = std::max(list_->viewport()->width(), 1);
    return view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
}

int StrategyChat::buildAhead() const {
    // One more view's height, but not less than the minimum: a view 150 high builds 200 ahead, one
    // 700 high builds 700.
    return std::max(list_->viewport()->height(), kStrategyChatMinBuildAhead);
}

void StrategyChat::buildOlderSoon() {
    // Scrolling, range changes and refreshes can all ask within one pass. The first request queues
    // a call and the others fold into it.
    if (buildingOlder_) {
        return;
    }
    buildingOlder_ = true;
    // After the layout pass in progress, so that the rows in view have their places.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before building, so that the range change caused by the new rows can queue
            // the next round.
            buildingOlder_ = false;
            buildOlder();
        },
        Qt::QueuedConnection);
}

void StrategyChat::buildOlder() {
    // A hidden list has no dependable positions. The next refresh of the column asks again.
    if (!list_->isVisible()) {
        return;
    }
    const std::vector<StrategyChatEntry> entries = session_.entries();
    const std::size_t first = oldestWithRow(entries);
    const QScrollBar* bar = list_->verticalScrollBar();
    // With no row at all the start is left to syncRows(). Otherwise the bar's value is the height
    // above the view: at 450 in a view 600 high more rows are made, at 600 or more none.
    if (first == 0 || first == entries.size() || bar->value() >= buildAhead()) {
        return;  // everything is made, or there is still enough made above the view
    }
    // New rows all go above the oldest one, so its shift is exactly what the view has to make up
    // for. With the row at y 8 and the bar at 300 the offset is -292; after 500 pixels of new rows
    // it sits at 508 and the bar is set to 800.
    QWidget* oldest = rowOf(entries[first]);
    anchor_ = oldest;
    anchorOffset_ = oldest->y() - bar->value();
    int height = 0;
    // Makes about one more step ahead, or fewer when the first entry is reached. The heights are
    // estimates for stopping; the real place is set when the bar's range changes.
    for (std::size_t i = first; i > 0 && height < buildAhead(); --i) {
        height += rowHeight(placeRow(entries[i - 1], 1)) + listLayout_->spacing();
    }
}

QWidget* StrategyChat::rowOf(const StrategyChatEntry& entry) const {
    const auto found = rows_.find(entryIdentity(entry));
    return found != rows_.end() ? found->second.view : nullptr;
}

void StrategyChat::keepPlace() {
    // The bar of a hidden list says nothing about where the trader was, so the last known answer
    // stands.
    if (!list_->isVisible()) {
        return;
    }
    const QScrollBar* bar = list_->verticalScrollBar();
    following_ = bar->maximum() - bar->value() <= kFollowSlack;
}

void StrategyChat::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), terminal::argb(terminal::WindowContext::themeOf(this).panel()));
}

// --- Intents ------------------------------------------------------------------------------------

QCoro::Task<void> StrategyChat::load() {
    // The chat may be gone after the wait, so from then on only this local pointer is used and no
    // member.
    const QPointer<OpenRouter> router(&router_);
    // Restoring the chat runs beside the loading of the key; neither waits for the other.
    core::detach(session_.restore(), kStrategyChatFailed);
    co_await router_.load();
    // The model list is fetched only with a key and only if it is not there yet.
    if (!router || !router->key() || router->models()) {
        co_return;
    }
    try {
        QCoro::Task<std::vector<OpenRouterModel>> loading = router->loadModels();
        co_await std::move(loading);
    } catch (const std::exception&) {
        // The header names the chosen id, or asks for a model; the picker loads again.
    }
}

void StrategyChat::send(std::optional<QString> text) {
    core::detach(sendStep(std::move(text)), kStrategyChatFailed);
}

QCoro::Task<void> StrategyChat::sendStep(std::optional<QString> given) {
    // The text is fixed before any wait, so what is sent is what stood there when the trader
    // pressed send.
    const QString text = (given ? *given : input_->toPlainText()).trimmed();
    // Blank text and a send during a running reply are dropped without a message, and the input
    // keeps its content.
    if (text.isEmpty() || session_.running()) {
        co_return;
    }
    // Consent can take as long as a dialog stays open. The chat and the session are guarded
    // separately, since either may be gone by then.
    const QPointer<StrategyChat> self(this);
    const QPointer<StrategyChatSession> session(&session_);
    const bool agreed = co_await consentFor(this, router_);
    if (!agreed || !self || !session) {
        co_return;
    }
    // Cleared only after consent, so a refusal leaves the typed text in place, and only when the
    // text came from the input.
    if (!given) {
        input_->clear();
    }
    // Goes through the local pointer, and no member is read after it, so closing the chat during
    // the reply does no harm here.
    co_await session->send(text);
}

void StrategyChat::prefill(const QString& text) {
    input_->setPlainText(text);
    QTextCursor cursor = input_->textCursor();
    // setPlainText() leaves the cursor at the start; it goes to the end so that typing continues
    // the text.
    cursor.movePosition(QTextCursor::End);
    input_->setTextCursor(cursor);
    input_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> StrategyChat::connect(QWidget* context) {
    return connect(context, OpenRouter::instance());
}

QCoro::Task<bool> StrategyChat::connect(QWidget* context, OpenRouter& router) {
    const QPointer<QWidget> anchor(context);
    const QPointer<OpenRouter> gateway(&router);
    try {
        // Loaded first, because a key that is already kept makes the exchange needless.
        co_await router.load();
        if (!gateway) {
            co_return false;
        }
        if (!gateway->key()) {
            // The wait may have outlasted the window. Nothing is opened then, and the answer is
            // false.
            if (!strategyChatShown(anchor)) {
                co_return false;
            }
            const bool connected = co_await connectOpenRouter(anchor, *gateway);
            if (!connected || !gateway) {
                co_return false;
            }
        }
        // Checked again, since the key exchange is another long wait and consent may need a dialog
        // of its own.
        if (!strategyChatShown(anchor)) {
            co_return false;
        }
        // A key alone is not enough: the answer is true only with consent. Awaiting inside the try
        // lets a failure here be logged below and answered with false as well.
        co_return co_await consentFor(anchor, *gateway);
    } catch (const std::exception& error) {
        core::logDebug(kStrategyChatFailed + QString::fromUtf8(error.what()));
    }
    co_return false;
}

}  // namespace pm::app::strategy::ui
