#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/screens/assistant_settings.h"
#include "app/settings/legal_links.h"
#include "app/settings/terminal_theme.h"
#include "app/shell/ui/account_dialogs.h"
#include "core/observable.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pm::app::auth {
class Identity;
}
namespace pm::app::chat {
class ChatRoomSettings;
}
namespace pm::app::email {
class Emails;
}
namespace pm::app::fonts {
class FontLoader;
}
namespace pm::app::push {
class Push;
}
namespace pm::app::shell {
class Analytics;
class Appearance;
class CrashReports;
class Language;
}  // namespace pm::app::shell
namespace pm::app::sound {
class Voice;
}
namespace pm::app::terminal {
class SegmentedChoice;
class WindowContext;
}  // namespace pm::app::terminal
namespace pm::app::terminal::ui {
class ToggleSwitch;
}
namespace pm::app::theme {
class ThemeSetting;
}

namespace pm::app::screens {

class ChatSettings;
class EmailSettings;
class NotificationSettings;
class SettingRow;
class SettingsSection;

using terminal::TerminalTheme;

// The signed-in trader's line: the avatar, "@" and the public name, how the account signed in,
// and the sign-out button (on its own line when narrow). The line says that a GitHub account's
// handle is its floor name only where the server's answer shows it is, and names the handle
// where the floor name differs from it: a handle taken on the floor left the trader to choose
// another name.
class AccountRow : public QWidget {
    Q_OBJECT

  public:
    // The signed-in GitHub account's handle, as the server knows it.
    using HandleFetch = std::function<QCoro::Task<QString>()>;

    // `gitHubHandle`: none, or a failed answer, leaves the handle unknown.
    AccountRow(auth::Identity& identity, shell::AccountDialogOptions dialogs,
               HandleFetch gitHubHandle = {}, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    QLabel* floorNameLabel() const { return line_; }
    QPushButton* signOutButton() const { return signOut_; }
    void setNarrow(bool narrow);
    void applyTheme(const TerminalTheme& theme);
    // Sets the name's and the line's sizes for the window's text scale.
    void applyFonts();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    // How the account signed in and what its floor name is: the GitHub handle where the floor
    // says the handle is the name, the handle named where the name differs from it.
    QString floorNameLine(const QString& signedInWith) const;
    QCoro::Task<void> signOut();
    // Asks for the handle of the GitHub account named `name`, unless that was asked already.
    void askHandle(const QString& name);
    QCoro::Task<void> loadHandle(QString name);

    auth::Identity& identity_;
    shell::AccountDialogOptions dialogs_;
    HandleFetch fetchHandle_;
    // The floor name the handle was asked for, and the answer once it came.
    std::optional<QString> handleAskedFor_;
    std::optional<QString> handle_;
    QWidget* avatar_;
    QLabel* name_;
    QLabel* line_;
    QPushButton* signOut_;
    QWidget* textBlock_;
    bool narrow_ = false;
    core::ListenerList<>::Handle listening_;
};

// The fixed sample quote that shows mode, theme, font and text size at once.
class TextPreview : public QWidget {
    Q_OBJECT

  public:
    static inline const QString kSymbol = QStringLiteral("CLD");
    static inline const QString kName = QStringLiteral("Claude Code");
    static constexpr double kPrice = 152.1;
    static constexpr double kChange = 1.37;

    explicit TextPreview(QWidget* parent = nullptr);

    QString priceText() const;
    QString changeText() const;
    // The two groups do not fit on one line.
    bool wraps(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont symbolFont() const;
    QFont nameFont() const;
    double leftGroupWidth() const;
    double rightGroupWidth() const;
};

// A legal document's row: its icon, title and a link icon; a tap opens the document.
class LegalRow : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMinHeight = 48;

    LegalRow(shell::LegalDoc doc, QWidget* parent = nullptr);
    shell::LegalDoc doc() const { return doc_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    shell::LegalDoc doc_;
};

// The settings page: account, appearance, sound, the server-kept push, e-mail and chat
// settings, the assistant's and the administrators' sections, and about. It holds no state:
// everything shown belongs to a service, and every change goes through it. As a page it starts
// with its own title; in the phone's More tab the tab carries the title.
class SettingsScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxColumnWidth = 1200;

