/*
 * Draws the provider sign-in buttons and runs the asynchronous flow behind each. SignInColumn
 * builds three NativeSignIn boxes, and each box holds one SignInButton, which paints itself from a
 * look and a measured row. A click goes to press(), which marks the box busy and detaches run();
 * the flow's result then reaches the success or error callback, and the button is released. Text
 * scale, font, direction and width changes lead back to one measurement, rowFor(), so the height
 * and the painted row agree. The coroutines may outlive their widget, so they check a QPointer
 * after each wait before touching members.
 */
#include "app/shell/ui/sign_in_buttons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

#include "app/auth/client_wiring.h"
#include "app/auth/sign_in_flows.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/asset_bundle.h"
#include "platform/platform_services.h"
#include "platform/web_auth_session.h"

namespace pm::app::shell {

namespace {

constexpr double kDisabledOpacity = 0.6;
constexpr int kRingStroke = 2;
// Twelve steps of 80 ms bring the ring round once in 960 ms.
constexpr int kSpinInterval = 80;  // ms per twelfth of a turn
// The label's lines are centred in their box, each word whole.
constexpr int kLabelFlags = Qt::AlignCenter | Qt::TextWordWrap;
// A box no label fills, to measure it on one line.
constexpr int kUnbounded = 1 << 16;
// Google's brand blue: the simple-icons mark is one colour.
const QColor kGoogleBlue{0x42, 0x85, 0xF4};

// Scales the alpha the colour already has: an opaque colour ends at 0.6, one at 0.5 ends at 0.3.
QColor faded(QColor colour) {
    colour.setAlphaF(colour.alphaF() * kDisabledOpacity);
    return colour;
}

QString brandAsset(const char* brand) {
    return QStringLiteral("icons/brands/") + QString::fromLatin1(brand) + QStringLiteral(".svg");
}

}  // namespace

// The pill's 20 is half of kHeight, so a one-line button ends in full half circles.
int cornerRadiusOf(SignInButtonShape shape) {
    return shape == SignInButtonShape::pill ? 20 : 4;
}

SignInButtonLook SignInButtonLook::gitHub() {
    return {.background = QColor(0x24, 0x29, 0x2F),
            .foreground = Qt::white,
            .label = QStringLiteral("Continue with GitHub"),
            .logoAsset = brandAsset("github"),
            .logoColour = Qt::white};
}

// The only look with a border, which gives the white button an edge on a white page.
SignInButtonLook SignInButtonLook::google() {
    return {.background = Qt::white,
            .foreground = Qt::black,
            .border = QColor(0xE0, 0xE0, 0xE0),
            .label = QStringLiteral("Continue with Google"),
            .logoAsset = brandAsset("google"),
            .logoColour = kGoogleBlue};
}

// The style names the button's background; label and logo share the opposite colour so that both
// stay readable on it.
SignInButtonLook SignInButtonLook::apple(AppleButtonStyle style, QString label) {
    const bool white = style == AppleButtonStyle::white;
    const QColor foreground = white ? QColor(Qt::black) : QColor(Qt::white);
    return {.background = white ? QColor(Qt::white) : QColor(Qt::black),
            .foreground = foreground,
            .label = std::move(label),
            .logoAsset = brandAsset("apple"),
            .logoColour = foreground};
}

// ---- SignInButton

SignInButton::SignInButton(SignInButtonLook look, SignInButtonShape shape, QByteArray logoSvg,
                           QWidget* parent)
    : QAbstractButton(parent), shape_(shape) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // The timer only runs between setState(true, ...) and the next setState(false, ...), so an
    // idle button causes no repaints.
    spin_.setInterval(kSpinInterval);
    connect(&spin_, &QTimer::timeout, this, [this] {
        spinStep_ = (spinStep_ + 1) % 12;
        update();
    });
    setLook(std::move(look), std::move(logoSvg));
    terminal::WindowContext::keepFollowing(*this, [this] { refit(); });
}

