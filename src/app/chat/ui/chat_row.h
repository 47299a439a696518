#pragma once

#include <qcoro/qcorotask.h>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "api/generated/records.h"
#include "app/chat/chat_controller.h"
#include "app/settings/terminal_theme.h"

class QLabel;
class QToolButton;

namespace pm::app::shell {
class HandleAvatar;
}

namespace pm::app::chat {

class ChatController;
class LinkedText;

// What a row does beyond the room: the symbol action, the trader's profile, a repository's page,
// a snack-bar message and whether the catalog lists a symbol.
struct ChatRowActions {
    std::function<void(const QString& symbol)> onSymbol;
    std::function<void(const api::ChatItemWire& item)> openTrader;
    std::function<void(const QString& repo)> openRepo;
    std::function<void(const QString& text)> snack;
    std::function<bool(const QString& symbol)> lists;
};

// One item of the room: a message (avatar, "@handle", the linked text, the time; on hover a
// highlight and the more-actions button; a menu on right click and long press) or an event
// (icon and sentence with its links, no menu).
class ChatRow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kLeading = 24;
    static constexpr int kTrailing = 32;
    static constexpr int kMenuItemHeight = 48;
    static constexpr std::chrono::milliseconds kLongPress{500};

    enum class MenuChoice { viewProfile, deleteItem, mute, unmute, report };

    ChatRow(api::ChatItemWire item, ChatController& chat, ChatRowActions actions,
            QWidget* parent = nullptr);
    ~ChatRow() override;

    const api::ChatItemWire& item() const { return item_; }
    bool message() const { return item_.kind == u"message"; }
    bool hovered() const { return hover_; }
    LinkedText* text() const { return text_; }
    QToolButton* moreButton() const { return more_; }

    // Texts, colours and links again (language, theme, handle or catalog changed).
    void refresh();
    // The row menu's entries with their choices; none for an event.
    std::unique_ptr<QMenu> makeMenu();
    // Carries out a choice of the menu (as made when the menu opened).
    void choose(MenuChoice choice, bool wasMuted);
    // Opens the menu at a global position and carries out the choice.
    void openMenu(QPoint global);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildMessage();
    void buildEvent();
    void setHover(bool hover);
    void openTrader();
    QCoro::Task<void> act(MenuChoice choice);
    terminal::TerminalTheme theme() const;

    api::ChatItemWire item_;
    QPointer<ChatController> chat_;
    ChatRowActions actions_;
    shell::HandleAvatar* avatar_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    LinkedText* text_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* more_ = nullptr;
    QTimer longPress_;
    QPoint pressAt_;
    bool hover_ = false;
};

}  // namespace pm::app::chat
