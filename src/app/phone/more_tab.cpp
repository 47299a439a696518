/*
 * Keeps one stored section and derives the visible page from it. Row taps, shell requests and back
 * actions change that stored value, identity changes alter the strategy access, and both routes
 * end in MoreTab::rebuild, which drops a page that no longer fits, makes the missing one and picks
 * the stack's current widget. The rows and identity block paint themselves from the window's theme
 * and read their texts afresh whenever they are refreshed. A strip laid over the page's start edge
 * feeds mouse events to the tab's event filter, which turns a long enough drag into a queued
 * goBack.
 */
#include "app/phone/more_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_stand_ins.h"
#include "app/screens/leaderboard/leaderboard_screen.h"
#include "app/screens/settings_screen.h"
#include "app/settings/legal_links.h"
#include "app/settings/ui/avatars.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_phone_page.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace more_tab {

// These icon values are code points in the Lucide icon font. They are drawn through a single
// QChar, so a new one must fit in 16 bits.
constexpr int kRanksIcon = 58227;
constexpr int kBotIcon = 57787;
constexpr int kSettingsIcon = 57684;
constexpr int kTermsIcon = 57548;
constexpr int kPrivacyIcon = 57855;
constexpr int kExternalIcon = 57529;
constexpr int kSignOutIcon = 57614;
constexpr int kChevronLtr = 57455;
constexpr int kChevronRtl = 57454;
// Same glyph as kChevronRtl: back points against the reading direction, while a row's chevron
// points along it.
constexpr int kBackIcon = 57454;
// Width in pixels of the back-drag strip. Presses inside it are consumed by the event filter and
// don't reach the section's screen, so widening it takes touch area from that screen.
constexpr int kEdge = 20;

// The chart theme's soft text colour is optional; without one the ordinary text colour stands in,
// so the result is a usable colour either way.
QColor soft(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor strong(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textStrong.value_or(theme.chart->text));
}

// Looks the text up on every call instead of caching it, so calling it again after a language
// change gives the new title. A value outside the listed cases gives an empty string.
QString sectionTitle(MoreSection section) {
    const auto& t = i18n::t();
    switch (section) {
        case MoreSection::ranks:
            return t.phone.more.ranks();
        case MoreSection::settings:
            return t.phone.more.settings();
        case MoreSection::bot:
            return t.strategy.title();
    }
    return {};
}

// Sets no colour of its own. MoreList::retranslate finds the dividers by this object name and sets
// their Window colour, which the auto-filled background then shows; renaming one side alone would
// leave the line in its default colour.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("more-divider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

// The app bar's back button: the chevron towards the start.
class BackButton : public QAbstractButton {
  public:
    explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("more-back"));
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        clickOnEnter(*this);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(terminal::argb(theme.chrome.text));
        painter.setFont(platform::iconFont(QStringLiteral("Lucide"), 22));
        // Mirror image of the row chevrons: 57454 when reading left to right, 57455 when reading
        // right to left.
        const int glyph = layoutDirection() == Qt::RightToLeft ? kChevronLtr : kBackIcon;
        painter.drawText(rect(), Qt::AlignCenter, QString(QChar(glyph)));
        if (hasFocus()) {
            painter.setPen(QPen(terminal::argb(theme.chrome.accent), 1));
            // The 1.5-pixel inset keeps the one-pixel focus line inside the widget and centred on
            // whole pixels, so antialiasing doesn't blur it. On the 48-pixel button it runs from
            // 1.5 to 46.5.
            painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }
};

}  // namespace more_tab

// An empty stored value never equals bot, so it passes through as empty. For example, a stored bot
// without access gives none, while stored settings without access still gives settings.
std::optional<MoreSection> shownMoreSection(std::optional<MoreSection> stored, bool strategy) {
    if (stored == MoreSection::bot && !strategy) {
        return std::nullopt;
    }
    return stored;
}

// --- MoreRow ---

