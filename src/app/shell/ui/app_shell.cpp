/*
 * Builds the main window's content: the activity bar with its branch pages for wide windows, the
 * phone shell for narrow ones, both in one stack inside the floor host. A click on a bar item only
 * asks the router; the router tells the shell, which then marks the item, makes the page if it is
 * missing and shows it. Pages are kept after their first visit, except the Bot page, which is
 * dropped on leaving. The window's width picks the layout, on showing and on resizing. Bar items
 * measure their own labels, and the bar grows to fit the widest.
 */
#include "app/shell/ui/app_shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/auth/identity.h"
#include "app/chat/ui/chat_panel.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_shell.h"
#include "app/screens/community_screens.h"
#include "app/screens/settings_screen.h"
#include "app/settings/appearance.h"
#include "app/settings/theme_resolver.h"
#include "app/settings/trader_prefs.h"
#include "app/shell/router.h"
#include "app/shell/ui/account_menu.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_panel.h"
#include "app/strategy/ui/bot_route_page.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/workspace.h"
#include "app/terminal/ui/wrapped_text.h"
#include "app/terminal/workspace_dock.h"
#include "core/detach.h"
#include "platform/font_registrar.h"
#include "platform/platform_services.h"

namespace pm::app::shell {

namespace {

const QString kMarkAsset = QStringLiteral("brand/plovermint-mark.svg");
const QString kProductName = QStringLiteral("PloverMint");

// The product mark, drawn from its vector image and clipped to the theme's medium radius.
class ProductMark : public QWidget {
  public:
    ProductMark(QByteArray svg, QWidget* parent) : QWidget(parent), renderer_(svg) {
        setObjectName(QStringLiteral("product-mark"));
        setFixedSize(ActivityBar::kMarkSize, ActivityBar::kMarkSize);
        setToolTip(kProductName);
        setAccessibleName(kProductName);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The theme is read at each paint and not stored, so the radius and the fallback colour
        // are those of the moment.
        const double radius = terminal::WindowContext::themeOf(this).radii().md;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        painter.setClipPath(clip);
        // Empty or unreadable image data makes the renderer invalid; the accent-coloured tile then
        // stands in for the image.
        if (renderer_.isValid()) {
            renderer_.render(&painter, QRectF(rect()));
        } else {
            painter.fillPath(clip,
                             terminal::argb(terminal::WindowContext::themeOf(this).chrome.accent));
        }
    }

  private:
    QSvgRenderer renderer_;
};

// The stack of the two layouts asks only for the room of the one shown, and never for a width
// that would keep the window from narrowing into the phone layout: a stacked widget's own
// minimum is the largest of all its pages', and the desktop's dock alone wants more than 840.
class LayoutStack final : public QStackedWidget {
  public:
    using QStackedWidget::QStackedWidget;