// The one place where the row is worked out, used for the size hint, the fixed height and
// painting. Example: at width 240 the label has 240 - 40 - 20 - 6 = 174 pixels. A label measuring
// 150 by 19 gives a row of 176, so the logo starts at 32 and the label at 58.
SignInButtonRow SignInButton::rowFor(const QString& label, const QFont& font, int width,
                                     Qt::LayoutDirection direction) {
    // A width smaller than the paddings, possible before the first layout, would give a room of
    // zero or less; 1 keeps the measurement valid.
    const int room = std::max(1, width - 2 * kSidePadding - kLogoSize - kLogoGap);
    // Measured as it is drawn: the lines the language's rule sets in a box that wide, against
    // the one line of a box wide enough.
    const QSizeF measured = terminal::wrappedTextSize(font, room, label);
    // Rounded up, because a box cut to whole pixels below the measured size could make the painter
    // wrap the label once more.
    const QSize text(qCeil(measured.width()), qCeil(measured.height()));
    const int oneLine = qCeil(terminal::wrappedTextSize(font, kUnbounded, label).height());
    // One line keeps the button's own height; more lines make it as high as they need.
    const bool wrapped = text.height() > oneLine;
    // Two lines of 19 pixels need 38 + 16 = 54, so the button grows to 54. The max keeps a wrapped
    // label in a small font from shrinking the button below 40.
    const int height = wrapped ? std::max(kHeight, text.height() + 2 * kWrappedPadding) : kHeight;
    const int rowWidth = kLogoSize + kLogoGap + text.width();
    const int left = (width - rowWidth) / 2;
    const int logoTop = (height - kLogoSize) / 2;
    const int labelTop = (height - text.height()) / 2;
    // The row keeps the same left edge and the two parts swap places: in the example above the
    // label starts at 32 and the logo at 32 + 150 + 6 = 188.
    if (direction == Qt::RightToLeft) {
        return {.logo = QRect(left + text.width() + kLogoGap, logoTop, kLogoSize, kLogoSize),
                .label = QRect(QPoint(left, labelTop), text),
                .height = height};
    }
    return {.logo = QRect(left, logoTop, kLogoSize, kLogoSize),
            .label = QRect(QPoint(left + kLogoSize + kLogoGap, labelTop), text),
            .height = height};
}

SignInButtonRow SignInButton::row() const {
    return rowFor(shownLabel(), labelFont(), width(), layoutDirection());
}

// The scale has to be read first: fitHeight() measures with labelFont(), which multiplies by
// textScale_.
void SignInButton::refit() {
    textScale_ = terminal::WindowContext::textScaleOf(this);
    fitHeight();
    updateGeometry();
    update();
}

void SignInButton::fitHeight() {
    // Its width comes from the column; its height follows from the lines at that width.
    const int wanted = row().height;
    // Setting the height sends another resize event, which comes back here through resizeEvent().
    // The height depends only on the width, so the second pass finds no difference and the
    // recursion ends.
    if (wanted != height()) {
        setFixedHeight(wanted);
    }
}

void SignInButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    fitHeight();
}

// Both changes can alter the row: a font changes the label's measure, a direction mirrors logo and
// label.
void SignInButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        refit();
    }
}

void SignInButton::setLook(SignInButtonLook look, QByteArray logoSvg) {
    look_ = std::move(look);
    logoSvg_ = std::move(logoSvg);
    // Painting reads look_.label; the base class's text and the accessible name are kept equal to
    // it for code and assistive tools that ask the widget.
    setText(look_.label);
    setAccessibleName(look_.label);
    refit();
}

// The shape affects only the corners, so a repaint is enough and nothing is measured again.
void SignInButton::setShape(SignInButtonShape shape) {
    shape_ = shape;
    update();
}

void SignInButton::setState(bool busy, bool disabled) {
    busy_ = busy;
    disabled_ = disabled;
    // A disabled QAbstractButton emits no clicked() for mouse or keyboard, which is what blocks
    // presses while busy. spinStep_ isn't reset, so a later ring goes on from the step where the
    // last one stopped.
    setEnabled(!busy && !disabled);
    if (busy) {
        spin_.start();
    } else {
        spin_.stop();
    }
    update();
}

