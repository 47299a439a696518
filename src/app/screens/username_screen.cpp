/*
 * Lets a user pick a public name by turning a few state fields (the checked name, its verdict, any
 * trouble, and the suggesting and claiming flags) into what the widgets show. Edits, suggestions,
 * checks and claims change those fields and then call the screen's refresh, which redraws the form
 * and feeds the status line. Requests are coroutines that may outlive the screen, so after waiting
 * they test a QPointer before touching members. Suggestions and checks also compare a serial
 * number, so that only the newest one may write its answer. Continue opens only for a name whose
 * own verdict is "available".
 */
#include "app/screens/username_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "api/client.h"
#include "app/auth/account_actions.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/landing_page.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/icon_label_button.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::screens {

namespace {

QFont pixelFont(const QWidget* widget, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Sets both roles because labels paint their text with WindowText and push buttons with
// ButtonText, so one helper serves both kinds of widget.
void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

// The theme's soft text colour is optional; without one the chart's normal text colour stands in.
QColor softOf(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

// Compares the raw integers because an enum variable can hold a value that matches none of its
// enumerators. The test relies on `available` and `alreadyNamed` having the lowest and highest
// values: a status added outside that range counts as unknown until the bounds here are changed.
bool knownStatus(api::UsernameStatus status) {
    const int value = static_cast<int>(status);
    return value >= static_cast<int>(api::UsernameStatus::available) &&
           value <= static_cast<int>(api::UsernameStatus::alreadyNamed);
}

}  // namespace

// Not the same set as QChar::isSpace: U+FEFF counts here and U+0085 does not, so Qt's own trimming
// cannot replace these helpers.
bool isScriptSpace(char32_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Narrows a window from both ends and copies once. For two spaces, "ab" and one space, start stops
// at 2 and end at 4, giving "ab"; a text of nothing but spaces ends with start equal to end and
// gives an empty string.
QString trimScriptSpace(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isScriptSpace(text.at(start).unicode())) {
        ++start;
    }
    while (end > start && isScriptSpace(text.at(end - 1).unicode())) {
        --end;
    }
    return text.mid(start, end - start);
}

// ---- UsernameValidator

QValidator::State UsernameValidator::validate(QString& input, int& position) const {
    // Every space is one UTF-16 unit: dropping them keeps surrogate pairs whole.
    QString kept;
    kept.reserve(input.size());
    // The cursor moves back once for each dropped space that stood before it. With "a b" and the
    // cursor at 3, the space at index 1 is dropped, leaving "ab" with the cursor at 2. The
    // comparison uses the untouched `position`, since `i` counts in the original text.
    int cursor = position;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (isScriptSpace(input.at(i).unicode())) {
            if (i < position) {
                --cursor;
            }
            continue;
        }
        kept.append(input.at(i));
    }
    // Counts graphemes, not UTF-16 units, so an emoji or a letter with combining marks is one
    // character and is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
    int count = 0;
    qsizetype cut = kept.size();
    // The first boundary found is the end of the first character, so the 20th marks where to cut.
    // With 25 plain letters the cut is at 20; with 5 the finder runs out (-1) and the cut stays at
    // the full length.
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == kMaxCharacters) {
            cut = graphemes.position();
            break;
        }
    }
    kept.truncate(cut);
    input = kept;
    // The cut may have removed the text the cursor stood in, so the cursor is pulled back to the
    // new end.
    position = std::clamp(cursor, 0, static_cast<int>(kept.size()));
    // The input is repaired in place rather than refused, so a paste with spaces or too many
    // characters still goes in. Whether the name is allowed is left to the server's verdict.
    return Acceptable;
}

// Applies the same filter with the cursor taken to be at the end; the resulting position is not
// needed.
void UsernameValidator::fixup(QString& input) const {
    int position = static_cast<int>(input.size());
    validate(input, position);
}

// ---- StatusLine

