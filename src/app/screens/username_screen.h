#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <optional>

#include "api/generated/records.h"
#include "core/clock.h"

class QAction;
class QLabel;
class QLineEdit;

namespace pm::api {
class Client;
}
namespace pm::app::auth {
class Identity;
}
namespace pm::app::terminal {
class WindowContext;
}

namespace pm::app::screens {

class LandingPage;

// Whether the character is white space as the name rules count it: the Unicode space
// separators, tab, vertical tab, form feed, line and paragraph separators, line feed, carriage
// return and the byte-order mark.
bool isScriptSpace(char32_t c);
// The text without leading and trailing white space of that kind.
QString trimScriptSpace(const QString& text);

// The name field's filter: every white-space character is dropped (from a paste too, which keeps
// the rest), then the text is cut to its first 20 user-perceived characters. The cursor keeps
// its place among the characters that stay.
class UsernameValidator : public QValidator {
    Q_OBJECT

  public:
    static constexpr int kMaxCharacters = 20;

    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};

// What is not a verdict of the server.
enum class UsernameTrouble { unreachable, signOut };

// The line under the name field: an icon (16, one pixel lower than the text's top, 6 before it)
// and a wrapping text in the colour of the first row that matches the state.
class StatusLine : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kIconSize = 16;
    static constexpr int kGap = 6;
    static constexpr int kTroubleIcon = 57463;
    static constexpr int kGoodIcon = 57894;
    static constexpr int kRefusedIcon = 57476;

    struct State {
        std::optional<UsernameTrouble> trouble;
        std::optional<api::UsernameStatus> status;
        bool checking = false;
        friend bool operator==(const State&, const State&) = default;
    };
    enum class Tone { error, up, soft };
    struct Row {
        std::optional<int> icon;
        QString text;
        Tone tone = Tone::soft;
    };
    // The row the state shows.
    static Row rowFor(const State& state);

    explicit StatusLine(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }
    QLabel* icon() const { return icon_; }
    QLabel* text() const { return text_; }
    QColor colour() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    State state_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPointer<terminal::WindowContext> context_;
};

// The filled Continue button: 48 high, an 18-point progress ring (stroke 2) instead of its text
// while busy.
class BusyButton : public QPushButton {
    Q_OBJECT

  public:
    static constexpr int kHeight = 48;
    static constexpr int kRingSize = 18;

    explicit BusyButton(QWidget* parent = nullptr);

    void setBusy(bool busy, const QString& text);
    bool busy() const { return busy_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool busy_ = false;
    QTimer spin_;
    int step_ = 0;
};

// The page of "/username": the trader picks a public name. It proposes a free name at once,
// checks every edited name 400 ms after the last edit, tells in its status line whether the
// name can be had, and claims it ("username-field", "username-suggest", "username-continue",
// "username-sign-out", "username-status"). Answers of superseded requests and answers that
// come after the screen went are dropped.
class UsernameScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kCheckDelay{400};
    static constexpr int kSuggestIcon = 57669;
    static constexpr int kSignOutIcon = 57614;

    struct Services {
        std::function<QCoro::Task<QString>()> suggest;
        std::function<QCoro::Task<api::UsernameStatus>(QString name)> check;
        // Gives the name the server now holds; refusals fail with UsernameRefusedException.
        std::function<QCoro::Task<QString>(QString name)> claim;
        // Ends this device's session; false when the server was not told.
        std::function<QCoro::Task<bool>()> signOut;
        // The verdict on a GitHub account's handle, the reason this screen asks for a name;
        // none: the intro gives no reason.
        std::function<QCoro::Task<api::UsernameStatus>()> checkHandle;
        auth::Identity* identity = nullptr;
        // The check's delay; none: the system clock.
        core::TimerFactory* timers = nullptr;

        // Over a client's username endpoint.
        static Services over(api::Client& client, auth::Identity& identity,
                             std::function<QCoro::Task<bool>()> signOut);
        // The process-wide client, identity and sign-out.
        static Services fromProcess();
    };

    explicit UsernameScreen(QWidget* parent = nullptr);
    explicit UsernameScreen(Services services, QWidget* parent = nullptr);
    ~UsernameScreen() override;

    QLineEdit* field() const { return field_; }
    QAction* suggestAction() const { return suggest_; }
    BusyButton* continueButton() const { return continue_; }
    QPushButton* signOutButton() const { return signOut_; }
    StatusLine* statusLine() const { return statusLine_; }
    LandingPage* landing() const { return landing_; }

    // The field's text without surrounding white space.
    QString name() const;
    bool canContinue() const;
    bool suggesting() const { return suggesting_; }
    bool claiming() const { return claiming_; }
    bool checkPending() const { return debounce_.isActive(); }
    int serial() const { return serial_; }
    const std::optional<QString>& checkedName() const { return checkedName_; }
    const std::optional<api::UsernameStatus>& status() const { return status_; }
    const std::optional<UsernameTrouble>& trouble() const { return trouble_; }
    // Why a GitHub account's handle is not its floor name, once the server said.
    const std::optional<api::UsernameStatus>& handleVerdict() const { return handleVerdict_; }
    // The intro: a GitHub account's reason (its handle is taken, or no floor name and which
    // rule it breaks), else the plain intro.
    QString introText() const;

  private:
    QWidget* buildForm();
    QWidget* buildFooter();
    void onEdited();
    void refresh();
    void startSuggest();
    void startClaim();
    void startSignOut();
    void askHandleVerdict();
    QCoro::Task<void> loadHandleVerdict();
    QCoro::Task<void> suggestName();
    QCoro::Task<void> check(QString name);
    QCoro::Task<void> claim();
    QCoro::Task<void> signOut();

    Services services_;
    core::TimerFactory& timers_;
    LandingPage* landing_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* intro_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* field_ = nullptr;
    QAction* suggest_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    BusyButton* continue_ = nullptr;
    QPushButton* signOut_ = nullptr;

    core::Timer debounce_;
    std::optional<QString> checkedName_;
    std::optional<api::UsernameStatus> status_;
    bool suggesting_ = false;
    bool claiming_ = false;
    std::optional<UsernameTrouble> trouble_;
    int serial_ = 0;
    bool handleAsked_ = false;
    std::optional<api::UsernameStatus> handleVerdict_;
    QPointer<terminal::WindowContext> context_;
};

}  // namespace pm::app::screens
