/*
 * Draws and runs the account button, the menu it opens, the busy ring and the dialog that deletes
 * the account. A click on the button builds a fresh menu, which closes itself on a choice and
 * reports it by signal; the button then runs the settings callback or the sign-out. The deletion
 * dialog keeps its state in a busy flag and an optional error, and a refresh turns both into what
 * its widgets show. Texts are read again on each refresh, so a change of language or identity
 * needs no rebuilding.
 */
#include "app/shell/ui/account_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/shell/ui/account_dialogs.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::shell {
namespace {

// Takes the font by value and returns the changed copy, so the caller's font stays as it was.
// Pixels rather than points, because the row and header measures are in pixels too.
QFont sized(QFont font, int pixelSize, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Sets two roles because labels draw with WindowText while entry widgets draw with Text. The
// palette is copied, changed and set back, as a widget hands out its own only for reading.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QWidget* divider(QWidget* parent, const QColor& colour) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // Without this a child widget leaves its ground unpainted and the Window colour set below
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

// "@name", isolated left-to-right; none without a public name.
std::optional<QString> handleText(const auth::Identity& identity) {
    if (!identity.name() || identity.name()->isEmpty()) {
        return std::nullopt;
    }
    // The isolation matters in a right-to-left text, where a leading "@" could otherwise land on
    // the other side of the name.
    return i18n::Fmt::current().ltr(QStringLiteral("@") + *identity.name());
}

}  // namespace

AccountMenuRow::AccountMenuRow(char16_t glyph, QColor colour, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), colour_(std::move(colour)) {
    setCursor(Qt::PointingHandCursor);
    // Set on the widget itself so that sizeHint() measures with the same font that paintEvent()
    // draws with.
    setFont(sized(font(), kTextSize));
    // Asks for a repaint when the pointer enters or leaves; paintEvent() reads underMouse() and
    // would otherwise show a stale ground.
    setAttribute(Qt::WA_Hover);
}

QSize AccountMenuRow::sizeHint() const {
    const QFontMetrics metrics(font());
    // 68 pixels besides the text: a text 50 wide asks for 118 by 40. paintEvent() starts the text
    // at 12 + 16 + 12 = 40, so 28 pixels stay free after it.
    return {16 + kGlyphSize + 12 + metrics.horizontalAdvance(text()) + 24, 40};
}

void AccountMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        QColor hover = colour_;
        hover.setAlphaF(0.08);
        painter.fillRect(rect(), hover);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int start = 12;
    // Mirrored by hand, since painter coordinates do not turn with the layout direction: in a row
    // 200 wide the glyph starts at 12, or at 200 - 12 - 16 = 172 right to left.
    const QRect glyphBox(rtl ? width() - start - kGlyphSize : start, (height() - kGlyphSize) / 2,
                         kGlyphSize, kGlyphSize);
    painter.setPen(colour_);
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), kGlyphSize));
    painter.drawText(glyphBox, Qt::AlignCenter, QString(QChar(glyph_)));
    painter.setFont(font());
    const int textStart = start + kGlyphSize + 12;
    const QRect textBox = rtl ? QRect(0, 0, width() - textStart, height())
                              : QRect(textStart, 0, width() - textStart, height());
    // AlignAbsolute keeps Qt from swapping left and right once more in a right-to-left widget; the
    // side is already chosen here.
    painter.drawText(textBox,
                     Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     text());
}