QSize SignInButton::sizeHint() const {
    // The label on one line, as the painter sets it.
    const QString label = shownLabel();
    const int line = QFontMetrics(labelFont())
                         .boundingRect(QRect(0, 0, kUnbounded, kUnbounded), kLabelFlags, label)
                         .width();
    const int content = kLogoSize + kLogoGap + line + 2 * kSidePadding;
    // A label 150 wide needs 216 and gets the minimum of 240. One 400 wide needs 466 and is held
    // to 400, where it wraps, so the height is then taken from rowFor() at the clamped width.
    const int width = std::clamp(content, kMinWidth, kMaxWidth);
    return {width, rowFor(label, labelFont(), width, layoutDirection()).height};
}

QSize SignInButton::minimumSizeHint() const {
    // Leaves out the extra height of a wrapped label; that is enforced by setFixedHeight(), which
    // layouts put before this hint.
    return {kMinWidth, kHeight};
}

void SignInButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool off = busy_ || disabled_;
    const QColor background = off ? faded(look_.background) : look_.background;
    const QColor foreground = off ? faded(look_.foreground) : look_.foreground;
    // Limits the radius to half the height, so the corner arcs can't overlap on a low button.
    const double radius = std::min<double>(cornerRadiusOf(shape_), height() / 2.0);

    QRectF frame = rect();
    if (look_.border) {
        // A 1 pixel pen is centred on the path; moving the path in by half a pixel puts the whole
        // stroke inside the widget and on whole pixels.
        frame.adjust(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(off ? faded(*look_.border) : *look_.border, 1));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(background);
    painter.drawRoundedRect(frame, radius, radius);

    if (busy_) {
        QPen pen(foreground, kRingStroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRect ring((width() - kRingSize) / 2, (height() - kRingSize) / 2, kRingSize,
                         kRingSize);
        // Inset by half the ring's stroke of 2, so the outer edge stays within the 20 pixel box.
        const QRectF arc = QRectF(ring).adjusted(1, 1, -1, -1);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Step 0
        // starts at 90 degrees, the top, and step 3 at 0; each step moves 30 degrees clockwise.
        // The span of -270 leaves a quarter of the ring open.
        painter.drawArc(arc, (90 - spinStep_ * 30) * 16, -270 * 16);
        return;
    }

    const SignInButtonRow laid = row();
    paintLogo(painter, laid.logo);
    painter.setFont(labelFont());
    painter.setPen(foreground);
    // The painter sets the label in the button's direction: an Arabic label reads from the right.
    terminal::drawWrappedText(painter, laid.label, kLabelFlags, shownLabel());
}

QFont SignInButton::labelFont() const {
    QFont font = this->font();
    // Pixel sizes are whole numbers: at a scale of 1.1, 16 becomes 17.6 and is set as 18.
    font.setPixelSize(static_cast<int>(std::lround(kLabelPixelSize * textScale_)));
    return font;
}

QString SignInButton::shownLabel() const {
    return look_.label;
}

QRect SignInButton::logoRect() const {
    return busy_ ? QRect() : row().logo;
}

QRect SignInButton::labelRect() const {
    return busy_ ? QRect() : row().label;
}

void SignInButton::paintLogo(QPainter& painter, const QRect& box) const {
    QSvgRenderer renderer(logoSvg_);
    // Empty or unreadable SVG data ends here: the logo's space stays blank and the label keeps its
    // place.
    if (!renderer.isValid()) {
        return;
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    const qreal ratio = devicePixelRatioF();
    // Drawn on an image of its own because SourceIn recolours whatever is already painted;
    // directly on the button it would fill the background in the box too. The image has device
    // pixels, 30 by 30 for a 20 pixel box at a ratio of 1.5, so the mark stays sharp.
    QImage image(box.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn onto the button.
        QPainter logo(&image);
        renderer.render(&logo, QRectF(QPointF(0, 0), QSizeF(box.size())));
        // One colour over the whole mark: the brand's, or grey while disabled.
        logo.setCompositionMode(QPainter::CompositionMode_SourceIn);
        logo.fillRect(QRectF(QPointF(0, 0), QSizeF(box.size())),
                      disabled_ ? kDisabledLogo : look_.logoColour);
    }
    painter.drawImage(box.topLeft(), image);
}

// ---- NativeSignIn

NativeSignIn::NativeSignIn(Options options, SignInButton* button, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      button_(button),
      ready_(!options_.ready.has_value()) {
    // The box is as high as its button and 2 pixels above and below it: 44 for one line of label.
    auto* layout = new QVBoxLayout(this);
    const int margin = (SignInColumn::kBoxHeight - SignInButton::kHeight) / 2;
    layout->setContentsMargins(0, margin, 0, margin);
    // The layout makes this widget the button's parent, so the button is deleted with it.
    layout->addWidget(button_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(button_, &QAbstractButton::clicked, this, &NativeSignIn::press);
    refresh();
    if (options_.ready) {
        core::detach(waitUntilReady(*options_.ready), QStringLiteral("sign-in: preparing: "));
    }
}

NativeSignIn::~NativeSignIn() = default;

void NativeSignIn::refresh() {
    // The first argument picks the ring, the second the disabled state; a button still waiting for
    // its preparation is greyed without a ring.
    button_->setState(busy_, busy_ || !ready_);
}

void NativeSignIn::press() {
    // press() is public and can be called without the button, so the disabled button alone doesn't
    // keep a second flow from starting.
    if (busy_ || !ready_) {
        return;
    }
    // Set before run() starts, so a press arriving while the flow is under way already finds it
    // busy.
    busy_ = true;
    refresh();
    core::detach(run(), QStringLiteral("sign-in: "));
}

QCoro::Task<void> NativeSignIn::waitUntilReady(core::SharedTask<void> ready) {
    QPointer<NativeSignIn> self(this);
    std::exception_ptr failure;
    try {
        co_await ready;
    } catch (...) {
        // The exception is kept and handled after the check below, since the widget may have been
        // destroyed during the wait and its options with it.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Stays disabled; the screen shows why once.
        if (options_.onError) {
            options_.onError({.message = auth::signInErrorText(failure)});
        }
        co_return;
    }
    ready_ = true;
    refresh();
}

QCoro::Task<void> NativeSignIn::run() {
    QPointer<NativeSignIn> self(this);
    // A copy in the coroutine's frame: the callable, with anything it captured, has to stay alive
    // until its task ends, even if the widget is deleted meanwhile.
    const Flow flow = options_.flow;
    bool signedIn = false;
    std::exception_ptr failure;
    try {
        // Called inside the try, so a flow that throws before returning a task, an empty
        // std::function included, is handled like one that fails later.
        auto task = flow();
        signedIn = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Without a mapping, or when the mapping returns no text, the error callback isn't called
        // and the log line is the only report.
        const auto shown = options_.failure ? options_.failure(failure) : std::nullopt;
        // What the screen says is what the trader needs; the error behind it is a note for
        // developers. One the screen says nothing of is the trader's only word of it.
        const QString line = QStringLiteral("Sign-in failed: ") + auth::signInErrorText(failure);
        if (shown) {
            core::logNote(core::signInLog(), line);
        } else {
            core::logDebug(line);
        }
        if (shown && options_.onError) {
            options_.onError(*shown);
        }
    } else if (signedIn && options_.onSuccess) {
        options_.onSuccess();
    }
    // Checked again because a callback may have closed the screen and deleted this widget. On
    // every path where it still exists the button is released, so the user can try again.
    if (self) {
        busy_ = false;
        refresh();
    }
}

// ---- SignInColumn

SignInColumn::SignInColumn(SignInSucceeded onSuccess, SignInFailed onError, SignInButtonShape shape,
                           SignInButtonFlows flows, QWidget* parent)
    : QWidget(parent), flows_(std::move(flows)) {
    setObjectName(QStringLiteral("sign-in-buttons"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);

    const auto gitHubLook = SignInButtonLook::gitHub();
    gitHub_ =
        new NativeSignIn({.flow = flows_.gitHub,
                          .failure = auth::gitHubFailure,
                          .onSuccess = onSuccess,
                          .onError = onError},
                         new SignInButton(gitHubLook, shape, logo(gitHubLook.logoAsset)), this);
    gitHub_->setObjectName(QStringLiteral("sign-in-github"));

    const auto googleLook = SignInButtonLook::google();
    std::optional<core::SharedTask<void>> ready;
    // The preparation is asked for as the column is built, not at the first press. Without this
    // function the Google button is usable at once.
    if (flows_.googleReady) {
        ready = flows_.googleReady();
    }
    google_ =
        new NativeSignIn({.flow = flows_.google,
                          .failure = auth::googleFailure,
                          .onSuccess = onSuccess,
                          .onError = onError,
                          .ready = std::move(ready)},
                         new SignInButton(googleLook, shape, logo(googleLook.logoAsset)), this);
    google_->setObjectName(QStringLiteral("sign-in-google"));

    // Starts with the default style and no label; refresh() at the end of the constructor sets
    // both from the theme and the language.
    const auto appleLook = SignInButtonLook::apple(appleStyle_, QString());
    apple_ = new NativeSignIn({.flow = flows_.apple,
                               .failure = auth::appleFailure,
                               .onSuccess = std::move(onSuccess),
                               .onError = std::move(onError)},
                              new SignInButton(appleLook, shape, logo(appleLook.logoAsset)), this);
    apple_->setObjectName(QStringLiteral("sign-in-apple"));

    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("sign-in-cancel"));
    cancel_->setFlat(true);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (flows_.sheet != nullptr) {
            flows_.sheet->cancel();
        }
    });
    // The sheet isn't owned and may be null; then Cancel stays hidden and its click does nothing.
    if (flows_.sheet != nullptr) {
        connect(flows_.sheet, &platform::WebAuthSession::waitingChanged, this,
                &SignInColumn::refresh);
    }

    layout->addWidget(gitHub_);
    layout->addWidget(google_);
    layout->addWidget(apple_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    // Has to follow the creation of apple_ and cancel_, which refresh() uses without a null check.
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

SignInColumn::~SignInColumn() = default;

QByteArray SignInColumn::logo(const QString& asset) const {
    if (flows_.assets == nullptr) {
        return {};
    }
    try {
        return flows_.assets->read(asset);
    } catch (const platform::AssetError& e) {
        // Drawn without its logo rather than not at all.
        core::logDebug(QStringLiteral("sign-in: no logo: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

void SignInColumn::refresh() {
    const auto& texts = i18n::t();
    const bool dark = terminal::WindowContext::themeOf(this).brightness == Brightness::dark;
    appleStyle_ = dark ? AppleButtonStyle::white : AppleButtonStyle::black;
    const auto look = SignInButtonLook::apple(appleStyle_, texts.signIn.continueWithApple());
    // This also runs each time the sheet's waiting state changes; the comparison avoids reading
    // the logo asset and measuring the button again when neither colour nor label differs.
    if (look.background != apple_->button()->look().background ||
        look.label != apple_->button()->look().label) {
        apple_->button()->setLook(look, logo(look.logoAsset));
    }
    cancel_->setText(texts.common.cancel());
    cancel_->setAccessibleName(cancel_->text());
    cancel_->setVisible(flows_.sheet != nullptr && flows_.sheet->waiting());
}

void SignInColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window context is looked up when shown, as the column may have been built before it was
    // placed in a window. The connection is made once; if no context is found, the next show tries
    // again.
    if (!themeConnection_) {
        if (auto* context = terminal::WindowContext::find(this)) {
            themeConnection_ = connect(context, &terminal::WindowContext::themeChanged, this,
                                       &SignInColumn::refresh);
        }
    }
    // Catches up with a theme that changed before the connection existed.
    refresh();
}

// ---- the process's flows

SignInButtonFlows SignInButtonFlows::fromProcess() {
    // The flows look up the client wiring when they are called, not here. The sheet and the assets
    // are plain pointers owned by the platform services, which must outlive the column.
    auto& services = platform::PlatformServices::instance();
    return {
        .google = [] { return auth::clientWiring().flows().signInWithGoogle(); },
        .gitHub = [] { return auth::clientWiring().flows().signInWithGitHub(); },
        .apple = [] { return auth::appleWebSignIn().signIn(); },
        .googleReady = [] { return auth::clientWiring().flows().googleSignInReady(); },
        .sheet = services.webAuth.get(),
        .assets = services.assets.get(),
    };
}

// The column belongs to the parent; with a null parent the caller has to delete it or give it one.
QWidget* buildSignInWidget(SignInSucceeded onSuccess, SignInFailed onError, bool rectangular,
                           QWidget* parent) {
    return new SignInColumn(std::move(onSuccess), std::move(onError),
                            rectangular ? SignInButtonShape::rectangular : SignInButtonShape::pill,
                            SignInButtonFlows::fromProcess(), parent);
}

}  // namespace pm::app::shell