    QSize minimumSizeHint() const override {
        QSize hint;
        // An empty stack has no current widget. The hint then stays at QSize's initial -1 by -1,
        // which the bounds below turn into 0 by 0.
        if (const QWidget* shown = currentWidget()) {
            hint = shown->minimumSizeHint().expandedTo(shown->minimumSize());
        }
        // isCompact() tests for strictly below the limit, so the stack must be able to shrink to
        // one less: with a limit of 840 the window has to reach 839 before the phone layout can
        // take over.
        const int narrowest = static_cast<int>(kCompactWidth) - 1;
        return {std::clamp(hint.width(), 0, narrowest), std::max(0, hint.height())};
    }
};

}  // namespace

// The limit itself counts as wide, and so does a width that is not a number.
bool isCompact(double width) {
    return !std::isnan(width) && width < kCompactWidth;
}

// Measures the window and not the widget, so a widget in a narrow column gets the same answer as
// the shell around it. Null counts as wide.
bool isCompact(const QWidget* widget) {
    return widget != nullptr && isCompact(static_cast<double>(widget->window()->width()));
}

// The compact scale multiplies the caller's factor instead of replacing it, so a larger text
// setting stays larger in the phone layout.
double layoutTextScale(bool compact, double factor) {
    return compact ? factor * ThemeResolver::kCompactTextScale : factor;
}

double layoutTextScale(const QWidget* widget, double factor) {
    return layoutTextScale(isCompact(widget), factor);
}

// The branch numbers must agree with the router's branches, the slots in pages_ and the cases of
// defaultPage(). Labels are carried as keys rather than texts, so an item can look its own up
// again when the language changes. The Bot entry comes last and only with access.
std::vector<BarSection> barSections(bool strategyAccess) {
    std::vector<BarSection> sections{
        {.icon = 57930, .labelKey = QStringLiteral("shell.nav.trade"), .branch = 0},
        {.icon = 57599, .labelKey = QStringLiteral("shell.nav.heatmap"), .branch = 1},
        {.icon = 58036, .labelKey = QStringLiteral("shell.nav.rivals"), .branch = 2},
        {.icon = 58227, .labelKey = QStringLiteral("shell.nav.ranks"), .branch = 3},
        {.icon = 58774, .labelKey = QStringLiteral("shell.nav.journal"), .branch = 4},
    };
    if (strategyAccess) {
        sections.push_back(
            {.icon = 57787, .labelKey = QStringLiteral("strategy.title"), .branch = kBotBranch});
    }
    return sections;
}

BarSection settingsSection() {
    return {
        .icon = 57684, .labelKey = QStringLiteral("shell.nav.settings"), .branch = kSettingsBranch};
}

// --- BarItem ---

BarItem::BarItem(BarSection section, QWidget* parent)
    : QAbstractButton(parent), section_(std::move(section)) {
    setObjectName(QStringLiteral("bar-item-") + QString::number(section_.branch));
    setCursor(Qt::PointingHandCursor);
    // The button keeps no checked state: the bar sets the selection from the current branch, so a
    // click that does not change the route leaves the marking as it is.
    setCheckable(false);
    setFixedSize(sizeHint());
    theme_ = terminal::WindowContext::themeOf(this);
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

// The bar calls this on its items at every refresh; those whose state stays the same skip the
// measuring. A real change has to measure again, as the label's weight changes with it.
void BarItem::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    refresh();
}

void BarItem::setTheme(terminal::TerminalTheme theme) {
    theme_ = std::move(theme);
    update();
}

QString BarItem::label() const {
    // A key without a translation, or one whose entry is a function, shows as the key itself
    // rather than leaving the item blank.
    const auto value = i18n::t()[section_.labelKey];
    return value && !value->isFunction() ? value->text() : section_.labelKey;
}

QRect BarItem::boxRect() const {
    // The box keeps its width and is centred over an item that may be wider: with 20 pixels to
    // spare it starts at 10.
    return {(itemWidth() - kBoxWidth) / 2, 0, kBoxWidth, kBoxHeight};
}

namespace {

// The height of the label's lines at `font` in `width`: broken between words, and inside a word
// only where the word alone is wider.
double barLabelHeight(const QFont& font, const QString& text, int width) {
    return terminal::wrappedTextSize(font, width, text).height();
}

}  // namespace

QFont BarItem::labelFont() const {
    QFont font = this->font();
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(selected_ ? QFont::DemiBold : QFont::Medium);
    // One line, a little smaller where it must, never below the smallest text: a label still too
    // wide goes on to a second line.
    for (int size = kLabelPixelSize; size >= static_cast<int>(terminal::kSmallestTextPixels);
         --size) {
        font.setPixelSize(size);
        font = terminal::heldFont(font);
        // Compared with kWidth, the narrowest item, and not with itemWidth(): that method calls
        // this one, and the two would call each other without end.
        if (QFontMetrics(font).horizontalAdvance(label()) <= kWidth) {
            break;
        }
    }
    return font;
}

int BarItem::itemWidth() const {
    // The widest weight (the selected one's), so that choosing an item does not move the bar.
    QFont font = labelFont();
    font.setWeight(QFont::DemiBold);
    const int need = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(label())));
    // The measure is rounded up and gets two spare pixels, so a label 60.3 wide asks for 63. A
    // result under kWidth is raised to it; one over kMostWidth is cut to it, and the label then
    // breaks into lines.
    return std::clamp(need + 2, kWidth, kMostWidth);
}