    struct Services {
        shell::Appearance* appearance = nullptr;
        shell::Language* language = nullptr;
        sound::Voice* voice = nullptr;
        shell::Analytics* analytics = nullptr;
        shell::CrashReports* crashReports = nullptr;
        auth::Identity* identity = nullptr;
        push::Push* push = nullptr;       // none: no notifications section
        email::Emails* emails = nullptr;  // none: no e-mail section
        // None: the chat controller of the floor session, if one is published.
        chat::ChatRoomSettings* chat = nullptr;
        shell::AccountDialogOptions accountDialogs;
        fonts::FontLoader* fontLoader = nullptr;  // none: the process's
        // Opens a legal document; none: in the browser.
        std::function<void(shell::LegalDoc)> openLegal;
        // The assistant's gateway connection; none: an empty place for the AI chat section.
        strategy::OpenRouter* openRouter = nullptr;
        // The launch switch's calls; none: an empty place for the Admin section.
        std::optional<AdminCalls> admin;
        // The signed-in GitHub account's handle; none: unknown.
        AccountRow::HandleFetch gitHubHandle;

        // The process-wide services.
        static Services fromProcess();
    };

    explicit SettingsScreen(bool page, QWidget* parent = nullptr);
    SettingsScreen(Services services, bool page, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    bool page() const { return page_; }
    bool narrow() const { return narrow_; }
    QLabel* title() const { return title_; }
    QScrollArea* scrollArea() const { return scroll_; }
    NotificationSettings* notifications() const;
    EmailSettings* emails() const;
    ChatSettings* chat() const;
    // The assistant's and the administrators' sections (or their empty places).
    QWidget* assistantSection() const { return assistant_; }
    QWidget* adminSection() const { return admin_; }
    AccountRow* accountRow() const { return account_; }
    terminal::SegmentedChoice* modeChoice() const { return mode_; }
    terminal::SegmentedChoice* textSizeChoice() const { return textSize_; }
    QComboBox* languageBox() const { return languageBox_; }
    QPushButton* playSample() const { return playSample_; }
    terminal::ui::ToggleSwitch* voiceSwitch() const { return voiceSwitch_; }
    terminal::ui::ToggleSwitch* analyticsSwitch() const { return analytics_; }
    terminal::ui::ToggleSwitch* crashReportsSwitch() const { return crashReports_; }
    TextPreview* textPreview() const { return preview_; }

    // Reads every service again: texts, values, and which sections are present.
    void refresh();
    // Room kept below the last row for what floats over the screen's bottom (the phone's bar):
    // the content still scrolls under it, and its end clears it.
    void setBottomInset(int inset);
    int bottomInset() const { return bottomInset_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void build();
    // The scrolled column and everything in it, made once: a change of language sets the texts
    // of the same widgets again (a rebuild would delete the language box inside its own signal
    // and drop what the sections were doing).
    void buildContent();
    void buildColumn();
    // Sets texts of what the build made now and again after every change of language.
    void keepTexts(std::function<void()> setTexts);
    void retranslate();
    SettingsSection* buildAccount();
    SettingsSection* buildAppearance();
    SettingsSection* buildSound();
    SettingsSection* buildAbout();
    QWidget* buildLanguage();
    void refreshServerSections();
    void refreshLanguage();
    void applyNarrow();
    void applyTheme();
    // Every row's texts at the window's text scale, when it is not the one they have.
    void applyTextScale();
    void placeSection(QWidget* section, QWidget* before);
    TerminalTheme theme() const;
    chat::ChatRoomSettings* chatSource() const;
    QCoro::Task<void> runSwitch(QCoro::Task<void> change, QString what);

    Services services_;
    bool page_;
    bool narrow_ = false;
    int bottomInset_ = 0;
    QPointer<terminal::WindowContext> followed_;
    double textScale_ = 0;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QLabel* title_ = nullptr;
    AccountRow* account_ = nullptr;
    terminal::SegmentedChoice* mode_ = nullptr;
    terminal::SegmentedChoice* textSize_ = nullptr;
    QComboBox* languageBox_ = nullptr;
    TextPreview* preview_ = nullptr;
    QPushButton* playSample_ = nullptr;
    terminal::ui::ToggleSwitch* voiceSwitch_ = nullptr;
    terminal::ui::ToggleSwitch* analytics_ = nullptr;
    terminal::ui::ToggleSwitch* crashReports_ = nullptr;
    QWidget* soundSection_ = nullptr;
    QWidget* aboutSection_ = nullptr;
    QPointer<NotificationSettings> notifications_;
    QPointer<EmailSettings> emails_;
    QPointer<ChatSettings> chat_;
    QPointer<QWidget> assistant_;
    QPointer<QWidget> admin_;
    std::vector<std::function<void()>> textSetters_;
    std::vector<core::ListenerList<>::Handle> listening_;
};

}  // namespace pm::app::screens
