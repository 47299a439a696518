#pragma once

#include <qcoro/qcorotask.h>
#include <QDialog>
#include <QWidget>

#include <optional>

#include "core/observable.h"

#include <QScrollArea>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pm::app::strategy {
class OpenRouter;
}
namespace pm::app::terminal::ui {
class BusyButton;
class GlyphView;
}  // namespace pm::app::terminal::ui

namespace pm::app::strategy::ui {

// The web key exchange from a view: true when a key was kept. A failure shows its message in
// the snack bar of `context`'s window (taken before the wait; none without a window context)
// and answers false; a closed sheet answers false quietly.
QCoro::Task<bool> connectOpenRouter(QWidget* context, OpenRouter& router);

enum class PasteMode { code, key };

// The dialog that takes a pasted key, or a code from the gateway's page. Connect needs: not
// busy, a text that is not blank, and key mode or the page opened from this dialog. Cancel and
// closing are refused while busy; failures stay in the dialog under the field.
class PasteDialog final : public QDialog {
    Q_OBJECT
  public:
    PasteDialog(OpenRouter& router, PasteMode mode, QWidget* parent);

    bool mayConnect() const;
    bool busy() const { return busy_; }
    bool opened() const { return opened_; }
    const std::optional<QString>& error() const { return error_; }
    QLineEdit* field() const { return field_; }
    QLabel* errorLabel() const { return errorLabel_; }

    void reject() override;

  private:
    void refresh();
    void openPage();
    void tryConnect();
    QCoro::Task<void> connectStep();

    OpenRouter& router_;
    PasteMode mode_;
    QLineEdit* field_;
    QLabel* errorLabel_;
    QPushButton* open_;
    QPushButton* cancel_;
    terminal::ui::BusyButton* connect_;
    bool busy_ = false;
    bool opened_ = false;
    std::optional<QString> error_;
};

// True when the dialog kept a key; false when cancelled or closed from outside.
QCoro::Task<bool> showOpenRouterKeyDialog(QWidget* context, OpenRouter& router);
QCoro::Task<bool> showOpenRouterCodeDialog(QWidget* context, OpenRouter& router);

// What the assistant's chat shows while no key is kept: the accent icon, the pitch, the connect
// button (with a spinner while any connect runs) and the two paste dialogs, in a centred column
// that scrolls when the view is short.
class OpenRouterConnectCard final : public QScrollArea {
    Q_OBJECT
  public:
    static constexpr int kMaxColumnWidth = 380;
    static constexpr int kIconSize = 40;

    explicit OpenRouterConnectCard(OpenRouter& router, QWidget* parent = nullptr);
    terminal::ui::BusyButton* connectButton() const { return connect_; }
    QWidget* column() const { return column_; }
    terminal::ui::GlyphView* icon() const { return icon_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();

    OpenRouter& router_;
    QWidget* column_;
    terminal::ui::GlyphView* icon_;
    QLabel* title_;
    QLabel* body_;
    terminal::ui::BusyButton* connect_;
    QPushButton* pasteKey_;
    QPushButton* useCode_;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::strategy::ui
