#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "app/auth/sign_in_flows.h"
#include "core/shared_task.h"

class QPushButton;

namespace pm::platform {
class AssetBundle;
class WebAuthSession;
}  // namespace pm::platform

namespace pm::app::shell {

enum class SignInButtonShape { pill, rectangular };
enum class AppleButtonStyle { white, black };

int cornerRadiusOf(SignInButtonShape shape);

// Callbacks of the sign-in screen: a finished sign-in, and what to show of a failed one.
using SignInSucceeded = std::function<void()>;
using SignInFailed = std::function<void(const auth::SignInFailure& failure)>;

// What the buttons start. fromProcess() takes the process-wide client wiring's flows; tests
// give their own.
struct SignInButtonFlows {
    std::function<QCoro::Task<bool>()> google;
    std::function<QCoro::Task<bool>()> gitHub;
    std::function<QCoro::Task<bool>()> apple;
    // The Google component's preparation; the Google button waits for it.
    std::function<core::SharedTask<void>()> googleReady;
    // The browser sheet of the GitHub and Apple flows: its Cancel ends them in false.
    platform::WebAuthSession* sheet = nullptr;
    // Where the logos come from ("icons/brands/<brand>.svg").
    const platform::AssetBundle* assets = nullptr;

    static SignInButtonFlows fromProcess();
};

// The colours and contents of one drawn button.
struct SignInButtonLook {
    QColor background;
    QColor foreground;
    std::optional<QColor> border;
    QString label;
    QString logoAsset;
    QColor logoColour;

    static SignInButtonLook gitHub();
    static SignInButtonLook google();
    static SignInButtonLook apple(AppleButtonStyle style, QString label);
};

// Where a button's logo and label stand: one centred row of the logo, the gap and the label, the
// label whole (its words wrapped onto more lines where one line of the button cannot hold it,
// the button then higher than 40). Right to left the row is mirrored: the label before the logo
// on its left.
struct SignInButtonRow {
    QRect logo;
    QRect label;
    int height = 0;
};

// A provider's button: 240 to 400 wide, 40 high (higher for a label that wraps), flat, in the
// brand's colours, at 60 % opacity while disabled (the logo then grey). While busy it shows a
// progress ring instead of its logo and label. Presses reach clicked() only while it is neither
// busy nor disabled. Its label is set at 16 pixels times the window's text scale.
class SignInButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kMinWidth = 240;
    static constexpr int kMaxWidth = 400;
    static constexpr int kHeight = 40;
    static constexpr int kLogoSize = 20;
    static constexpr int kLogoGap = 6;
    static constexpr int kLabelPixelSize = 16;
    static constexpr int kRingSize = 20;
    // Room kept on either side of the logo and label, and above and below a wrapped label.
    static constexpr int kSidePadding = 20;
    static constexpr int kWrappedPadding = 8;
    static inline const QColor kDisabledLogo{0x9C, 0x9C, 0x9C};

    SignInButton(SignInButtonLook look, SignInButtonShape shape, QByteArray logoSvg,
                 QWidget* parent = nullptr);

    // The row of `label` in `font` across a button `width` wide laid out in `direction`.
    static SignInButtonRow rowFor(const QString& label, const QFont& font, int width,
                                  Qt::LayoutDirection direction);

    void setState(bool busy, bool disabled);
    void setLook(SignInButtonLook look, QByteArray logoSvg);
    void setShape(SignInButtonShape shape);
    bool busy() const { return busy_; }
    bool disabled() const { return disabled_; }
    const SignInButtonLook& look() const { return look_; }
    SignInButtonShape shape() const { return shape_; }

    // Where the logo is drawn (empty while busy), and the label's box.
    QRect logoRect() const;
    QRect labelRect() const;
    // The label as it is set: whole, its words kept whole where it wraps.
    QString shownLabel() const;
    QFont labelFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    SignInButtonRow row() const;
    // Follows the window's text scale, and grows for a label of more lines.
    void refit();
    void fitHeight();
    void paintLogo(QPainter& painter, const QRect& box) const;

    SignInButtonLook look_;
    SignInButtonShape shape_;
    QByteArray logoSvg_;
    bool busy_ = false;
    bool disabled_ = false;
    double textScale_ = 1;
    QTimer spin_;
    int spinStep_ = 0;
};

// One provider's button with its flow: a press while the flow runs does nothing; a flow that
// ends in true calls the success callback, one that ends in false calls nothing, and a failure
// goes through the failure mapping to the error callback (or is only logged when the mapping
// has no text for it). Its "Sign-in failed: " line goes to the sign-in category when the screen
// shows the failure, else where the trader reads it. With a ready future the button stays disabled
// until it completes; a failed preparation is reported once and keeps it disabled.
class NativeSignIn : public QWidget {
    Q_OBJECT

  public:
    using Flow = std::function<QCoro::Task<bool>()>;
    using FailureText = std::function<std::optional<auth::SignInFailure>(std::exception_ptr)>;

    struct Options {
        Flow flow;
        FailureText failure;
        SignInSucceeded onSuccess;
        SignInFailed onError;
        std::optional<core::SharedTask<void>> ready;
    };

    NativeSignIn(Options options, SignInButton* button, QWidget* parent = nullptr);
    ~NativeSignIn() override;

    SignInButton* button() const { return button_; }
    bool busy() const { return busy_; }
    bool ready() const { return ready_; }
    void press();

  private:
    QCoro::Task<void> run();
    QCoro::Task<void> waitUntilReady(core::SharedTask<void> ready);
    void refresh();

    Options options_;
    SignInButton* button_;
    bool busy_ = false;
    bool ready_;
};

// The column of the three buttons (GitHub, Google, Apple), as narrow as its content with the
// buttons stretched to its width, each in a box 4 pixels higher than its button (44), 12 pixels
// apart, and below them the Cancel of a browser sheet while one is open ("sign-in-cancel"). The
// Apple button is white on a dark window theme, black on a light one.
class SignInColumn : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kBoxHeight = 44;
    static constexpr int kSpacing = 12;

    SignInColumn(SignInSucceeded onSuccess, SignInFailed onError, SignInButtonShape shape,
                 SignInButtonFlows flows, QWidget* parent = nullptr);
    ~SignInColumn() override;

    NativeSignIn* gitHub() const { return gitHub_; }
    NativeSignIn* google() const { return google_; }
    NativeSignIn* apple() const { return apple_; }
    QPushButton* cancel() const { return cancel_; }
    AppleButtonStyle appleStyle() const { return appleStyle_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    QByteArray logo(const QString& asset) const;

    SignInButtonFlows flows_;
    NativeSignIn* gitHub_ = nullptr;
    NativeSignIn* google_ = nullptr;
    NativeSignIn* apple_ = nullptr;
    QPushButton* cancel_ = nullptr;
    AppleButtonStyle appleStyle_ = AppleButtonStyle::white;
    QMetaObject::Connection themeConnection_;
};

// The sign-in screen's buttons: rectangular corners when asked (the ink-style themes), else
// pills, over the process-wide sign-in flows.
QWidget* buildSignInWidget(SignInSucceeded onSuccess, SignInFailed onError, bool rectangular,
                           QWidget* parent = nullptr);

}  // namespace pm::app::shell
