#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

#include "app/strategy/assistant/chat_session.h"
#include "core/observable.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pm::app::terminal::ui {
class GrowingTextEdit;
}

namespace pm::app::strategy {
class OpenRouter;
class StrategyController;
}  // namespace pm::app::strategy

namespace pm::app::strategy::ui {

class ChatChips;
class ChatHeader;
class OpenRouterConnectCard;

// The assistant's chat about the bot of a strategy controller, as the trader sees it: a spinner
// until the gateway's key and model are read, the connect card while no key is kept, and
// otherwise the column of header, entries (the newest at the bottom), error line, suggestion
// chips and composer. It shows the controller's chat session; the chat itself lives there.
class StrategyChat final : public QWidget {
    Q_OBJECT

  public:
    struct Dependencies {
        StrategyController& controller;
        StrategyChatSession& session;
        OpenRouter& openRouter;
    };

    // Within this distance of the newest end the list follows new text.
    static constexpr int kFollowSlack = 4;
    static constexpr int kComposerMaxLines = 6;
    static constexpr int kComposerButton = 44;

    // The controller's session over the process's gateway.
    explicit StrategyChat(StrategyController& controller, QWidget* parent = nullptr);
    StrategyChat(Dependencies dependencies, QWidget* parent = nullptr);
    ~StrategyChat() override;

    // Gets the trader ready to chat from the bot's first visit: a kept gateway key (the connect
    // flow over `context` when none is kept) and consent. False when either is not given, the
    // flow fails, or `context` is no longer shown; it never fails itself.
    static QCoro::Task<bool> connect(QWidget* context);
    static QCoro::Task<bool> connect(QWidget* context, OpenRouter& router);

    StrategyChatSession& session() const { return session_; }
    // The row made for an entry, none when the list has no row for it (yet: rows are made for
    // the newest entries and for older ones as they come near the view).
    QWidget* rowOf(const StrategyChatEntry& entry) const;
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QScrollArea* list() const { return list_; }
    QWidget* thinking() const { return thinking_; }
    terminal::ui::GrowingTextEdit* composer() const { return input_; }
    ChatHeader* header() const { return header_; }
    ChatChips* chips() const { return chips_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Row {
        std::shared_ptr<const void> entry;  // held so that no other entry takes its address
        QWidget* view = nullptr;
    };

    QWidget* makeColumn();
    QWidget* makeList(QWidget* parent);
    QWidget* makeComposer(QWidget* parent);
    void refresh();
    void restyle();
    void refreshColumn();
    void syncRows(const std::vector<StrategyChatEntry>& entries);
    QWidget* placeRow(const StrategyChatEntry& entry, int index);
    std::size_t oldestWithRow(const std::vector<StrategyChatEntry>& entries) const;
    int rowHeight(QWidget* view) const;
    int buildAhead() const;
    void buildOlderSoon();
    void buildOlder();
    void keepPlace();
    QCoro::Task<void> load();
    void send(std::optional<QString> text);
    QCoro::Task<void> sendStep(std::optional<QString> text);
    void prefill(const QString& text);

    StrategyController& controller_;
    StrategyChatSession& session_;
    OpenRouter& router_;

    QStackedWidget* pages_ = nullptr;
    QWidget* pending_ = nullptr;
    OpenRouterConnectCard* connectCard_ = nullptr;
    QWidget* column_ = nullptr;
    ChatHeader* header_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* listBody_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* thinking_ = nullptr;
    QLabel* thinkingText_ = nullptr;
    QScrollArea* empty_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLabel* error_ = nullptr;
    ChatChips* chips_ = nullptr;
    terminal::ui::GrowingTextEdit* input_ = nullptr;
    QToolButton* send_ = nullptr;
    QToolButton* stop_ = nullptr;
    std::vector<QWidget*> dividers_;

    std::map<const void*, Row> rows_;
    bool following_ = true;
    bool buildingOlder_ = false;  // a build of older rows is queued
    bool placing_ = false;        // the list itself is moving the offset
    // The row whose place in the view is held while older rows are put above it.
    QPointer<QWidget> anchor_;
    int anchorOffset_ = 0;
    core::ListenerList<>::Handle sessionListening_;
    core::ListenerList<>::Handle routerListening_;
    core::ListenerList<>::Handle controllerListening_;
};

}  // namespace pm::app::strategy::ui
