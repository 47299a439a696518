#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/settings/terminal_theme.h"
#include "core/observable.h"

#include <QColor>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace pm::platform {
class NotificationSettingsLink;
}
namespace pm::app::chat {
class ChatRoomSettings;
}
namespace pm::app::email {
class Emails;
}
namespace pm::app::push {
class Push;
}
namespace pm::app::terminal {
class OverlayHost;
class TerminalTheme;
}  // namespace pm::app::terminal
namespace pm::app::terminal::ui {
class GlyphView;
class ToggleSwitch;
}  // namespace pm::app::terminal::ui

namespace pm::app::screens {

using terminal::TerminalTheme;

// The settings page stacks its rows below this width (a width that is not a number is wide).
inline constexpr double kSettingsNarrowWidth = 520;
bool settingsNarrow(double width);

// The settings' person glyph (the account row, the e-mail hint) and their soft text colour.
inline constexpr char16_t kUserGlyph = 0xE19F;
QColor textSoftOf(const terminal::TerminalTheme& theme);

// A pixel size of the design under the text scale of the widget's window (its text size, and the
// phone's larger text while the window is compact): read from the window, never from the font
// the widget inherited, so that leaving the phone's width gives every row its size back.
double scaledPixels(const QWidget* widget, double pixels);

// The muted traders as the chat section lists them: by handle compared in lower case.
std::vector<std::pair<QString, QString>> sortedMuted(const std::map<QString, QString>& muted);

// One row of a settings section: the icon and label with an optional hint below, and the
// control at the row's end, or on its own line below the label when narrow.
class SettingRow : public QWidget {
    Q_OBJECT

  public:
    SettingRow(char16_t icon, QWidget* control, QWidget* parent = nullptr);

    // The label names the control for assistive tools unless the control has a name of its
    // own, also when the label changes (another language).
    void setTexts(const QString& label, const std::optional<QString>& hint);
    void setNarrow(bool narrow);
    // The wide layout whatever the width (rows without a control).
    void setAlwaysWide(bool wide);
    // Another control in the control's place; the one before stays the row's child, hidden.
    void setControl(QWidget* control);
    void applyTheme(const TerminalTheme& theme);
    // Sets the label's and the hint's sizes for the window's text scale.
    void applyFonts();

    bool narrow() const { return narrow_; }
    bool stacked() const { return narrow_ && !alwaysWide_; }
    QLabel* label() const { return label_; }
    QLabel* hint() const { return hint_; }
    QWidget* control() const { return control_; }
    bool iconShown() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void arrange();
    void nameControl();

    QBoxLayout* box_;
    QWidget* block_;
    terminal::ui::GlyphView* icon_;
    QLabel* label_;
    QLabel* hint_;
    QWidget* control_;
    QString labelText_;
    // The controls this row gave its label as their accessible name.
    std::vector<QPointer<QWidget>> named_;
    bool narrow_ = false;
    bool alwaysWide_ = false;
};

// A titled group of rows: the icon, the title in capitals and an optional note, then a card
// holding the children with a divider between two shown ones.
class SettingsSection : public QWidget {
    Q_OBJECT

  public:
    SettingsSection(QString title, char16_t icon, std::optional<QString> note,
                    QWidget* parent = nullptr);

    void setTitle(QString title, std::optional<QString> note);
    const QString& title() const { return title_; }
    const std::optional<QString>& note() const { return note_; }
    QWidget* card() const { return card_; }
    void addChild(QWidget* child);
    // Takes a child out of the card (it is deleted).
    void removeChild(QWidget* child);
    // Shows the dividers between the shown children only.
    void updateDividers();

    void setNarrow(bool narrow);
    bool narrow() const { return narrow_; }
    void applyTheme(const TerminalTheme& theme);
    const TerminalTheme& theme() const { return theme_; }
    // Sets the header's and the notes' sizes for the window's text scale.
    void applyFonts();

    // A note row of the card: small soft text inset 16.
    QLabel* noteLabel(const QString& text);
    // A centred progress ring, 20 by 20, inset 16.
    QWidget* progressRing();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Every text of the section in the language shown; called on each language change.
    virtual void retranslate() {}

    void resizeEvent(QResizeEvent* event) override;

  private:
    QFont titleFont() const;
    QFont noteFont() const;
    // Whether the note goes under the title: the two do not fit side by side in `width`.
    bool noteBelow(int width) const;
    int lineHeight() const;
    int headerHeight() const;

    QString title_;
    char16_t icon_;
    std::optional<QString> note_;
    QWidget* card_;
    QBoxLayout* cardLayout_;
    std::vector<std::pair<QWidget*, QWidget*>> children_;  // divider, child
    std::vector<QLabel*> notes_;
    bool narrow_ = false;
    bool noteBelow_ = false;
    TerminalTheme theme_;
};

// The snack-bar host of the widget's window, taken before a wait; null without one.
QPointer<terminal::OverlayHost> snackHost(const QWidget* widget);

// A record the server keeps, as a section shows it: loaded when the section is made, each
// change saved whole, one save at a time (the next sends the record as shown when it starts). A
// failed save puts back its own fields, unless a later change of one is shown, and says so.
// A member of its section; it touches nothing once the section is gone.
template <typename Record>
class KeptRecord {
  public:
    struct Calls {
        std::function<QCoro::Task<Record>()> fetch;
        std::function<QCoro::Task<void>(Record)> send;
        // The record to show after a failed save of `sent`, the server holding `accepted`.
        std::function<Record(const Record& shown, const Record& sent, const Record& accepted)>
            restore;
        // Shows the record's state again.
        std::function<void()> refresh;
        // Made as a save is sent; run after it failed, to say so.
        std::function<std::function<void()>()> failureNotice;
        // Log prefix of a save that fails unexpectedly.
        QString saveLog;
    };