QSize BarItem::sizeHint() const {
    QFont font = labelFont();
    font.setWeight(QFont::DemiBold);
    const int width = itemWidth();
    // The label is wrapped at the width the item will have, so its further lines are counted in.
    // The height of one line is the least, even for an empty label.
    const double lines = std::max(static_cast<double>(QFontMetrics(font).height()),
                                  barLabelHeight(font, label(), width));
    return {width, kBoxHeight + kLabelGap + static_cast<int>(std::ceil(lines))};
}

// The text comes before the size because a new label may need more room. A changed fixed size also
// sends the parent a layout request, and that is what makes the bar fit its width again.
void BarItem::refresh() {
    const QString text = label();
    setText(text);
    setAccessibleName(text);
    // The selection is otherwise only drawn, so it is put into words for assistive tools.
    setAccessibleDescription(selected_ ? QStringLiteral("selected") : QString());
    setFixedSize(sizeHint());
    update();
}

void BarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = theme_.radii().md;
    // A theme without a soft text colour uses its normal one.
    const QColor soft = terminal::argb(theme_.chart->textSoft.value_or(theme_.chart->text));
    const QColor accent = terminal::argb(theme_.chrome.accent);
    const QRect box = boxRect();
    if (selected_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(box), radius, radius);
        painter.fillPath(path, accent);
    }
    painter.setFont(platform::iconFont(
        selected_ ? QStringLiteral("Lucide600") : QStringLiteral("Lucide"), kIconSize));
    painter.setPen(selected_ ? terminal::argb(theme_.chrome.onAccent) : soft);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(section_.icon)));
    painter.setFont(labelFont());
    painter.setPen(selected_ ? accent : soft);
    // QRect::bottom() lies one above the first row below the box, hence the + 1. What remains
    // under the box and the gap is the height sizeHint() set aside for the label's lines.
    const QRect labelRect(0, box.bottom() + 1 + kLabelGap, width(),
                          height() - box.height() - kLabelGap);
    terminal::drawWrappedText(painter, QRectF(labelRect), Qt::AlignHCenter | Qt::AlignTop, label());
}

// --- ActivityBar ---