AccountMenu::AccountMenu(auth::Identity& identity, const AccountLook& look,
                         HandleAvatar::Options avatarOptions, QWidget* parent)
    : QFrame(parent, Qt::Popup), identity_(identity), surface_(look.surface), border_(look.border) {
    setObjectName(QStringLiteral("account-menu"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the menu is not handed on (a click on the button only closes it).
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("account-menu-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 24, 10);
    headerRow->setSpacing(10);
    // Replaces any look the caller left in the avatar options, so that the avatar matches the menu
    // around it.
    avatarOptions.look = look;
    headerRow->addWidget(new TraderAvatar(identity_, kHeaderAvatar, avatarOptions, header));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    name_ = new QLabel(header);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(sized(font(), 13, QFont::DemiBold));
    setTextColour(name_, look.text);
    line_ = new QLabel(header);
    line_->setTextFormat(Qt::PlainText);
    line_->setFont(sized(font(), 11));
    setTextColour(line_, look.textSoft);
    // Both lines start beside the avatar, the handle too (it reads left to right).
    terminal::keepAtStart(*name_);
    terminal::keepAtStart(*line_);
    lines->addWidget(name_);
    lines->addWidget(line_);
    headerRow->addLayout(lines, 1);

    settings_ = new AccountMenuRow(kSettingsGlyph, look.text, this);
    settings_->setObjectName(QStringLiteral("account-menu-settings"));
    signOut_ = new AccountMenuRow(kSignOutGlyph, look.down, this);
    signOut_->setObjectName(QStringLiteral("account-menu-sign-out"));
    // close() only schedules the deletion that WA_DeleteOnClose asks for, so the menu still exists
    // when it emits. Closing first takes the pop-up off the screen before the receiver opens
    // anything of its own.
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        close();
        emit settingsChosen();
    });
    connect(signOut_, &QAbstractButton::clicked, this, [this] {
        close();
        emit signOutChosen();
    });

    // The dividers are the soft text colour at a quarter of full strength, so they go with
    // whatever look was passed in.
    QColor rule = look.textSoft;
    rule.setAlphaF(0.25);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(divider(this, rule));
    column->addWidget(settings_);
    column->addWidget(divider(this, rule));
    column->addWidget(signOut_);

    listening_ = identity_.addListener([this] { refresh(); });
    // The labels and rows were made without texts; this call fills them the first time, and the
    // two listeners keep them current after that.
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void AccountMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), surface_);
    painter.setPen(border_);
    // Half a pixel in on each side keeps the one-pixel outline inside the widget: at a width of
    // 200 it runs from 0.5 to 199.5. Drawn on the plain rectangle, its right and bottom sides
    // would fall outside.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void AccountMenu::refresh() {
    const auto& texts = i18n::t();
    name_->setText(handleText(identity_).value_or(texts.shell.signedIn()));
    line_->setText(identity_.signedInWith());
    // Hidden rather than left blank, so that the layout gives an empty line no height.
    line_->setVisible(!line_->text().isEmpty());
    settings_->setText(texts.shell.nav.settings());
    settings_->setAccessibleName(settings_->text());
    signOut_->setText(texts.shell.signOut());
    signOut_->setAccessibleName(signOut_->text());
}

// Example: a button 42 wide at (7, 700) and a menu of 200 by 150 in a room of 1280 by 760 at the
// origin. x is 7 + 56 = 63; y is 700 - 8 = 692, then raised to 760 - 150 = 610. Right to left,
// with the button at 1231, x is 1231 + 42 - 56 - 200 = 1017.
QPoint accountMenuPosition(const QRect& button, const QSize& menu, const QRect& room, bool rtl) {
    const QPoint offset = AccountButton::kMenuOffset;
    int x = rtl ? button.left() + button.width() - offset.x() - menu.width()
                : button.left() + offset.x();
    int y = button.top() + offset.y();
    // QRect::right() is one less than left plus width, hence the + 1. The inner max keeps the
    // upper bound from dropping below the lower one, which std::clamp does not allow; a menu wider
    // than the room therefore starts at the room's left.
    x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - menu.width()));
    // A button at the foot of the bar opens the menu upwards, its bottom at the window's.
    y = std::min(y, room.bottom() + 1 - menu.height());
    return {x, y};
}

AccountButton::AccountButton(std::function<void()> onSettings, QWidget* parent)
    : AccountButton(std::move(onSettings), Options{}, parent) {}

