#pragma once

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QDialog>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace pm::app::terminal {
struct FloorAlert;
class TerminalTheme;
}  // namespace pm::app::terminal

namespace pm::app::push {

class Push;

// The colours and faces of the permission card.
struct PushCardStyle {
    QColor background;      // the sheet's: the chart background
    QColor accent;          // tints the icon tile; fills the allow button
    QColor onAccent;        // the allow button's text
    QColor text;            // the title
    QColor textSecondary;   // the body
    qreal radius = 12;      // the theme style's large radius: the icon tile
    QString displayFamily;  // the title's face; empty: the interface font

    static PushCardStyle fromTheme(const terminal::TerminalTheme& theme);
    // The theme of the widget's window (the built-in dark theme outside one).
    static PushCardStyle of(const QWidget* widget);
};

// Offers push notifications: an icon tile, the title, the body, "Allow" ("push-allow") and
// "Not now" ("push-not-now"). Object name "push-permission-card".
class PushPermissionCard : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTitleSize = 20;
    static constexpr int kBodySize = 13;
    static constexpr int kTileSize = 48;
    static constexpr char16_t kBellGlyph = 0xE059;

    explicit PushPermissionCard(const PushCardStyle& style, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* body() const { return body_; }
    QPushButton* allowButton() const { return allow_; }
    QPushButton* notNowButton() const { return notNow_; }

  signals:
    // True for "Allow", false for "Not now".
    void answered(bool allow);

  private:
    void refresh();

    PushCardStyle style_;
    QLabel* tile_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QPushButton* allow_ = nullptr;
    QPushButton* notNow_ = nullptr;
};

// The card in a dialog at most kMaxWidth wide (object name "push-permission-dialog"); accepted
// for "Allow", rejected for "Not now" and for every other way of closing it.
class PushPermissionDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 420;

    PushPermissionDialog(QWidget* window, const PushCardStyle& style);
    PushPermissionCard* card() const { return card_; }

  private:
    PushPermissionCard* card_;
};

// The card in a bottom sheet of a compact window, under a drag handle (object name
// "push-permission-sheet").
class PushPermissionSheet : public QWidget {
    Q_OBJECT

  public:
    explicit PushPermissionSheet(const PushCardStyle& style, QWidget* parent = nullptr);
    PushPermissionCard* card() const { return card_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  private:
    PushPermissionCard* card_;
};

// Shows the card over `context`'s window: a bottom sheet in a compact window, else the dialog.
// True only for "Allow"; false when it was dismissed or the window went away.
QCoro::Task<bool> showPushPermissionCard(QWidget* context);

// After an alert of the account feed: for the first fill of a run, and only on a device the
// system never asked, offers the card; "Allow" asks the system for permission (its dialog
// follows) and registers. Never fails. `push` none: the process's.
QCoro::Task<void> askForPushAfter(QWidget* context, terminal::FloorAlert alert,
                                  Push* push = nullptr);

}  // namespace pm::app::push