ActivityBar::ActivityBar(int currentIndex, std::function<void(int)> onSelect,
                         std::function<void()> onSettings, Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      identity_(options_.identity != nullptr ? *options_.identity : auth::Identity::instance()),
      currentIndex_(currentIndex),
      onSelect_(std::move(onSelect)),
      onSettings_(std::move(onSettings)) {
    setObjectName(QStringLiteral("activity-bar"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    const platform::AssetBundle* assets = options_.assets;
    // A bundle in the options goes before the platform's. That one may be null too, in which case
    // the mark gets empty data.
    if (assets == nullptr) {
        assets = platform::PlatformServices::instance().assets.get();
    }
    QByteArray markSvg;
    try {
        markSvg = assets != nullptr ? assets->read(kMarkAsset) : QByteArray();
    } catch (const std::exception&) {
        // Without the image the mark is a plain tile.
    }
    mark_ = new ProductMark(markSvg, this);
    column->addWidget(mark_, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    sectionsLayout_ = new QVBoxLayout();
    sectionsLayout_->setContentsMargins(0, 0, 0, 0);
    sectionsLayout_->setSpacing(BarItem::kBelow);
    column->addLayout(sectionsLayout_);
    column->addStretch(1);
    // Kept apart from items_, which rebuildSections() deletes and makes anew. That is why
    // refresh() and fitWidth() deal with this item on its own.
    settings_ = new BarItem(settingsSection(), this);
    connect(settings_, &BarItem::clicked, this, [this] {
        // Calling an empty std::function throws, so a bar made without a callback has to ignore
        // the click.
        if (onSelect_) {
            onSelect_(kSettingsBranch);
        }
    });
    column->addWidget(settings_, 0, Qt::AlignHCenter);
    column->addSpacing(BarItem::kBelow + 4);
    // A factory in the options may supply the widget instead. Either way it gets the same settings
    // callback and the bar as its parent.
    account_ =
        options_.accountButton
            ? options_.accountButton(onSettings_, this)
            : new AccountButton(onSettings_, AccountButton::Options{.identity = &identity_}, this);
    column->addWidget(account_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    identityListener_ = identity_.addListener([this] { rebuildSections(); });
    // Colours only: the items read their own texts on a language change.
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); }, {.language = false});
    access_ = !identity_.hasStrategyAccess();  // forces the first build
    rebuildSections();
}

ActivityBar::~ActivityBar() = default;

terminal::TerminalTheme ActivityBar::theme() const {
    return terminal::WindowContext::themeOf(this);
}

void ActivityBar::rebuildSections() {
    const bool access = identity_.hasStrategyAccess();
    // The identity's listener calls this whatever has changed. The items are replaced only when
    // the access differs or none exist yet; otherwise they stay with their state.
    if (access == access_ && !items_.empty()) {
        return;
    }
    access_ = access;
    // Deleting a widget also takes it out of its layout, so sectionsLayout_ is empty again before
    // the new items go in.
    for (BarItem* item : items_) {
        delete item;
    }
    items_.clear();
    for (const BarSection& section : barSections(access)) {
        auto* item = new BarItem(section, this);
        // Copied for the lambda: the section belongs to a temporary vector that is gone long
        // before any click.
        const int branch = section.branch;
        connect(item, &BarItem::clicked, this, [this, branch] {
            if (onSelect_) {
                onSelect_(branch);
            }
        });
        sectionsLayout_->addWidget(item, 0, Qt::AlignHCenter);
        items_.push_back(item);
    }
    refresh();
}

void ActivityBar::setCurrentIndex(int index) {
    if (currentIndex_ == index) {
        return;
    }
    currentIndex_ = index;
    refresh();
}

void ActivityBar::refresh() {
    const terminal::TerminalTheme shown = theme();
    for (BarItem* item : items_) {
        item->setTheme(shown);
        // An index that no item carries, such as the Bot branch without access, leaves all the
        // sections unmarked.
        item->setSelected(item->section().branch == currentIndex_);
    }
    settings_->setTheme(shown);
    settings_->setSelected(currentIndex_ == kSettingsBranch);
    update();
}

bool ActivityBar::event(QEvent* event) {
    // An item's size changed (its label in another language): the bar follows its widest.
    if (event->type() == QEvent::LayoutRequest) {
        fitWidth();
    }
    return QWidget::event(event);
}

void ActivityBar::fitWidth() {
    int widest = 0;
    for (const BarItem* item : items_) {
        widest = std::max(widest, item->sizeHint().width());
    }
    if (settings_ != nullptr) {
        widest = std::max(widest, settings_->sizeHint().width());
    }
    // The room beside the narrowest item is kept beside the widest one: an item 10 pixels wider
    // than BarItem::kWidth makes the bar 10 wider than its own kWidth. The bar does not get
    // narrower than that.
    const int width = std::max(kWidth, widest + (kWidth - BarItem::kWidth));
    // Setting a width asks for another layout, which leads back here. The test ends the round once
    // the width is right.
    if (width != this->width() || minimumWidth() != width) {
        setFixedWidth(width);
    }
}

void ActivityBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const terminal::TerminalTheme shown = theme();
    painter.fillRect(rect(), terminal::argb(shown.chrome.sunken));
    // The border on the end side: the right in a left-to-right window.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
    painter.fillRect(QRect(x, 0, 1, height()), terminal::argb(shown.chrome.border));
}

// --- AppShell ---

AppShell::AppShell(Router& router, Options options, QWidget* parent)
    : QWidget(parent), router_(router), options_(std::move(options)), symbol_(router.symbol()) {
    setObjectName(QStringLiteral("app-shell"));
    identity_ = options_.identity != nullptr ? options_.identity : &auth::Identity::instance();
    auth::Identity& identity = *identity_;
    Appearance& appearance =
        options_.appearance != nullptr ? *options_.appearance : Appearance::instance();
    TraderPrefs& prefs = options_.prefs != nullptr ? *options_.prefs : TraderPrefs::instance();
    // A constructor cannot await, so the identity loads on its own while the shell is built. The
    // bar listens to it and adds or removes the Bot entry when the access changes.
    core::detach(identity.ensureLoaded(), QStringLiteral("shell: loading the identity: "));
    appearance.follow(prefs);
    // Started, not awaited.
    (void)prefs.load();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layouts_ = new LayoutStack();
    // The services are moved out of options_ here, so later code has to get them from the host, as
    // defaultPage() does.
    host_ =
        new FloorHost(std::move(options_.services), symbol_, layouts_,
                      {.askForPush = options_.askForPush, .appearance = options_.appearance}, this);
    layout->addWidget(host_);

    desktop_ = new QWidget(layouts_);
    desktop_->setObjectName(QStringLiteral("desktop-shell"));
    auto* row = new QHBoxLayout(desktop_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ActivityBar::Options barOptions = options_.bar;
    // Replaces whatever the bar options held, so that the bar and the shell work with the same
    // identity.
    barOptions.identity = &identity;
    bar_ = new ActivityBar(
        router_.currentBranch().value_or(kFloorBranch), [this](int branch) { go(branch); },
        [this] { go(kSettingsBranch); }, barOptions, desktop_);
    row->addWidget(bar_);
    branches_ = new QStackedWidget(desktop_);
    branches_->setObjectName(QStringLiteral("shell-branches"));
    row->addWidget(branches_, 1);
    layouts_->addWidget(desktop_);

    routerListener_ = router_.addListener([this] { onRoute(); });
    // Shows the route the router already stands on; the listener sees to the later ones. The host,
    // the bar and the branch stack must all exist by now, since onRoute() uses them.
    onRoute();
    // Last, because it switches to a page of the stack, which has to hold the desktop layout by
    // then. showEvent() picks again once the shell sits in its window.
    pickLayout();
}

AppShell::~AppShell() = default;

QWidget* AppShell::defaultPage(int branch, QWidget* parent) {
    switch (branch) {
        case 0: {
            // The host is looked up from the page's parent, so pages can be made only under a
            // widget that already lies inside the floor host.
            FloorHostState& host = FloorHost::of(parent);
            return new terminal::FloorPage(
                {.services = host.floorServices(),
                 .onSymbol = [&host](const QString& symbol) { host.selectSymbol(symbol); },
                 .identity = identity_,
                 .parts = {.panel = [this, &host,
                                     &router = router_](const QString& id) -> QWidget* {
                     // The route is changed through the router, so opening the Bot page from this
                     // panel takes the same path as a click on the bar.
                     if (id == terminal::panel_ids::bot) {
                         return new strategy::BotPanel(
                             bots(),
                             {.account = &host.feed().account,
                              .onSymbol =
                                  [&host](const QString& symbol) { host.selectSymbol(symbol); },
                              .onOpen = [&router] { router.go(QStringLiteral("/bot")); }});
                     }
                     // The bot and chat panels are made here; for any other id the floor page gets
                     // null back.
                     if (id != terminal::panel_ids::chat) {
                         return nullptr;
                     }
                     return new chat::ChatPanel(
                         {.chat = host.chat(),
                          .onSymbol = [&host](const QString& symbol) { host.selectSymbol(symbol); },
                          .touch = false});
                 }}},
                parent);
        }
        case 1:
            return new screens::HeatmapScreen(parent);
        case 2:
            return new screens::RivalsScreen(parent);
        case 3:
            return new screens::LeaderboardScreen(true, parent);
        case 4:
            return new screens::JournalScreen(screens::JournalSource{}, parent);
        case 5:
            return new screens::SettingsScreen(true, parent);
        default:
            return options_.strategy
                       ? new strategy::BotRoutePage(*identity_, *options_.strategy, parent)
                       : new strategy::BotRoutePage(*identity_, parent);
    }
}

// With a controller in the options, the bot panel and the Bot page both use that one; without it
// the panel takes the process-wide instance.
strategy::StrategyController& AppShell::bots() const {
    return options_.strategy ? *options_.strategy : strategy::StrategyController::instance();
}

QWidget* AppShell::page(int branch) const {
    // The range is tested before the cast, which would turn -1 into a huge index. Null thus means
    // either no such branch or a page not made yet.
    if (branch < 0 || branch >= static_cast<int>(pages_.size())) {
        return nullptr;
    }
    return pages_[static_cast<std::size_t>(branch)];
}

QWidget* AppShell::shownLayout() const {
    return layouts_->currentWidget();
}

void AppShell::go(int branch) {
    router_.goBranch(branch);
}

void AppShell::onRoute() {
    const auto branch = router_.currentBranch();
    if (!branch) {
        // Leaving the shell: its owner replaces it.
        return;
    }
    bar_->setCurrentIndex(*branch);
    // Done before the slot is read and the new page shown, so that a Bot page being left is hidden
    // before another takes its place.
    disposeBotPageUnless(*branch);
    // A reference, so that storing the new page below fills the slot in pages_ itself.
    auto& slot = pages_[static_cast<std::size_t>(*branch)];
    if (!slot) {
        // The factory in the options is asked first; null from it, or no factory at all, means the
        // default page.
        QWidget* made = options_.pages ? options_.pages(*branch, branches_) : nullptr;
        if (made == nullptr) {
            made = defaultPage(*branch, branches_);
        }
        // A page that has named itself keeps its name; the others are named after their branch,
        // for example "branch-page-3".
        made->setObjectName(made->objectName().isEmpty()
                                ? QStringLiteral("branch-page-") + QString::number(*branch)
                                : made->objectName());
        branches_->addWidget(made);
        slot = made;
    }
    branches_->setCurrentWidget(slot);
    const std::optional<QString> symbol = router_.symbol();
    // A route without a symbol keeps the last one: after a route with ABC, a visit to a branch
    // that names none leaves symbol_ at ABC, and the host is not told anything.
    if (symbol && symbol != symbol_) {
        symbol_ = symbol;
        host_->setSymbol(symbol);
    }
}

void AppShell::disposeBotPageUnless(int branch) {
    // The Bot page lives while it is shown, unlike the other branches' pages: leaving it ends its
    // status poll and today's report, and coming back makes a new one with the history closed.
    auto& bot = pages_[static_cast<std::size_t>(kBotBranch)];
    if (branch == kBotBranch || !bot) {
        return;
    }
    QWidget* leaving = bot;
    // The slot is emptied at once, though the widget lives until the event loop deletes it. If the
    // route comes back before that, a new page is made instead of the leaving one being shown
    // again.
    bot = nullptr;
    leaving->hide();
    leaving->deleteLater();  // the route may change from inside the page itself
}

void AppShell::pickLayout() {
    // The phone shell lives only while the window is compact: it reads the route when it is made
    // and registers with the floor host. The desktop layout stays built while hidden, so its dock
    // arrangement survives a narrowing.
    if (isCompact(this)) {
        // Resizing calls this again and again, so a phone shell that exists is shown and not made
        // a second time.
        if (!phone_) {
            phone_ = new phone::PhoneShell(router_, router_.symbol(),
                                           {.pages = {},
                                            .identity = identity_,
                                            .strategy = options_.strategy,
                                            .animations = options_.animations},
                                           layouts_);
            layouts_->addWidget(phone_);
        }
        layouts_->setCurrentWidget(phone_);
        // The stack's minimum size depends on the page it shows, so the layout around it has to be
        // told to ask again after a switch.
        layouts_->updateGeometry();
        return;
    }
    // The desktop becomes the current page before the phone shell is deleted, so the stack does
    // not have to choose a successor itself.
    layouts_->setCurrentWidget(desktop_);
    layouts_->updateGeometry();
    if (phone_) {
        // Deleted at once, not merely hidden; the next narrowing makes a new phone shell from the
        // route of that moment.
        delete phone_.data();
    }
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pickLayout();
}

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's width decides, whatever this shell's own size.
    if (watchedWindow_ != window()) {
        // The shell may have been moved to another window since it was last shown. The old
        // window's filter is removed so that its resizing no longer counts.
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    // The width may have changed while the shell was hidden, or the constructor may have run
    // before the shell had its final window.
    pickLayout();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    // The window already has its new width when the resize event is sent, so pickLayout() reads
    // the right value. The event is only watched: the base filter returns false, and it still
    // reaches the window.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        pickLayout();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pm::app::shell