// identity_ is bound from options_, not from the parameter that was moved away, so options_ must
// stay declared before identity_ in the class.
AccountButton::AccountButton(std::function<void()> onSettings, Options options, QWidget* parent)
    : QAbstractButton(parent),
      onSettings_(std::move(onSettings)),
      options_(std::move(options)),
      identity_(options_.identity != nullptr ? *options_.identity : auth::Identity::instance()) {
    setObjectName(QStringLiteral("account-button"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    HandleAvatar::Options avatarOptions = options_.avatar;
    // A look given for the button wins over one in the avatar options; without it the avatar
    // options stay as they came.
    if (options_.look) {
        avatarOptions.look = options_.look;
    }
    avatar_ = new TraderAvatar(identity_, kAvatarSize, avatarOptions, this);
    avatar_->move(kMargin, kMargin);
    // The avatar covers most of the button; with this set, clicks and hovering over it reach the
    // button underneath.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] { toggleMenu(); });
    listening_ = identity_.addListener([this] { refresh(); });
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

AccountButton::~AccountButton() {
    if (menu_) {
        menu_->deleteLater();
    }
}

AccountMenu* AccountButton::menu() const {
    return menu_;
}

QSize AccountButton::sizeHint() const {
    return {kAvatarSize + 2 * kMargin, kAvatarSize + 2 * kMargin};
}

// Without a given look the palette is read afresh on each call, so painting and the next menu use
// the colours of that moment.
AccountLook AccountButton::look() const {
    return options_.look ? *options_.look : AccountLook::of(this);
}

void AccountButton::refresh() {
    const QString tip = handleText(identity_).value_or(i18n::t().shell.account());
    setToolTip(tip);
    setAccessibleName(tip);
}

void AccountButton::toggleMenu() {
    // menu_ is a QPointer and turns null by itself when the closed menu is deleted, so nothing
    // here has to clear it.
    if (menu_) {
        menu_->close();
        return;
    }
    HandleAvatar::Options avatarOptions = options_.avatar;
    auto* menu = new AccountMenu(identity_, look(), avatarOptions, this);
    menu_ = menu;
    connect(menu, &AccountMenu::settingsChosen, this, [this] {
        if (onSettings_) {
            onSettings_();
        }
    });
    connect(menu, &AccountMenu::signOutChosen, this, [this] {
        if (options_.signOut) {
            options_.signOut(this);
        } else {
            // The confirmation is a coroutine, which a click handler cannot await, so it is handed
            // over to run on its own.
            core::detach(confirmSignOut(this), QStringLiteral("sign-out: "));
        }
    });
    // Placed once shown: its texts take their final fonts when it is polished on showing.
    menu->show();
    // The size must be settled before the position is worked out, because the menu's height
    // decides how far it moves up.
    menu->adjustSize();
    const QWidget* top = window();
    // A pop-up is a window of its own and is placed on the screen, so the button and its window
    // are both mapped to global coordinates first.
    menu->move(accountMenuPosition(QRect(mapToGlobal(QPoint(0, 0)), size()), menu->size(),
                                   QRect(top->mapToGlobal(QPoint(0, 0)), top->size()),
                                   layoutDirection() == Qt::RightToLeft));
}

void AccountButton::paintEvent(QPaintEvent*) {
    // At rest nothing is drawn here: the avatar is a child widget and paints itself, above the
    // ripple when there is one.
    if (!(underMouse() || isDown() || hasFocus())) {
        return;
    }
    const AccountLook colours = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ripple = colours.text;
    ripple.setAlphaF(isDown() ? 0.16 : 0.08);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), colours.mediumRadius, colours.mediumRadius);
    painter.fillPath(shape, ripple);
}

BusyRing::BusyRing(int size, qreal stroke, QColor colour, QWidget* parent)
    : QWidget(parent), size_(size), stroke_(stroke), colour_(std::move(colour)) {
    setFixedSize(size_, size_);
}

QSize BusyRing::sizeHint() const {
    return {size_, size_};
}

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_, stroke_);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A stroke lies half on each side of its path, so the path is moved in by half of it: size 16
    // and stroke 2 give a square from 1 to 15, and the ring's outer edge just reaches 0 and 16.
    const qreal inset = stroke_ / 2;
    // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock. The minus sign
    // makes the ring turn clockwise; 270 degrees leave a quarter of it open.
    painter.drawArc(QRectF(inset, inset, size_ - stroke_, size_ - stroke_), -angle_ * 16, 270 * 16);
}

void BusyRing::timerEvent(QTimerEvent*) {
    // 12 degrees a tick make a full turn in 30 ticks, at 16 ms each about half a second. The
    // remainder keeps the angle below 360 however long the ring runs.
    angle_ = (angle_ + 12) % 360;
    update();
}

void BusyRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Zero stands for no timer. Without the test a second show event would start another timer and
    // overwrite the first one's id, which could then no longer be stopped.
    if (timer_ == 0) {
        timer_ = startTimer(16);
    }
}

void BusyRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden ring needs no ticks. The angle is kept, so the ring goes on from where it stopped
    // when shown again.
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
}

