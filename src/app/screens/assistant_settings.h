#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>

#include <functional>
#include <optional>

#include "api/generated/records.h"
#include "app/screens/settings_sections.h"
#include "core/observable.h"

class QLabel;
class QPushButton;

namespace pm::app::strategy {
class OpenRouter;
}
namespace pm::app::terminal::ui {
class BusyButton;
}

namespace pm::app::screens {

// The "AI chat" section: the trader's own gateway connection, read from the process's
// connection (which notifies on every change), so a key kept here is the one the chat uses.
// Loads the kept key and reads the spend once when made; never loads the model list.
class OpenRouterSettings final : public SettingsSection {
    Q_OBJECT
  public:
    explicit OpenRouterSettings(strategy::OpenRouter& router, QWidget* parent = nullptr);

    SettingRow* connectionRow() const { return connection_; }
    SettingRow* modelRow() const { return model_; }
    SettingRow* spendRow() const { return spend_; }
    SettingRow* limitRow() const { return limit_; }
    SettingRow* creditRow() const { return credit_; }

  protected:
    void retranslate() override;

  private:
    void refresh();
    QCoro::Task<void> load();
    QCoro::Task<void> connectInSheet();
    QCoro::Task<void> pasteKey();
    QCoro::Task<void> disconnect();

    strategy::OpenRouter& router_;
    SettingRow* connection_;
    QPushButton* disconnect_;
    QPushButton* pasteKey_;
    terminal::ui::BusyButton* connect_;
    SettingRow* model_;
    QPushButton* modelButton_;
    SettingRow* spend_;
    SettingRow* limit_;
    SettingRow* credit_;
    QLabel* creditText_;
    core::ListenerList<>::Handle listening_;
};

// What the Admin section asks of the server and the app: the launch state, a change of it, and
// the signed-in trader's flags read again after a change.
struct AdminCalls {
    std::function<QCoro::Task<api::StrategyLaunchWire>()> launchState;
    std::function<QCoro::Task<api::StrategyLaunchWire>(bool launched)> setLaunched;
    std::function<QCoro::Task<void>()> reloadIdentity;

    // Over the process's API client and identity.
    static AdminCalls fromProcess();
};

// The "Admin" section of listing administrators: the Bot feature's launch switch. The switch
// follows the server's answer only, never the click: a confirmed change waits for the server.
class AdminSettings final : public SettingsSection {
    Q_OBJECT
  public:
    explicit AdminSettings(AdminCalls calls, QWidget* parent = nullptr);

    const std::optional<api::StrategyLaunchWire>& launch() const { return launch_; }
    bool failed() const { return failed_; }
    bool busy() const { return busy_; }
    // The confirmation's answer; none asks with the dialog. For tests and scripted runs.
    std::function<QCoro::Task<bool>(bool launching)> confirm;

    // "Last changed by @handle, <date> <time>." or "Last changed <date> <time>.", none without a
    // time.
    static std::optional<QString> changedText(const api::StrategyLaunchWire& launch);

  protected:
    void retranslate() override;

  private:
    void refresh();
    QCoro::Task<void> load();
    QCoro::Task<void> set(bool launched);
    QPushButton* retry_ = nullptr;
    QCoro::Task<bool> confirmed(bool launching);

    AdminCalls calls_;
    std::optional<api::StrategyLaunchWire> launch_;
    bool failed_ = false;
    bool busy_ = false;
    QWidget* progress_ = nullptr;
    SettingRow* retryRow_ = nullptr;
    SettingRow* botRow_ = nullptr;
    QLabel* stateWord_ = nullptr;
    terminal::ui::ToggleSwitch* switch_ = nullptr;
};

}  // namespace pm::app::screens