    KeptRecord(QObject* section, Calls calls);

    const std::optional<Record>& shown() const { return shown_; }
    bool failed() const { return failed_; }
    bool saving() const { return saving_; }

    QCoro::Task<void> load();
    void save(Record next);

  private:
    QCoro::Task<void> pump();

    QPointer<QObject> section_;
    Calls calls_;
    std::optional<Record> shown_;
    std::optional<Record> accepted_;
    bool failed_ = false;
    bool saving_ = false;
    bool pending_ = false;
};

// The push switches of this device. Loads the record when made; every change saves the whole
// record, one save at a time: the next one sends the record as shown when it starts. A failed
// save puts back its own fields (unless a later change of one is shown) and says so.
class NotificationSettings : public SettingsSection {
    Q_OBJECT

  public:
    // The kinds in their order; strategy only with strategy access.
    static const std::vector<QString>& kinds();

    // `desktopSettings`: where the desktop turns notifications on; none: the platform's.
    NotificationSettings(push::Push& push, bool showStrategy, QWidget* parent = nullptr,
                         platform::NotificationSettingsLink* desktopSettings = nullptr);
    ~NotificationSettings() override;

    const std::optional<api::PushSettingsWire>& settings() const { return record_.shown(); }
    bool failed() const { return record_.failed(); }
    void setShowStrategy(bool show);
    bool permissionOff() const;
    terminal::ui::ToggleSwitch* toggle(const QString& id) const;

    QCoro::Task<void> load() { return record_.load(); }
    void save(api::PushSettingsWire next) { record_.save(std::move(next)); }
    // A save is running.
    bool saving() const { return record_.saving(); }

  protected:
    // Every text in the language shown, then refresh().
    void retranslate() override;

  private:
    void refresh();

    push::Push& push_;
    platform::NotificationSettingsLink& desktopSettings_;
    bool showStrategy_;
    KeptRecord<api::PushSettingsWire> record_;
    SettingRow* permission_ = nullptr;
    QPushButton* turnOn_ = nullptr;
    QPushButton* openSettings_ = nullptr;
    QPushButton* retry_ = nullptr;
    SettingRow* loadFailed_ = nullptr;
    QWidget* ring_ = nullptr;
    std::map<QString, SettingRow*> rows_;
    std::map<QString, terminal::ui::ToggleSwitch*> toggles_;
    core::ListenerList<>::Handle listening_;
};

// The trader's e-mail switches, loaded and saved as the push switches are.
class EmailSettings : public SettingsSection {
    Q_OBJECT

  public:
    static const std::vector<QString>& kinds();

    explicit EmailSettings(email::Emails& emails, QWidget* parent = nullptr);

    const std::optional<api::EmailSettingsWire>& settings() const { return record_.shown(); }
    bool failed() const { return record_.failed(); }
    terminal::ui::ToggleSwitch* toggle(const QString& id) const;
    SettingRow* addressRow() const { return address_; }

    QCoro::Task<void> load() { return record_.load(); }
    void save(api::EmailSettingsWire next) { record_.save(std::move(next)); }
    bool saving() const { return record_.saving(); }

  protected:
    void retranslate() override;

  private:
    void refresh();

    email::Emails& emails_;
    KeptRecord<api::EmailSettingsWire> record_;
    QPushButton* retry_ = nullptr;
    SettingRow* loadFailed_ = nullptr;
    QWidget* ring_ = nullptr;
    SettingRow* address_ = nullptr;
    QLabel* accountNote_ = nullptr;
    std::map<QString, SettingRow*> rows_;
    std::map<QString, terminal::ui::ToggleSwitch*> toggles_;
};

// Whether the trader's trades are announced in the floor chat, and the muted traders.
class ChatSettings : public SettingsSection {
    Q_OBJECT

  public:
    explicit ChatSettings(chat::ChatRoomSettings& chat, QWidget* parent = nullptr);

    terminal::ui::ToggleSwitch* shareTrades() const { return share_; }
    QPushButton* retry() const { return retry_; }
    // The muted rows in their order.
    const std::vector<SettingRow*>& mutedRows() const { return muted_; }
    QLabel* emptyText() const { return empty_; }

  protected:
    void retranslate() override;

  private:
    void refresh();
    QCoro::Task<void> setShare(bool share);

    chat::ChatRoomSettings& chat_;
    terminal::ui::ToggleSwitch* share_ = nullptr;
    SettingRow* shareRow_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<SettingRow*> muted_;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::screens
