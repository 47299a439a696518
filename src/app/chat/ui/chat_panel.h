#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/chat/ui/chat_composer.h"
#include "app/chat/ui/chat_row.h"
#include "app/terminal/contract_catalog.h"
#include "core/observable.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pm::platform {
class AppLifecycle;
}
namespace pm::app::terminal::ui {
class GrowingTextEdit;
}

namespace pm::app::chat {

class ChatController;

// The floor chat room in a panel: the header with the connection and the traders online, the
// room's rows (newest at the bottom, the list following new items while it is at its bottom) and
// the composer with its mention suggestions. It marks the trader's mentions seen while its
// window is key and the application is in front.
class ChatPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSuggestionRow = 32;
    static constexpr int kTouchSuggestionRow = 44;
    static constexpr int kVisibleSuggestions = 4;

    struct Options {
        ChatController& chat;
        std::function<void(const QString& symbol)> onSymbol;
        bool touch = false;
        // None: the process's catalog.
        terminal::ContractCatalog* catalog = nullptr;
        // None: the platform's.
        platform::AppLifecycle* lifecycle = nullptr;
        // The key view and whether a view id is this panel's window; none: the window
        // manager's.
        core::Observable<std::optional<std::int64_t>>* keyView = nullptr;
        std::function<bool(std::int64_t viewId, const QWidget* window)> isWindowOf;
        // The composer's look-up timers; none: the system clock.
        core::TimerFactory* timers = nullptr;
        // A trader's profile; none: openTraderProfile over this panel.
        std::function<void(const api::ChatItemWire& item)> openTrader;
    };

    explicit ChatPanel(Options options, QWidget* parent = nullptr);
    ~ChatPanel() override;

    ChatController& chat() const { return *chat_; }
    ChatComposer& composer() const { return *composer_; }
    // The rows by item id.
    const std::map<std::int64_t, ChatRow*>& rows() const { return rows_; }
    QPlainTextEdit* input() const;
    // Whether the list is at its bottom (following new items).
    bool atBottom() const;
    // Runs the mark-seen check now.
    void markSeen();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* makeHeader();
    QWidget* makeComposer();
    void refresh();
    void syncRows();
    void refreshComposer();
    void refreshSuggestions();
    void send();
    void insert(const QString& handle);
    ChatRowActions rowActions();
    bool seenHere() const;
    void snack(const QString& text);

    QPointer<ChatController> chat_;
    Options options_;
    std::unique_ptr<ChatComposer> composer_;
    QLabel* title_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* listBody_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* suggestions_ = nullptr;
    QVBoxLayout* suggestionLayout_ = nullptr;
    std::vector<QString> shownSuggestions_;
    terminal::ui::GrowingTextEdit* input_ = nullptr;
    QToolButton* send_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* error_ = nullptr;
    std::map<std::int64_t, ChatRow*> rows_;
    std::optional<QString> rowsHandle_;
    bool stickToBottom_ = true;
    bool syncingInput_ = false;
    core::ListenerList<>::Handle chatListener_;
    terminal::ContractCatalog::Listener catalogListener_;
    core::ListenerList<>::Handle keyViewListener_;
    core::ListenerList<>::Handle composerListener_;
    bool firstFrameChecked_ = false;
};

}  // namespace pm::app::chat
