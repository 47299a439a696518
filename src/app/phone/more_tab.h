#pragma once

// The phone's last tab: the trader's identity, the ranks, the bot page for traders who may use
// strategies, the settings, the legal documents and signing out. A chosen section opens as a
// page over the list with an app bar and a back button; the bottom bar stays.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/phone/phone_shell.h"
#include "app/shell/ui/account_dialogs.h"
#include "core/observable.h"

class QLabel;
class QStackedWidget;

namespace pm::app::auth {
class Identity;
}
namespace pm::app::shell {
class HandleAvatar;
}
namespace pm::app::strategy {
class StrategyController;
}
namespace pm::app::terminal::ui {
class ElidedLabel;
}

namespace pm::app::phone {

// The section shown of the stored one: the bot page counts as none while the trader has no
// strategy access (the stored value stays, so it opens once access comes).
std::optional<MoreSection> shownMoreSection(std::optional<MoreSection> stored, bool strategy);

// One row of the More list: leading icon, 15-pt title and a trailing icon; a row with a colour
// of its own has no trailing icon.
class MoreRow : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMinHeight = 56;
    MoreRow(const QString& key, int icon, std::optional<int> trailing, QWidget* parent);
    void setColourRole(bool down) { down_ = down; }
    // The trailing glyph drawn now: the row's own, or the chevron of the reading direction.
    std::optional<int> trailingGlyph() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int icon_;
    std::optional<int> trailing_;
    bool down_ = false;
};

// The identity block: the avatar, "@name" (or "Signed in") and how the account signs in.
class MoreIdentity : public QWidget {
    Q_OBJECT

  public:
    MoreIdentity(auth::Identity& identity, QWidget* parent);
    terminal::ui::ElidedLabel* nameLabel() const { return name_; }
    QLabel* providerLabel() const { return provider_; }
    void refresh();

  private:
    auth::Identity& identity_;
    shell::HandleAvatar* avatar_ = nullptr;
    terminal::ui::ElidedLabel* name_ = nullptr;
    QLabel* provider_ = nullptr;
    core::ListenerList<>::Handle listening_;
};

// The list page.
class MoreList : public QWidget {
    Q_OBJECT

  public:
    MoreList(auth::Identity& identity, std::function<void(MoreSection)> onOpen,
             std::function<void()> onSignOut, QWidget* parent);
    MoreRow* row(const QString& key) const;
    MoreIdentity* identityBlock() const { return identity_; }
    void setStrategy(bool strategy);
    void retranslate();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    MoreIdentity* identity_ = nullptr;
    MoreRow* bot_ = nullptr;
};

// A section's page: the app bar with back and title over the section's screen.
class MorePage : public QWidget {
    Q_OBJECT

  public:
    MorePage(MoreSection section, QWidget* body, std::function<void()> onBack, QWidget* parent);
    MoreSection section() const { return section_; }
    QWidget* body() const { return body_; }
    QLabel* title() const { return title_; }
    QAbstractButton* backButton() const { return back_; }

  private:
    MoreSection section_;
    QWidget* body_;
    QLabel* title_ = nullptr;
    QAbstractButton* back_ = nullptr;
};

// The More tab: the list and at most one section page over it.
class MoreTab : public PhoneTabPage {
    Q_OBJECT

  public:
    using BodyFactory = std::function<QWidget*(MoreSection section, QWidget* parent)>;
    struct Options {
        // None: the process's.
        auth::Identity* identity = nullptr;
        // The bot page's controller; none: the process's.
        strategy::StrategyController* strategy = nullptr;
        // The sections' screens; none: the leaderboard, the settings and the bot page.
        BodyFactory bodies;
        // Sign out; none: the confirmation dialog, then this device signs out.
        std::function<void(QWidget* context)> signOut;
        shell::AccountDialogOptions dialogs;
    };
    explicit MoreTab(QWidget* parent) : MoreTab(Options{}, parent) {}
    MoreTab(Options options, QWidget* parent);
    ~MoreTab() override;

    void refresh(const PhoneFloor& floor, const PhoneRequests& requests) override;
    bool goBack() override;

    std::optional<MoreSection> storedSection() const { return section_; }
    std::optional<MoreSection> shownSection() const;
    MoreList* list() const { return list_; }
    // The section's page while one shows, else null.
    MorePage* page() const { return page_; }
    void open(MoreSection section);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void close();
    void placeEdge();
    QWidget* makeBody(MoreSection section, QWidget* parent);
    QWidget* makeScreen(MoreSection section, QWidget* parent);
    QWidget* makeBotPage(QWidget* parent);
    auth::Identity& identity() const;

    Options options_;
    std::optional<MoreSection> section_;
    std::optional<std::uint64_t> seen_;
    QStackedWidget* stack_ = nullptr;
    QWidget* listPage_ = nullptr;
    MoreList* list_ = nullptr;
    QPointer<MorePage> page_;
    std::optional<int> dragFrom_;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::phone