MoreRow::MoreRow(const QString& key, int icon, std::optional<int> trailing, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), trailing_(trailing) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kMinHeight);
    // The fixed vertical policy holds a row at its size hint's height, so spare room in the list
    // goes to the stretch at its end and not into the rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    clickOnEnter(*this);
}

// The colour role is tested first, so it hides even a trailing icon passed to the constructor. The
// chevron is chosen at each call, so a change of layout direction needs no stored state to be
// updated.
std::optional<int> MoreRow::trailingGlyph() const {
    if (down_) {
        return std::nullopt;
    }
    if (trailing_) {
        return trailing_;
    }
    return layoutDirection() == Qt::RightToLeft ? more_tab::kChevronRtl : more_tab::kChevronLtr;
}

QSize MoreRow::sizeHint() const {
    return {200, kMinHeight};
}

void MoreRow::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // isDown() is the button's pressed state; the member down_ is the colour role given by
    // setColourRole. The two are unrelated despite their names.
    if (isDown()) {
        painter.fillRect(rect(), terminal::argb(theme.chrome.highlight));
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor own = terminal::argb(theme.chart->down);
    // Boxes below are written for left-to-right and flipped here about the row's middle. In a
    // 360-pixel row the icon box at x 16, 24 wide, moves to 360 - 16 - 24 = 320.
    const auto mirrored = [&](QRect box) {
        return rtl ? QRect(width() - box.x() - box.width(), box.y(), box.width(), box.height())
                   : box;
    };
    const QFont icons = platform::iconFont(QStringLiteral("Lucide"), 22);
    painter.setFont(icons);
    painter.setPen(down_ ? own : more_tab::soft(theme));
    painter.drawText(mirrored(QRect(16, 0, 24, height())), Qt::AlignCenter, QString(QChar(icon_)));
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(down_ ? own : more_tab::strong(theme));
    const int textStart = 16 + 24 + 16;
    // Leaves the trailing icon's 20 pixels, its 16-pixel margin and an 8-pixel gap. At a width of
    // 360 the title starts at 56 and gets 260, ending at 316, with the icon box at 324. The space
    // is kept even when no trailing icon is drawn, and the clamp stops a very narrow row from
    // giving a negative width.
    const int room = std::max(0, width() - textStart - 16 - 20 - 8);
    painter.drawText(mirrored(QRect(textStart, 0, room, height())),
                     Qt::AlignVCenter | Qt::AlignLeading,
                     QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, room));
    if (const std::optional<int> glyph = trailingGlyph()) {
        painter.setFont(platform::iconFont(QStringLiteral("Lucide"), 18));
        painter.setPen(more_tab::soft(theme));
        painter.drawText(mirrored(QRect(width() - 16 - 20, 0, 20, height())), Qt::AlignCenter,
                         QString(QChar(*glyph)));
    }
    if (hasFocus()) {
        painter.setPen(QPen(terminal::argb(theme.chrome.accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

// --- MoreIdentity ---

MoreIdentity::MoreIdentity(auth::Identity& identity, QWidget* parent)
    : QWidget(parent), identity_(identity) {
    setObjectName(QStringLiteral("more-identity"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(14);
    avatar_ =
        new shell::HandleAvatar(identity.name(), identity.github(), identity.imageUrl(), 48, this);
    row->addWidget(avatar_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // Cut with an ellipsis only where the width it gets at last is too small for it.
    name_ = new terminal::ui::ElidedLabel(this);
    name_->setObjectName(QStringLiteral("more-name"));
    name_->setTextFormat(Qt::PlainText);
    // Ignoring the label's own width hint keeps a long name from widening the block; the label
    // takes what the avatar leaves and cuts its text to fit.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    provider_ = new QLabel(this);
    provider_->setObjectName(QStringLiteral("more-provider"));
    provider_->setTextFormat(Qt::PlainText);
    // Beside the avatar, right to left too: the handle is left-to-right text.
    keepAtStart(*name_);
    keepAtStart(*provider_);
    lines->addStretch(1);
    lines->addWidget(name_);
    lines->addWidget(provider_);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    // Registered after the avatar and both labels exist, because refresh uses them without a null
    // check.
    listening_ = identity_.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

// Rereads the identity, the language and the theme together, so one call serves whichever of them
// changed. The fonts are derived again from the widget's own font for the same reason.
void MoreIdentity::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    avatar_->setTrader(identity_.name(), identity_.github(), identity_.imageUrl());
    const std::optional<QString>& name = identity_.name();
    // A name not loaded yet, or empty, reads "Signed in", never a lone "@".
    const QString full = name && !name->isEmpty()
                             ? i18n::Fmt::current().ltr(QStringLiteral("@") + *name)
                             : i18n::t().phone.signedIn();
    QFont nameFont = font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    name_->setFont(nameFont);
    name_->setFullText(full);
    // The accessible name carries the whole text, even where the visible label is cut with an
    // ellipsis.
    name_->setAccessibleName(full);
    QPalette namePalette = name_->palette();
    namePalette.setColor(QPalette::WindowText, terminal::argb(theme.chrome.text));
    name_->setPalette(namePalette);
    QFont providerFont = font();
    providerFont.setPixelSize(11);
    provider_->setFont(providerFont);
    provider_->setText(identity_.signedInWith());
    QPalette providerPalette = provider_->palette();
    providerPalette.setColor(QPalette::WindowText, more_tab::soft(theme));
    provider_->setPalette(providerPalette);
}

// --- MoreList ---

MoreList::MoreList(auth::Identity& identity, std::function<void(MoreSection)> onOpen,
                   std::function<void()> onSignOut, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("more-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    identity_ = new MoreIdentity(identity, this);
    column->addWidget(identity_);
    column->addWidget(more_tab::divider(this));
    // The outer lambda borrows the constructor's locals and is used only while it runs. The click
    // handler outlives the constructor, so it copies onOpen and the section instead.
    const auto section = [&](const char* key, int icon, MoreSection value) {
        auto* row = new MoreRow(QString::fromLatin1(key), icon, std::nullopt, this);
        connect(row, &QAbstractButton::clicked, this, [onOpen, value] { onOpen(value); });
        column->addWidget(row);
        return row;
    };
    section("more-ranks", more_tab::kRanksIcon, MoreSection::ranks);
    bot_ = section("more-bot", more_tab::kBotIcon, MoreSection::bot);
    section("more-settings", more_tab::kSettingsIcon, MoreSection::settings);
    column->addWidget(more_tab::divider(this));
    // The row key is built from the document's page name, and retranslate builds the same key to
    // find the row again. Any document other than the terms gets the privacy icon.
    for (shell::LegalDoc doc : shell::LegalDoc::values()) {
        const bool terms = doc == shell::LegalDoc::terms;
        auto* row = new MoreRow(QStringLiteral("more-") + doc.page(),
                                terms ? more_tab::kTermsIcon : more_tab::kPrivacyIcon,
                                more_tab::kExternalIcon, this);
        connect(row, &QAbstractButton::clicked, this, [doc] {
            core::detach(doc.open(), QStringLiteral("more: the document did not open: "));
        });
        column->addWidget(row);
    }
    column->addWidget(more_tab::divider(this));
    auto* signOut =
        new MoreRow(QStringLiteral("more-sign-out"), more_tab::kSignOutIcon, std::nullopt, this);
    // Paints the row in the theme's down colour and, through trailingGlyph, leaves out the
    // trailing icon.
    signOut->setColourRole(true);
    connect(signOut, &QAbstractButton::clicked, this, [onSignOut] { onSignOut(); });
    column->addWidget(signOut);
    column->addStretch(1);
    terminal::WindowContext::keepFollowing(*this, [this] { retranslate(); });
    retranslate();
}

// Searches the children by object name, which is the key passed to the MoreRow constructor. An
// unknown key gives null.
MoreRow* MoreList::row(const QString& key) const {
    return findChild<MoreRow*>(key);
}

// Hiding the row keeps it among the children, so retranslate still updates its text and it is
// current when access returns.
void MoreList::setStrategy(bool strategy) {
    bot_->setVisible(strategy);
}

// The rows are created without text, so this must run once during construction. The keys must
// match those used there: a key with no row is skipped silently, and a row missing here would stay
// blank. It also recolours the dividers, so it serves theme changes too.
void MoreList::retranslate() {
    const auto& t = i18n::t();
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto name = [this](const QString& key, const QString& text) {
        if (MoreRow* found = row(key)) {
            found->setText(text);
            found->setAccessibleName(text);
            found->update();
        }
    };
    name(QStringLiteral("more-ranks"), t.phone.more.ranks());
    name(QStringLiteral("more-bot"), t.strategy.title());
    name(QStringLiteral("more-settings"), t.phone.more.settings());
    for (shell::LegalDoc doc : shell::LegalDoc::values()) {
        name(QStringLiteral("more-") + doc.page(), doc.title());
    }
    name(QStringLiteral("more-sign-out"), t.phone.more.signOut());
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("more-divider"))) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, terminal::argb(theme.chrome.divider));
        line->setPalette(palette);
    }
}

void MoreList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
}

// --- MorePage ---

MorePage::MorePage(MoreSection section, QWidget* body, std::function<void()> onBack,
                   QWidget* parent)
    : QWidget(parent), section_(section), body_(body) {
    // The section's request name is part of the object name, which lets the pages be told apart by
    // lookup.
    setObjectName(QStringLiteral("more-page-") + requestName(section));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("more-app-bar"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 16, 4);
    row->setSpacing(4);
    back_ = new more_tab::BackButton(bar);
    connect(back_, &QAbstractButton::clicked, this, [onBack] { onBack(); });
    row->addWidget(back_);
    title_ = new QLabel(more_tab::sectionTitle(section), bar);
    title_->setObjectName(QStringLiteral("more-page-title"));
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    row->addWidget(title_, 1);
    column->addWidget(bar);
    // The body arrives without a parent from MoreTab::rebuild; from here the page owns it, and
    // deleting the page deletes the body with it.
    body_->setParent(this);
    column->addWidget(body_, 1);
    // Captures the page and reads section_, not the constructor's arguments, since it runs again
    // later. The title label and back button must already exist at the first call.
    const auto retranslate = [this] {
        title_->setText(more_tab::sectionTitle(section_));
        const QString back = i18n::t().phone.more.back();
        back_->setAccessibleName(back);
        back_->setToolTip(back);
    };
    retranslate();
    terminal::WindowContext::keepFollowing(*this, retranslate);
}

// --- MoreTab ---

MoreTab::MoreTab(Options options, QWidget* parent)
    : PhoneTabPage(parent), options_(std::move(options)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("more-stack"));
    outer->addWidget(stack_);

    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("more"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new MoreList(
        identity(), [this](MoreSection section) { open(section); },
        [this] {
            // Chosen at the time of the click. The default path detaches the confirmation task, so
            // this handler returns while the dialog is still open.
            if (options_.signOut) {
                options_.signOut(this);
            } else {
                core::detach(shell::confirmSignOut(this, options_.dialogs),
                             QStringLiteral("more: sign-out: "));
            }
        },
        scroll);
    scroll->setWidget(list_);
    listPage_ = scroll;
    stack_->addWidget(scroll);
    connect(this, &PhoneTabPage::bottomInsetChanged, this,
            [this](int inset) { list_->layout()->setContentsMargins(0, 8, 0, inset + 8); });
    terminal::WindowContext::keepFollowing(*this, [this, scroll] {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QPalette palette = scroll->palette();
        palette.setColor(QPalette::Window, terminal::argb(theme.chart->background));
        scroll->setPalette(palette);
        scroll->viewport()->setPalette(palette);
        scroll->viewport()->setAutoFillBackground(true);
    });
    // A change of identity can grant or withdraw strategy access, which affects both the bot row
    // and a bot page that is open. This comes after the stack and the list are made, because
    // rebuild dereferences both.
    listening_ = identity().addListener([this] { rebuild(); });
    rebuild();
}

MoreTab::~MoreTab() = default;

auth::Identity& MoreTab::identity() const {
    return options_.identity != nullptr ? *options_.identity : auth::Identity::instance();
}

std::optional<MoreSection> MoreTab::shownSection() const {
    return shownMoreSection(section_, identity().hasStrategyAccess());
}

// Remembers the serial as well as the section, so that a request already acted on isn't taken as
// new at a later refresh and doesn't reopen a page the trader has closed.
void MoreTab::refresh(const PhoneFloor&, const PhoneRequests& requests) {
    if (isNewRequest(requests.more, seen_)) {
        seen_ = requests.more->serial();
        section_ = requests.more->value();
        rebuild();
    }
}

// Opening the section already shown leaves its page as it is, because rebuild replaces a page only
// when the section differs.
void MoreTab::open(MoreSection section) {
    section_ = section;
    rebuild();
}

void MoreTab::close() {
    section_.reset();
    rebuild();
}

// False means nothing was closed, so the caller can handle the back action itself. On true the
// page has already been deleted, and pointers to it or its body must not be used afterwards.
bool MoreTab::goBack() {
    // The shell sends back keys to the shown tab only.
    if (!tickersEnabled() || page_ == nullptr) {
        return false;
    }
    close();
    return true;
}

QWidget* MoreTab::makeBody(MoreSection section, QWidget* parent) {
    // A screen whose services cannot be had leaves an empty page, never an exception in the
    // slot that opened it.
    try {
        return makeScreen(section, parent);
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("more: the page could not be made: ") +
                       QString::fromUtf8(error.what()));
        return new QWidget(parent);
    }
}

// A body factory in the options replaces the screens for every section, and then the factory
// itself must deal with the bottom inset.
QWidget* MoreTab::makeScreen(MoreSection section, QWidget* parent) {
    if (options_.bodies) {
        return options_.bodies(section, parent);
    }
    // Each page's last rows scroll clear of the floating bar.
    switch (section) {
        case MoreSection::ranks: {
            auto* board = new screens::LeaderboardScreen(false, parent);
            // The signal reports later changes, so the present inset has to be set by hand first.
            // With the screen as the receiver, Qt drops the connection when the page is deleted.
            // The other sections follow the same pattern.
            board->setBottomInset(bottomInset());
            connect(this, &PhoneTabPage::bottomInsetChanged, board,
                    &screens::LeaderboardScreen::setBottomInset);
            return board;
        }
        case MoreSection::settings: {
            auto* settings = new screens::SettingsScreen(false, parent);
            settings->setBottomInset(bottomInset());
            connect(this, &PhoneTabPage::bottomInsetChanged, settings,
                    &screens::SettingsScreen::setBottomInset);
            return settings;
        }
        case MoreSection::bot:
            return makeBotPage(parent);
    }
    return new QWidget(parent);
}

// The bot's phone page; without a controller (no signed-in client) StrategyController::instance
// throws and the section stays empty. A contract it names opens on the Trade tab.
QWidget* MoreTab::makeBotPage(QWidget* parent) {
    // Fetched before the page is created, so a throw here leaves no half-made page behind;
    // makeBody catches it and supplies an empty widget.
    strategy::StrategyController& controller =
        options_.strategy ? *options_.strategy : strategy::StrategyController::instance();
    auto* page = new strategy::BotPhonePage(controller,
                                            {.onSymbol =
                                                 [this](const QString& symbol) {
                                                     // Looked up at each tap; where no navigator is found
                                                     // the tap does nothing.
                                                     if (PhoneNav* nav = PhoneNav::find(this)) {
                                                         nav->openChart(symbol);
                                                     }
                                                 }},
                                            parent);
    page->setBottomInset(bottomInset());
    connect(this, &PhoneTabPage::bottomInsetChanged, page, &strategy::BotPhonePage::setBottomInset);
    return page;
}

// Brings the widgets in line with section_ and the access rights, and may be called at any time
// after construction. If access is withdrawn while the bot page is open, the shown section becomes
// none, the page is deleted and the list returns; section_ still holds bot, so the next rebuild
// with access makes the page anew.
void MoreTab::rebuild() {
    list_->setStrategy(identity().hasStrategyAccess());
    const std::optional<MoreSection> shown = shownSection();
    // A page whose section still matches is kept, so an unrelated identity change doesn't throw
    // away its scroll position or input.
    if (page_ != nullptr && (!shown || page_->section() != *shown)) {
        // Let go of it first: the events of its own end still reach this tab's filter.
        MorePage* going = page_.data();
        page_ = nullptr;
        stack_->removeWidget(going);
        delete going;
    }
    if (shown && page_ == nullptr) {
        auto* made = new MorePage(
            *shown, makeBody(*shown, nullptr), [this] { close(); }, stack_);
        // A drag from the start edge, released past a third of the width, goes back.
        auto* edge = new QWidget(made);
        // Must be a direct child of the page: the event filter recognises the strip by its parent,
        // and placeEdge finds it by this name.
        edge->setObjectName(QStringLiteral("more-back-edge"));
        edge->installEventFilter(this);
        // A provisional place, tall enough for any page; placeEdge sets the real side and height
        // below and again whenever the page is resized.
        edge->setGeometry(0, 0, more_tab::kEdge, 10000);
        edge->raise();
        // The page itself is watched for its resizes, while the strip is watched for the mouse.
        made->installEventFilter(this);
        page_ = made;
        stack_->addWidget(made);
    }
    placeEdge();
    stack_->setCurrentWidget(page_ != nullptr ? static_cast<QWidget*>(page_) : listPage_);
}

// Puts the strip at x 0 for left-to-right, or at the far side for right-to-left: a page 360 wide
// gives x 340. Raising it again keeps it above the body, which would otherwise take the presses.
void MoreTab::placeEdge() {
    if (page_ != nullptr) {
        if (auto* edge = page_->findChild<QWidget*>(QStringLiteral("more-back-edge"))) {
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            edge->setGeometry(rtl ? page_->width() - more_tab::kEdge : 0, 0, more_tab::kEdge,
                              std::max(page_->height(), 1));
            edge->raise();
        }
    }
}

void MoreTab::changeEvent(QEvent* event) {
    PhoneTabPage::changeEvent(event);
    // The back-swipe edge is the start edge: it changes sides with the language's direction.
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeEdge();
    }
}

bool MoreTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::Resize) {
        placeEdge();
        // Returning false lets the page handle its own resize as well.
        return false;
    }
    // With no page, or for an object that isn't a direct child of it, the event goes to the base
    // class. This also covers events sent while rebuild deletes a page, since page_ is already
    // null by then.
    if (page_ == nullptr || watched->parent() != page_) {
        return PhoneTabPage::eventFilter(watched, event);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Positions are taken in the page's coordinates, so the distance is measured across the
        // page and not within the narrow strip. Qt keeps sending the mouse to the widget that was
        // pressed, so the release arrives here even when it happens over the body.
        dragFrom_ = static_cast<int>(page_->mapFromGlobal(press->globalPosition().toPoint()).x());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && dragFrom_) {
        const auto* release = static_cast<QMouseEvent*>(event);
        const int x = page_->mapFromGlobal(release->globalPosition().toPoint()).x();
        // Counted as positive away from the start edge in both directions. A drag back towards
        // that edge gives a negative number and never closes the page.
        const int travelled = rtl ? *dragFrom_ - x : x - *dragFrom_;
        dragFrom_.reset();
        // Multiplying avoids the rounding of an integer division. On a page 360 wide, a drag of
        // 120 gives 360 and stays, while 121 gives 363 and goes back.
        if (travelled * 3 > page_->width() && tickersEnabled()) {
            // After the event: closing deletes the strip that is reporting it.
            QMetaObject::invokeMethod(
                this, [this] { goBack(); }, Qt::QueuedConnection);
        }
        return true;
    }
    return PhoneTabPage::eventFilter(watched, event);
}

}  // namespace pm::app::phone