StatusLine::Row StatusLine::rowFor(const State& state) {
    // The order of the tests is the priority: trouble hides a verdict, a verdict hides "checking",
    // and the rules text is what remains. The screen can pass trouble and checking together after
    // a failed check, and then the trouble must show.
    const auto& texts = i18n::t().username;
    if (state.trouble == UsernameTrouble::unreachable) {
        return {kTroubleIcon, texts.unreachable(), Tone::error};
    }
    if (state.trouble == UsernameTrouble::signOut) {
        return {kTroubleIcon, texts.signOutFailed(), Tone::error};
    }
    if (state.status) {
        // There is no default case: a value outside the enumerators falls through to the checking
        // and rules rows below.
        switch (*state.status) {
            case api::UsernameStatus::available:
                return {kGoodIcon, texts.status.available(), Tone::up};
            case api::UsernameStatus::invalid:
                return {kRefusedIcon, texts.status.invalid(), Tone::error};
            case api::UsernameStatus::reserved:
                return {kRefusedIcon, texts.status.reserved(), Tone::error};
            case api::UsernameStatus::taken:
                return {kRefusedIcon, texts.status.taken(), Tone::error};
            case api::UsernameStatus::objectionable:
                return {kRefusedIcon, texts.status.objectionable(), Tone::error};
            case api::UsernameStatus::alreadyNamed:
                return {kGoodIcon, texts.status.alreadyNamed(), Tone::soft};
        }
    }
    if (state.checking) {
        return {std::nullopt, texts.status.checking(), Tone::soft};
    }
    return {std::nullopt, texts.status.rules(), Tone::soft};
}

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("username-status"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("username-status-icon"));
    // The extra pixel of height makes room for the top margin: 17 high less a margin of 1 leaves
    // the full 16 for the glyph.
    icon_->setFixedSize(kIconSize, kIconSize + 1);
    // One pixel lower than the row's top.
    icon_->setContentsMargins(0, 1, 0, 0);
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icon_->setFont(platform::iconFont(QStringLiteral("Lucide"), kIconSize));
    icon_->setTextFormat(Qt::PlainText);
    row->addWidget(icon_, 0, Qt::AlignTop);
    text_ = new terminal::WrappedLabel(this);
    text_->setObjectName(QStringLiteral("username-status-text"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(pixelFont(text_, 12));
    row->addWidget(text_, 1, Qt::AlignTop);
    refresh();
    // The row's text is looked up anew on each refresh, so a language change needs nothing more
    // than another refresh.
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void StatusLine::setState(const State& state) {
    // The screen passes its state on at every refresh, often unchanged; equal states stop here and
    // do not restyle the labels.
    if (state == state_) {
        return;
    }
    state_ = state;
    refresh();
}

// Derives the colour from the same row that supplies the text, so the two cannot disagree. The
// soft tone leaves the switch and takes the return at the end.
QColor StatusLine::colour() const {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    switch (rowFor(state_).tone) {
        case Tone::error:
            return entrySchemeOf(this).error;
        case Tone::up:
            return terminal::argb(theme.chart->up);
        case Tone::soft:
            break;
    }
    return softOf(theme);
}

void StatusLine::refresh() {
    terminal::WindowContext::follow(*this, context_, [this] { refresh(); });
    const Row row = rowFor(state_);
    const QColor colour = this->colour();
    // A hidden icon takes no room in the row, so the checking and rules texts start at the left
    // edge.
    icon_->setVisible(row.icon.has_value());
    icon_->setText(row.icon ? QString(QChar(*row.icon)) : QString());
    text_->setText(row.text);
    setTextColour(*icon_, colour);
    setTextColour(*text_, colour);
}

// The first refresh runs in the constructor, when the line may not be inside its window yet. Theme
// and colours are looked up through the widget, so they are read again once it is shown.
void StatusLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// ---- BusyButton

BusyButton::BusyButton(QWidget* parent) : QPushButton(parent) {
    setProperty("filled", true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One tick is a step of 15 degrees, and 24 steps make a full turn: 24 times 50 ms is 1.2
    // seconds per round.
    spin_.setInterval(50);
    connect(&spin_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 24;
        update();
    });
}

// The visible text is blanked to make room for the ring, while the accessible name keeps it for
// screen readers.
void BusyButton::setBusy(bool busy, const QString& text) {
    busy_ = busy;
    setText(busy ? QString() : text);
    setAccessibleName(text);
    // Starting a running QTimer restarts its interval. The screen calls this at every refresh, so
    // without the test frequent refreshes would hold the ring still.
    if (busy && !spin_.isActive()) {
        spin_.start();
    } else if (!busy) {
        spin_.stop();
    }
    update();
}

void BusyButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!busy_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::ButtonText), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The stroke is 2 wide and centred on the outline, so the rectangle is inset by 1 on each
    // side. On a button 200 by 48 it is 16 by 16 at (92, 16), and the painted ring spans 18.
    const QRectF ring((width() - kRingSize) / 2.0 + 1, (height() - kRingSize) / 2.0 + 1,
                      kRingSize - 2, kRingSize - 2);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise. The negative start turns the
    // ring clockwise: step 1 starts at -240, which is -15 degrees. The arc covers 270 degrees,
    // leaving a quarter open.
    painter.drawArc(ring, -step_ * 15 * 16, 270 * 16);
}