// The caller supplies both operations; the dialog itself knows neither how the account is deleted
// nor what follows. The word is fixed for the dialog's life, even when the language changes.
DeleteAccountDialog::DeleteAccountDialog(QString word, Operation deleteAccount,
                                         Operation afterDeletion, const AccountLook& look,
                                         QWidget* parent)
    : QDialog(parent),
      word_(std::move(word)),
      delete_(std::move(deleteAccount)),
      after_(std::move(afterDeletion)),
      look_(look) {
    setObjectName(QStringLiteral("delete-account-dialog"));
    setModal(true);

    // The title inside the dialog as well as on its window, as the sign-out dialog has it.
    title_ = new terminal::WrappedLabel(this);
    title_->setObjectName(QStringLiteral("delete-account-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(terminal::fontAtPixels(title_->font(), 18, QFont::DemiBold));
    body_ = new terminal::WrappedLabel(this);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    prompt_ = new terminal::WrappedLabel(this);
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setWordWrap(true);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("delete-account-confirm"));
    field_->setPlaceholderText(word_);
    // No completion or correction of what is typed.
    field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    errorLabel_ = new terminal::WrappedLabel(this);
    errorLabel_->setObjectName(QStringLiteral("delete-account-error"));
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    setTextColour(errorLabel_, look_.down);

    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("delete-account-cancel"));
    cancel_->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the field
    // would then press one. Both buttons have this turned off.
    cancel_->setAutoDefault(false);
    go_ = new QPushButton(this);
    go_->setObjectName(QStringLiteral("delete-account-go"));
    go_->setAutoDefault(false);
    go_->setMinimumHeight(36);
    // The disabled ground is the same red at an alpha of 97 out of 255, about 38 percent. HexArgb
    // writes the alpha into the colour's name; the plain form would drop it.
    go_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 8px; padding: 0 16px; }"
                       " QPushButton:disabled { background: %2; color: rgba(255,255,255,0.6); }")
            .arg(look_.down.name(QColor::HexArgb),
                 QColor(look_.down.red(), look_.down.green(), look_.down.blue(), 97)
                     .name(QColor::HexArgb)));
    // The ring lies inside the button and takes the place of its text, which refresh() empties
    // while the deletion runs.
    ring_ = new BusyRing(16, 2, Qt::white, go_);
    ring_->hide();
    auto* goRow = new QHBoxLayout(go_);
    goRow->setContentsMargins(0, 0, 0, 0);
    goRow->addWidget(ring_, 0, Qt::AlignCenter);

    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(go_, &QPushButton::clicked, this, [this] {
        // The same two conditions by which refresh() enables the button, tested again at the click
        // so that a second deletion cannot start beside a running one.
        if (confirmed() && !busy_) {
            core::detach(runDeletion(), QStringLiteral("account: deleting failed: "));
        }
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addSpacing(16);
    column->addWidget(body_);
    column->addSpacing(16);
    column->addWidget(prompt_);
    column->addSpacing(8);
    column->addWidget(field_);
    column->addSpacing(8);
    column->addWidget(errorLabel_);
    column->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel_);
    actions->addWidget(go_);
    column->addLayout(actions);
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

bool DeleteAccountDialog::confirmed() const {
    // Spaces around the word are forgiven, its letters are not: for the word "delete", " delete "
    // passes and "Delete" does not.
    return field_->text().trimmed() == word_;
}

// Escape and the window's close button come through here as well as the cancel button, so one test
// covers all three.
void DeleteAccountDialog::reject() {
    // Nothing closes the dialog while the deletion runs.
    if (!busy_) {
        QDialog::reject();
    }
}

// Works out the texts and states from busy_, error_ and the typed text, so it can be called at any
// time. It must not change the field's text: the field's textChanged signal calls it.
void DeleteAccountDialog::refresh() {
    const auto& texts = i18n::t();
    setWindowTitle(texts.shell.deleteTitle());
    title_->setText(texts.shell.deleteTitle());
    body_->setText(texts.shell.deleteBody());
    prompt_->setText(texts.shell.deleteTypeToConfirm({.word = word_}));
    cancel_->setText(texts.common.cancel());
    cancel_->setAccessibleName(cancel_->text());
    go_->setText(busy_ ? QString() : texts.shell.deleteAccount());
    // The name stays while the visible text gives way to the ring, so a screen reader still has
    // something to say.
    go_->setAccessibleName(texts.shell.deleteAccount());
    ring_->setVisible(busy_);
    field_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
    go_->setEnabled(!busy_ && confirmed());
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

QCoro::Task<void> DeleteAccountDialog::runDeletion() {
    // The dialog can be destroyed while the coroutine is suspended. After the co_await, this
    // pointer has to be tested before any member is touched.
    const QPointer<DeleteAccountDialog> self(this);
    busy_ = true;
    // A new try starts without the message of the failed one.
    error_.reset();
    refresh();
    // Kept here: the dialog may be gone before the work after the deletion ends.
    const Operation after = after_;
    try {
        co_await delete_();
    } catch (...) {
        // With the dialog gone there is nowhere to show the failure. Either way a failed deletion
        // returns from this handler, so the work after the deletion does not run.
        if (self.isNull()) {
            co_return;
        }
        busy_ = false;
        error_ = i18n::t().shell.deleteFailed();
        refresh();
        co_return;
    }
    if (!self.isNull()) {
        busy_ = false;
        // A dialog that was hidden in the meantime is not accepted again.
        if (isVisible()) {
            accept();
        }
    }
    // Reached on success whether or not the dialog still exists, so only the local copy is used
    // from here on, no member.
    if (after) {
        co_await after();
    }
}

}  // namespace pm::app::shell