// ---- UsernameScreen

UsernameScreen::Services UsernameScreen::Services::over(
    api::Client& client, auth::Identity& identity, std::function<QCoro::Task<bool>()> signOut) {
    // The closures hold the client by address, and the identity is kept as a pointer too, so both
    // must outlive the services and the requests made through them.
    api::Client* endpoint = &client;
    return {
        .suggest = [endpoint] { return endpoint->username.suggestUsername(); },
        .check = [endpoint](QString name) { return endpoint->username.checkUsername(name); },
        .claim = [endpoint](QString name) { return endpoint->username.claimUsername(name); },
        .signOut = std::move(signOut),
        .checkHandle = [endpoint] { return endpoint->username.checkGitHubHandle(); },
        .identity = &identity,
        .timers = nullptr,
    };
}

UsernameScreen::Services UsernameScreen::Services::fromProcess() {
    return over(auth::client(), auth::Identity::instance(),
                [] { return auth::signOutThisDevice(); });
}

UsernameScreen::UsernameScreen(QWidget* parent) : UsernameScreen(Services::fromProcess(), parent) {}

// `timers_` is initialised from `services_`, so `services_` must stay declared before it in the
// class.
UsernameScreen::UsernameScreen(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      timers_(services_.timers != nullptr ? *services_.timers : core::Clock::system()) {
    setObjectName(QStringLiteral("username-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    landing_ = new LandingPage(buildForm(), buildFooter(), this);
    layout->addWidget(landing_);
    // Every change of the field's value, cursor moves included.
    connect(field_, &QLineEdit::textChanged, this, [this] { onEdited(); });
    // Typing can move both text and cursor and so run onEdited twice; the second run just restarts
    // the delay. Moving the cursor over a name that already has its verdict does nothing, but
    // after a failed check it schedules a new one.
    connect(field_, &QLineEdit::cursorPositionChanged, this, [this] { onEdited(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { startClaim(); });
    connect(suggest_, &QAction::triggered, this, [this] { startSuggest(); });
    connect(continue_, &QPushButton::clicked, this, [this] { startClaim(); });
    connect(signOut_, &QPushButton::clicked, this, [this] { startSignOut(); });
    if (services_.identity != nullptr) {
        // Its provider decides whether the intro gives the handle's reason.
        connect(services_.identity, &core::ChangeNotifier::changed, this, [this] {
            askHandleVerdict();
            refresh();
        });
    }
    // These calls need the widgets and connections made above. QCoro tasks start at once, so
    // startSuggest has already run suggestName up to its first wait when it returns.
    refresh();
    askHandleVerdict();
    startSuggest();
}

// The delayed check captures a bare `this`, so it must not fire once the screen is gone. Requests
// already under way are covered by their own QPointer instead.
UsernameScreen::~UsernameScreen() {
    debounce_.cancel();
}

QWidget* UsernameScreen::buildForm() {
    const auto& texts = i18n::t().username;
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("username-form"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = new terminal::WrappedLabel(texts.title(), form);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(pixelFont(title_, 16, QFont::Medium));
    column->addWidget(title_);
    column->addSpacing(6);
    intro_ = new terminal::WrappedLabel(texts.intro(), form);
    intro_->setObjectName(QStringLiteral("username-intro"));
    intro_->setTextFormat(Qt::PlainText);
    intro_->setWordWrap(true);
    intro_->setFont(pixelFont(intro_, 12));
    column->addWidget(intro_);
    column->addSpacing(16);
    label_ = new QLabel(texts.label(), form);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(pixelFont(label_, 12));
    column->addWidget(label_);
    column->addSpacing(4);
    field_ = new QLineEdit(form);
    field_->setObjectName(QStringLiteral("username-field"));
    field_->setAccessibleName(texts.label());
    // The validator is a child of the field and is deleted with it.
    field_->setValidator(new UsernameValidator(field_));
    field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                Qt::ImhPreferLowercase);
    // Outlined, 4 at the corners.
    field_->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 4px; }"));
    label_->setBuddy(field_);
    suggest_ = new QAction(field_);
    suggest_->setObjectName(QStringLiteral("username-suggest"));
    suggest_->setToolTip(texts.suggest());
    suggest_->setText(texts.suggest());
    field_->addAction(suggest_, QLineEdit::TrailingPosition);
    column->addWidget(field_);
    column->addSpacing(8);
    statusLine_ = new StatusLine(form);
    column->addWidget(statusLine_);
    column->addSpacing(16);
    continue_ = new BusyButton(form);
    continue_->setObjectName(QStringLiteral("username-continue"));
    column->addWidget(continue_);
    return form;
}

QWidget* UsernameScreen::buildFooter() {
    auto* footer = new QWidget();
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    signOut_ = new terminal::IconLabelButton(footer);
    signOut_->setObjectName(QStringLiteral("username-sign-out"));
    signOut_->setFlat(true);
    signOut_->setMinimumSize(44, 44);
    signOut_->setIconSize(QSize(16, 16));
    signOut_->setCursor(Qt::PointingHandCursor);
    // A text button: no outline.
    signOut_->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    row->addWidget(signOut_, 0, Qt::AlignHCenter);
    return footer;
}

QString UsernameScreen::name() const {
    return trimScriptSpace(field_->text());
}

// The verdict counts only while the field still holds the name it was given for. Continue, the
// Return key and claim itself all go through this test.
bool UsernameScreen::canContinue() const {
    return !claiming_ && !suggesting_ && status_ == api::UsernameStatus::available &&
           checkedName_ == name();
}

// The one place where the screen's state reaches its widgets; code that changes the state calls it
// afterwards. It may run at any time, since it only reads that state.
void UsernameScreen::refresh() {
    terminal::WindowContext::follow(*this, context_, [this] { refresh(); });
    const auto& texts = i18n::t().username;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const terminal::AppStyle scheme = entrySchemeOf(this);
    setTextColour(*title_, scheme.onSurface);
    intro_->setText(introText());
    setTextColour(*intro_, softOf(theme));
    setTextColour(*label_, scheme.onSurfaceVariant);
    suggest_->setIcon(terminal::lucideIcon(kSuggestIcon, 20, scheme.onSurfaceVariant, this));
    signOut_->setIcon(terminal::lucideIcon(kSignOutIcon, 16, scheme.primary, this));
    signOut_->setText(texts.signOut());
    setTextColour(*signOut_, scheme.primary);

    const QString current = name();
    // Locking the field during a claim keeps the name on show the same as the name sent.
    field_->setEnabled(!claiming_);
    suggest_->setEnabled(!suggesting_ && !claiming_);
    signOut_->setEnabled(!claiming_);
    continue_->setEnabled(canContinue());
    continue_->setBusy(claiming_, texts.continueButton());
    // An unset checked name equals no text, not even an empty one. Just after typing "ann" there
    // is no match, so the line says "checking" through the delay and the request; an emptied field
    // is not "checking" and gets the rules.
    const bool matches = checkedName_ == current;
    statusLine_->setState({.trouble = trouble_,
                           .status = matches ? status_ : std::nullopt,
                           .checking = suggesting_ || (!current.isEmpty() && !matches)});
}

// The handle's verdict matters only while the identity is a GitHub account, so both are tested on
// each call. Verdicts that give no reason against the handle lead to the plain intro.
QString UsernameScreen::introText() const {
    const auto& texts = i18n::t().username;
    const bool github = services_.identity != nullptr && services_.identity->github();
    if (!github || !handleVerdict_) {
        return texts.intro();
    }
    switch (*handleVerdict_) {
        case api::UsernameStatus::taken:
            return texts.introGithubTaken();
        case api::UsernameStatus::invalid:
        case api::UsernameStatus::reserved:
        case api::UsernameStatus::objectionable:
            // The rule the handle breaks, in the words the status line uses for a typed name.
            return texts.introGithubInvalid() + u'\n' +
                   StatusLine::rowFor({.status = *handleVerdict_}).text;
        case api::UsernameStatus::available:
        case api::UsernameStatus::alreadyNamed:
            break;
    }
    return texts.intro();
}

void UsernameScreen::onEdited() {
    const QString current = name();
    // Besides skipping cursor moves, this lets suggestName write its name into the field without
    // that write counting as an edit.
    if (checkedName_ == current) {
        return;
    }
    debounce_.cancel();
    // Makes answers still on their way stale: suggestName and check compare their own number with
    // this one and drop out.
    ++serial_;
    checkedName_.reset();
    status_.reset();
    trouble_.reset();
    // A superseded suggestName returns before clearing its flag, so it is cleared here; otherwise
    // Continue and the suggest action would stay disabled.
    suggesting_ = false;
    refresh();
    if (!current.isEmpty()) {
        // The timer is the screen's: it goes with it.
        debounce_ = timers_.singleShot(kCheckDelay, [this, current] {
            core::detach(check(current), QStringLiteral("username: checking: "));
        });
    }
}

void UsernameScreen::startSuggest() {
    core::detach(suggestName(), QStringLiteral("username: suggesting: "));
}

void UsernameScreen::startClaim() {
    // The Return key arrives here even while the Continue button is disabled, so the test cannot
    // be left to the button.
    if (canContinue()) {
        core::detach(claim(), QStringLiteral("username: claiming: "));
    }
}

void UsernameScreen::startSignOut() {
    core::detach(signOut(), QStringLiteral("username: signing out: "));
}

void UsernameScreen::askHandleVerdict() {
    // A GitHub account is named by its handle where that name is free: one that reaches this
    // screen is told why it was not.
    if (handleAsked_ || !services_.checkHandle || services_.identity == nullptr ||
        !services_.identity->github()) {
        return;
    }
    // Set before the request goes out, so identity changes in the meantime do not ask again. A
    // failed request is not repeated either. While the account is not a GitHub one the flag stays
    // unset, and a later identity change can still ask.
    handleAsked_ = true;
    core::detach(loadHandleVerdict(), QStringLiteral("username: the handle's verdict: "));
}

QCoro::Task<void> UsernameScreen::loadHandleVerdict() {
    const QPointer<UsernameScreen> self(this);
    std::optional<api::UsernameStatus> answer;
    try {
        answer = co_await services_.checkHandle();
    } catch (...) {
        // Without an answer the plain intro stays: the name step works the same.
        answer.reset();
    }
    // `self` comes first: if the screen was deleted during the wait, no member may be read. No
    // serial is needed, as this is asked at most once per screen.
    if (!self || !answer || !knownStatus(*answer)) {
        co_return;
    }
    handleVerdict_ = *answer;
    refresh();
}

QCoro::Task<void> UsernameScreen::suggestName() {
    // Taking a new number outdates checks and suggestions still running, and cancelling the delay
    // stops a check of the old text from outdating this one in turn.
    const int mine = ++serial_;
    debounce_.cancel();
    suggesting_ = true;
    trouble_.reset();
    refresh();
    const QPointer<UsernameScreen> self(this);
    std::optional<QString> suggestion;
    try {
        suggestion = co_await services_.suggest();
    } catch (...) {
        suggestion.reset();
    }
    if (!self || serial_ != mine) {
        co_return;
    }
    if (suggestion) {
        // Name and verdict must be set before the field. setText runs onEdited at once, which
        // finds the checked name equal to the text and returns; the other way round it would raise
        // the serial, clear the verdict and schedule a needless check.
        checkedName_ = *suggestion;
        status_ = api::UsernameStatus::available;
        field_->setText(*suggestion);
        field_->setCursorPosition(static_cast<int>(field_->text().size()));
    } else {
        // The checked name and verdict are left alone, so a name already found available can still
        // be claimed after a failed suggestion.
        trouble_ = UsernameTrouble::unreachable;
    }
    suggesting_ = false;
    refresh();
}

// Takes the name by value because the coroutine still needs it after the wait, when the caller's
// copy may be gone.
QCoro::Task<void> UsernameScreen::check(QString name) {
    const int mine = ++serial_;
    const QPointer<UsernameScreen> self(this);
    std::optional<api::UsernameStatus> answer;
    try {
        answer = co_await services_.check(name);
    } catch (...) {
        answer.reset();
    }
    if (!self || serial_ != mine) {
        co_return;
    }
    // The checked name stays unset here, so Continue remains closed and the next edit or cursor
    // move tries again.
    if (!answer || !knownStatus(*answer)) {
        // No answer, or one we cannot read: the exchange was not reached.
        trouble_ = UsernameTrouble::unreachable;
        refresh();
        co_return;
    }
    if (name != this->name()) {
        co_return;
    }
    checkedName_ = name;
    status_ = *answer;
    refresh();
}

QCoro::Task<void> UsernameScreen::claim() {
    if (!canContinue()) {
        co_return;
    }
    const QString name = this->name();
    claiming_ = true;
    trouble_.reset();
    refresh();
    // The identity is the app's: it hears of the name even when this screen is gone by then.
    auth::Identity* identity = services_.identity;
    const QPointer<UsernameScreen> self(this);
    std::optional<api::UsernameStatus> refusal;
    bool failed = false;
    try {
        const QString held = co_await services_.claim(name);
        // Passes on the name the server returned, not the one typed.
        if (identity != nullptr) {
            identity->named(held);
        }
    } catch (const api::UsernameRefusedException& refused) {
        refusal = refused.status;
    } catch (...) {
        failed = true;
    }
    // Stands before the `self` test on purpose: the account already has a name, and the identity
    // must learn it even if the screen has gone.
    if (refusal == api::UsernameStatus::alreadyNamed && identity != nullptr) {
        core::detach(identity->reload(), QStringLiteral("username: reloading the identity: "));
    }
    if (!self) {
        co_return;
    }
    if (refusal) {
        // The checked name still matches the field, so a refusal such as "taken" shows at once and
        // closes Continue until the text changes.
        status_ = knownStatus(*refusal) ? refusal : std::nullopt;
        if (!status_) {
            trouble_ = UsernameTrouble::unreachable;
        }
    } else if (failed) {
        // The verdict stays "available" here, so once `claiming_` is cleared the user can press
        // Continue again to retry.
        trouble_ = UsernameTrouble::unreachable;
    }
    claiming_ = false;
    refresh();
}

QCoro::Task<void> UsernameScreen::signOut() {
    const QPointer<UsernameScreen> self(this);
    // A copy in the coroutine's own frame: the screen, and `services_` with it, may be deleted
    // while the sign-out is still running, and the function object must last until it ends.
    auto end = services_.signOut;
    try {
        // Whether the server heard of it does not matter here: the session is gone either way.
        co_await end();
    } catch (...) {
        // Only an exception counts as a failed sign-out; the returned bool is ignored. A screen
        // that is already gone has nowhere to show the message.
        if (self) {
            trouble_ = UsernameTrouble::signOut;
            refresh();
        }
    }
}

}  // namespace pm::app::screens
