/*
 * Builds the phone's home page, a scrolling column with a header, the account value, four shortcut
 * buttons and one switchable list of watched contracts, open positions or working orders. The
 * column is built once, on the first refresh. Later refreshes, feed and account events, theme
 * changes and a choice in the switcher lead to refreshList, which sets the badges and runs the
 * fill method of the chosen list. That method either shows a note or finds or makes its rows by
 * key in rows_ and hands the keys to showRows, which drops other rows and puts the kept ones in
 * order. A row whose key stays is reused, so it keeps its focus between passes.
 */
#include "app/phone/home_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/leg_moves.h"
#include "app/phone/market_row.h"
#include "app/phone/order_sheets.h"
#include "app/phone/order_texts.h"
#include "app/phone/phone_header.h"
#include "app/phone/phone_input.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/price_grid.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace home_tab {

constexpr int kCircle = 52;
constexpr int kActionIcon = 24;
constexpr int kRowIcon = 28;
constexpr int kPnlWidth = 150;
constexpr int kButtonSize = 48;

// The soft text colour is optional in a theme; without one the plain text colour stands in.
QColor soft(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor strong(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textStrong.value_or(theme.chart->text));
}

// QLabel draws its text in the WindowText role. The label's own palette is copied and put back
// with that one role changed, so its other colours stay.
void paintLabel(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

// Sizes are pixels, as everywhere else on the phone.
QFont fontOf(const QFont& base, double pixels, QFont::Weight weight, bool figures = false) {
    // Qt refuses a pixel size of 0 or less, so the rounded size is held at 1 or more: 9.96 gives
    // 10, and 0.3 gives 1.
    QFont font = base;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    if (figures) {
        font.setFamily(terminal::kNumberFontFamily);
    }
    return font;
}

// One shortcut: the id ties together the button's object name, its label and what a click opens.
struct ActionLook {
    const char* id;
    int icon;
};
// In the order shown in the row. The count of four is also built into quickActionFontSize, which
// divides the row by 4, and into the width array of fitLabels, so another entry means changing
// those too.
constexpr std::array<ActionLook, 4> kActions{{
    {"heatmap", 57599},
    {"portfolio", 57860},
    {"journal", 58774},
    {"ranks", 58227},
}};

// Ids are matched one by one and whatever is left gets the ranks label; runAction falls through
// the same way, so a new id needs a branch in both.
QString actionLabel(const QString& id) {
    const auto& texts = i18n::t().phone.home;
    if (id == QLatin1String("heatmap")) {
        return texts.heatmap();
    }
    if (id == QLatin1String("portfolio")) {
        return texts.portfolio();
    }
    if (id == QLatin1String("journal")) {
        return texts.journal();
    }
    return texts.ranks();
}

// The navigator is looked up from the widget at the moment of the click, not stored. Where none is
// found the click does nothing.
void runAction(const QWidget* from, const QString& id) {
    PhoneNav* nav = PhoneNav::find(from);
    if (nav == nullptr) {
        return;
    }
    if (id == QLatin1String("heatmap")) {
        nav->showMarkets(MarketsView::heatmap);
    } else if (id == QLatin1String("portfolio")) {
        nav->showPortfolio(PortfolioView::positions);
    } else if (id == QLatin1String("journal")) {
        nav->showPortfolio(PortfolioView::journal);
    } else {
        nav->showMore(MoreSection::ranks);
    }
}

char16_t listIcon(HomeList list) {
    switch (list) {
        case HomeList::watchlist:
            return 57530;
        case HomeList::positions:
            return 58665;
        case HomeList::orders:
            return 57478;
    }
    // Reached only by a value outside the three enumerators; it then gets the watchlist's icon, as
    // listLabel and homeListName also fall back to the watchlist.
    return 57530;
}

QString listLabel(HomeList list) {
    const auto& texts = i18n::t().phone.lists;
    switch (list) {
        case HomeList::watchlist:
            return texts.watchlist();
        case HomeList::positions:
            return texts.positions();
        case HomeList::orders:
            return texts.orders();
    }
    return texts.watchlist();
}

// An icon-only touch button of the order rows, at least 48 x 48.
class RowIconButton : public QAbstractButton {
  public:
    // The button has no text of its own, so the tip doubles as the accessible name, which is what
    // a screen reader can announce.
    RowIconButton(int glyph, const QString& name, const QString& tip, QWidget* parent)
        : QAbstractButton(parent), glyph_(glyph) {
        setObjectName(name);
        setToolTip(tip);
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(kButtonSize, kButtonSize);
        clickOnEnter(*this);
    }
    QSize sizeHint() const override { return {kButtonSize, kButtonSize}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(platform::iconFont(QStringLiteral("Lucide"), 20));
        painter.setPen(soft(theme));
        painter.drawText(rect(), Qt::AlignCenter, QString(QChar(glyph_)));
        if (hasFocus()) {
            painter.setPen(QPen(terminal::argb(theme.chrome.accent), 1));
            // Inset by 1.5 so that the one pixel pen runs along pixel centres: on a 48 pixel
            // button the frame goes from 1.5 to 46.5, one pixel clear of the edge.
            painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

  private:
    int glyph_;
};

}  // namespace home_tab

// Fixed, untranslated names: relabelSwitcher appends them to a prefix for the entry keys, as in
// "home-list-orders", so they must not follow the language.
QString homeListName(HomeList list) {
    switch (list) {
        case HomeList::watchlist:
            return QStringLiteral("watchlist");
        case HomeList::positions:
            return QStringLiteral("positions");
        case HomeList::orders:
            return QStringLiteral("orders");
    }
    return QStringLiteral("watchlist");
}

// No account state gives no counts at all, which differs from zero: refreshList then passes the
// switcher an empty set instead of badges of 0. Positions with a quantity of 0 are not counted.
std::optional<HomeListCounts> homeListCounts(const broker::AccountState* state) {
    if (state == nullptr) {
        return std::nullopt;
    }
    const auto open = std::count_if(state->positions.begin(), state->positions.end(),
                                    [](const broker::Position& p) { return p.qty != 0.0; });
    return HomeListCounts{.positions = static_cast<int>(open),
                          .orders = static_cast<int>(state->orders.size())};
}

// Uses the same test as homeListCounts, so the badge and the list agree on what counts as open.
// The result holds copies in the order of the state.
std::vector<broker::Position> homePositions(const broker::AccountState& state) {
    std::vector<broker::Position> open;
    std::copy_if(state.positions.begin(), state.positions.end(), std::back_inserter(open),
                 [](const broker::Position& p) { return p.qty != 0.0; });
    return open;
}

// Finds one size for the four labels from their widths at 12 pixels. Each has a quarter of the row
// less 4 pixels, the side space paintEvent leaves. For a row of 348 the room is 348 / 4 - 4 = 83,
// so a widest label of 100 gives 12 * 83 / 100 = 9.96. Labels that fit stay at 12, and so does an
// empty list; a row too narrow for any room gives 0, which labelFont raises to 1.
double quickActionFontSize(std::span<const double> widthsAt12, double rowWidth) {
    const double widest =
        widthsAt12.empty() ? 0.0 : *std::max_element(widthsAt12.begin(), widthsAt12.end());
    const double room = rowWidth / 4 - 4;
    if (widest > room && widest > 0) {
        return 12.0 * std::max(0.0, room) / widest;
    }
    return 12.0;
}

// --- QuickActionButton ---

QuickActionButton::QuickActionButton(QString id, int icon, QWidget* parent)
    : QAbstractButton(parent), id_(std::move(id)), icon_(icon) {
    setObjectName(QStringLiteral("home-") + id_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The horizontal hint is ignored so that the equal stretch factors in QuickActions alone
    // decide the width, however long a label is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    clickOnEnter(*this);
}

QFont QuickActionButton::labelFont(double size) const {
    return home_tab::fontOf(font(), std::max(1.0, size), QFont::DemiBold);
}

// Repaints without a new layout, since sizeHint measures the label at 12 whatever size is set. The
// row's height therefore stays put while labels shrink.
void QuickActionButton::setLabelSize(double size) {
    if (labelSize_ != size) {
        labelSize_ = size;
        update();
    }
}

QSize QuickActionButton::sizeHint() const {
    const QFontMetrics metrics(labelFont(12));
    // From top to bottom: 6 of padding, the circle, a gap of 6, the label line at full size and 6
    // of padding. paintEvent repeats these numbers, so both must change together.
    return {home_tab::kCircle + 4, 6 + home_tab::kCircle + 6 + metrics.height() + 6};
}

QSize QuickActionButton::minimumSizeHint() const {
    // A minimum width of 0 lets the four buttons shrink on a narrow screen; the height is not
    // given up.
    return {0, sizeHint().height()};
}

void QuickActionButton::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved by half a pixel and made one pixel smaller so that the one pixel outline stays inside
    // the 52 pixel circle. On a button 86 wide the left edge is (86 - 52) / 2 + 0.5 = 17.5.
    const QRectF circle((width() - home_tab::kCircle) / 2.0 + 0.5, 6.5, home_tab::kCircle - 1.0,
                        home_tab::kCircle - 1.0);
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    painter.setBrush(terminal::argb(theme.chrome.raised));
    painter.drawEllipse(circle);
    painter.setPen(home_tab::strong(theme));
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), home_tab::kActionIcon));
    painter.drawText(circle, Qt::AlignCenter, QString(QChar(icon_)));
    painter.setFont(labelFont(labelSize_));
    const QRect labelBox(2, 6 + home_tab::kCircle + 6, width() - 4,
                         height() - (6 + home_tab::kCircle + 6));
    painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(terminal::argb(theme.chrome.accent), 1));
        painter.setBrush(Qt::NoBrush);
        const double radius = theme.radii().lg;
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
    }
}

// --- QuickActions ---

QuickActions::QuickActions(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("home-actions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 8, 6, 8);
    row->setSpacing(0);
    for (std::size_t i = 0; i < home_tab::kActions.size(); ++i) {
        const QString id = QString::fromLatin1(home_tab::kActions[i].id);
        auto* button = new QuickActionButton(id, home_tab::kActions[i].icon, this);
        connect(button, &QAbstractButton::clicked, this,
                [this, id] { home_tab::runAction(this, id); });
        buttons_[i] = button;
        row->addWidget(button, 1);
    }
    // Must come after the loop: it walks buttons_ and reads the margins of the layout. The width
    // is not final yet, so resizeEvent fits the labels again.
    retranslate();
}

QuickActionButton* QuickActions::button(const QString& id) const {
    for (QuickActionButton* each : buttons_) {
        if (each->id() == id) {
            return each;
        }
    }
    return nullptr;
}

// New texts have new widths, so the shared label size is worked out again at the end.
void QuickActions::retranslate() {
    for (QuickActionButton* each : buttons_) {
        const QString label = home_tab::actionLabel(each->id());
        each->setText(label);
        each->setAccessibleName(label);
    }
    fitLabels();
}

// Measures at 12, the size quickActionFontSize expects, and not at the current size; otherwise a
// label once shrunk would never grow back. The four buttons get the same size, set by the widest
// label.
void QuickActions::fitLabels() {
    std::array<double, 4> widths{};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        widths[i] =
            QFontMetricsF(buttons_[i]->labelFont(12)).horizontalAdvance(buttons_[i]->text());
    }
    // The buttons share the row inside its padding.
    const double size =
        quickActionFontSize(widths, contentsRect().width() - layout()->contentsMargins().left() -
                                        layout()->contentsMargins().right());
    for (QuickActionButton* each : buttons_) {
        each->setLabelSize(size);
    }
}

void QuickActions::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLabels();
}

void QuickActions::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A font change matters as much as a new language, because the label widths are measured in
    // the inherited font.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) {
        retranslate();
    }
}

// --- CompactRow ---

CompactRow::CompactRow(const QString& key, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(key);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    clickOnEnter(*this);
    auto* row = new QHBoxLayout(this);
    // There is no right margin: the trailing widget brings its own, as the profit label of a
    // position does with 12 pixels.
    row->setContentsMargins(12, 6, 0, 6);
    row->setSpacing(0);
    icon_ = new QWidget(this);
    icon_->setFixedSize(home_tab::kRowIcon, home_tab::kRowIcon);
    row->addWidget(icon_);
    row->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    // The width hint is ignored, so a long title is cut by the row and does not push the trailing
    // widget out or widen the page.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets a press on the text reach the row, which is the button. The subtitle, the icon and the
    // profit label are treated the same way.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_ = new QLabel(this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    alignTexts();
    row->addLayout(texts, 1);
    row->addSpacing(8);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) {
            onTap_();
        }
    });
}

// AlignAbsolute stops Qt from mirroring the side, so the side is picked here from the row's own
// direction and must be picked again when that changes. A Latin symbol thus still sits on the
// right in a right-to-left layout.
void CompactRow::alignTexts() {
    const Qt::Alignment side =
        Qt::AlignVCenter | Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    title_->setAlignment(side);
    subtitle_->setAlignment(side);
}

void CompactRow::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        alignTexts();
    }
}

// Called on each pass for a kept row too, so it sets fonts, colours and texts again and thereby
// follows a theme change. The icon is the exception and is made anew only for another symbol. An
// empty onTap makes the row passive, with a plain cursor, no focus and no press highlight.
void CompactRow::set(const QString& symbol, const QString& title, const QString& subtitle,
                     const QColor& subtitleColour, std::function<void()> onTap) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        auto* layout = static_cast<QHBoxLayout*>(this->layout());
        auto* icon = new terminal::SymbolIcon(symbol, home_tab::kRowIcon, this);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // replaceWidget hands back the old layout item, which the caller must delete, and leaves
        // the replaced widget alive; hence the two deletes.
        delete layout->replaceWidget(icon_, icon);
        delete icon_;
        icon_ = icon;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    title_->setFont(home_tab::fontOf(font(), 15, QFont::Bold));
    home_tab::paintLabel(*title_, terminal::argb(theme.chrome.text));
    subtitle_->setFont(home_tab::fontOf(font(), 12, QFont::DemiBold, true));
    home_tab::paintLabel(*subtitle_, subtitleColour);
    title_->setText(title);
    subtitle_->setText(subtitle);
    setAccessibleName(title + QStringLiteral(", ") + subtitle);
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
}

// Takes ownership and deletes the previous trailing widget at once, so pass a different widget or
// null, never the one already there.
void CompactRow::setTrailing(QWidget* trailing) {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    delete trailing_;
    trailing_ = trailing;
    if (trailing_ != nullptr) {
        trailing_->setParent(this);
        layout->addWidget(trailing_);
    }
}

void CompactRow::paintEvent(QPaintEvent*) {
    // The texts and the icon are child widgets that draw themselves. Only the press fill and the
    // focus frame are painted here, and neither for a row without an action.
    if (!(isDown() || hasFocus()) || !onTap_) {
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    if (isDown()) {
        painter.fillRect(rect(), terminal::argb(theme.chrome.highlight));
    }
    if (hasFocus()) {
        painter.setPen(QPen(terminal::argb(theme.chrome.accent), 1));
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

// --- HomeTab ---

HomeTab::HomeTab(Options options, QWidget* parent)
    : PhoneTabPage(parent), options_(std::move(options)) {
    auto* outer = new QVBoxLayout(this);
    // The page scrolls above the search button, never under it.
    outer->setContentsMargins(0, 0, 0, bottomInset());
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("home-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    connect(this, &PhoneTabPage::bottomInsetChanged, this,
            [outer](int inset) { outer->setContentsMargins(0, 0, 0, inset); });
    // This can run before the first refresh has built the page; refreshList then returns at its
    // first check. Afterwards the list has to be refilled, because row colours are set from the
    // theme in the fill methods.
    terminal::WindowContext::keepFollowing(*this, [this] {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QPalette palette = scroll_->palette();
        palette.setColor(QPalette::Window, terminal::argb(theme.panel()));
        scroll_->setPalette(palette);
        scroll_->viewport()->setPalette(palette);
        scroll_->viewport()->setAutoFillBackground(true);
        refreshList();
    });
}

HomeTab::~HomeTab() = default;

// Runs once, from the first refresh. The body starts without a parent and passes to the scroll
// area in setWidget, which then owns it and the widgets made inside it.
void HomeTab::build(const PhoneFloor& floor) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("home-body"));
    body->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 8);
    column_->setSpacing(0);
    auth::Identity& identity =
        options_.identity != nullptr ? *options_.identity : auth::Identity::instance();
    header_ = new HomeHeader(floor.desk, identity, body);
    column_->addWidget(header_);
    value_ = new HomeValue(floor.tradeDesk, floor.feed, options_.value, body);
    column_->addWidget(value_);
    actions_ = new QuickActions(body);
    column_->addWidget(actions_);
    column_->addSpacing(8);
    // Starts without entries; relabelSwitcher fills them right after, and again on each
    // refreshList, so the labels come from a single place.
    switcher_ = std::make_unique<TypedUnderlineTabs<HomeList>>(
        std::vector<TypedUnderlineTabs<HomeList>::Entry>{}, false,
        [this](HomeList list) { choose(list); }, body);
    switcher_->widget()->setObjectName(QStringLiteral("home-lists"));
    relabelSwitcher();
    column_->addWidget(switcher_->widget());
    rowsColumn_ = new QVBoxLayout;
    rowsColumn_->setSpacing(0);
    column_->addLayout(rowsColumn_);
    // The stretch after the rows keeps a short list at the top of the page.
    column_->addStretch(1);
    scroll_->setWidget(body);
    value_->follow(*this);
}

void HomeTab::refresh(const PhoneFloor& floor, const PhoneRequests&) {
    // value_ doubles as the sign that the page has been built.
    if (value_ == nullptr) {
        build(floor);
    }
    value_->setFloor(floor.tradeDesk, floor.feed);
    // Compared by address: a pass with the same desk and feed adds no second listeners, while a
    // change of either makes both anew. On the first pass nothing is stored yet, so this branch is
    // taken.
    if (desk_ != &floor.tradeDesk || feed_ != &floor.feed) {
        desk_ = &floor.tradeDesk;
        feed_ = &floor.feed;
        // Orders change with the account state only; quotes would remake their buttons.
        feedListening_ = floor.feed.addListener([this] {
            if (list_ != HomeList::orders) {
                refreshList();
            }
        });
        accountListening_ = floor.feed.account.addListener([this] { refreshList(); });
    }
    refreshList();
}

void HomeTab::relabelSwitcher() {
    std::vector<TypedUnderlineTabs<HomeList>::Entry> entries;
    for (HomeList list : kHomeLists) {
        entries.push_back({.value = list,
                           .label = home_tab::listLabel(list),
                           .icon = home_tab::listIcon(list),
                           .key = QStringLiteral("home-list-") + homeListName(list)});
    }
    switcher_->relabel(entries);
}

void HomeTab::choose(HomeList list) {
    list_ = list;
    refreshList();
}

std::optional<int> HomeTab::badge(HomeList list) const {
    // Before the page is built there is no switcher and so no badge.
    return switcher_ ? switcher_->widget()->badge(switcher_->indexOf(list)) : std::nullopt;
}

CompactRow* HomeTab::row(const QString& key) const {
    // Null both for an unknown key and for a row of another kind: a watchlist key yields null here
    // and its row from marketRow.
    return qobject_cast<CompactRow*>(rows_.value(key));
}

MarketRow* HomeTab::marketRow(const QString& key) const {
    return qobject_cast<MarketRow*>(rows_.value(key));
}

QStringList HomeTab::rowKeys() const {
    QStringList keys;
    for (const QString& key : order_) {
        keys.append(key);
    }
    return keys;
}

QString HomeTab::note() const {
    // Tests isHidden, not isVisible, so the note is also reported while the whole tab is off
    // screen.
    return note_ != nullptr && !note_->isHidden() ? note_->text() : QString();
}

// Does nothing until there are a switcher, a feed and a desk. The account state is held by a
// shared pointer for the whole call, so it stays alive while the fill methods read it. Positions
// and orders need that state and show a loading note without it; the watchlist does not.
void HomeTab::refreshList() {
    if (switcher_ == nullptr || feed_ == nullptr || !desk_) {
        return;
    }
    const std::shared_ptr<const broker::AccountState> state = feed_->account.value();
    // The labels follow the language: each refresh sets them, the strip skips equal ones.
    relabelSwitcher();
    switcher_->select(list_);
    std::vector<std::pair<HomeList, int>> counts;
    if (const std::optional<HomeListCounts> known = homeListCounts(state.get())) {
        counts = {{HomeList::positions, known->positions}, {HomeList::orders, known->orders}};
    }
    switcher_->setCounts(counts);
    const auto& t = i18n::t();
    switch (list_) {
        case HomeList::watchlist:
            fillWatched();
            break;
        case HomeList::positions:
            if (!state) {
                showNote(t.phone.loadingPositions());
            } else {
                fillPositions(*state);
            }
            break;
        case HomeList::orders:
            if (!state) {
                showNote(t.phone.loadingOrders());
            } else {
                fillOrders(*state);
            }
            break;
    }
}

void HomeTab::showNote(const QString& text) {
    // Clears the rows first. With no keys showRows leaves the note alone, so a note with the same
    // text is kept and does not flicker.
    showRows({});
    if (note_ == nullptr || note_->text() != text) {
        delete note_;
        note_ = new PortfolioNote(text, scroll_->widget());
        note_->setObjectName(QStringLiteral("home-note"));
        rowsColumn_->addWidget(note_);
    }
    note_->show();
}

// Finds or makes the row, but does not place it: a new row enters the column when its key is
// passed to showRows. A widget of another kind under the key is deleted first, and where there is
// none, take gives null and the delete does nothing.
CompactRow* HomeTab::rowFor(const QString& key) {
    CompactRow* row = this->row(key);
    if (row == nullptr) {
        delete rows_.take(key);
        row = new CompactRow(key, scroll_->widget());
        rows_.insert(key, row);
    }
    return row;
}

// Every key given must already be in rows_, since the last loop uses the row without a check. Rows
// with other keys are hidden at once and leave the map, so a later pass cannot find one that is
// waiting for deletion.
void HomeTab::showRows(std::vector<QString> keys) {
    if (!keys.empty() && note_ != nullptr) {
        note_->hide();
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) {
            // Later: the row may be the one whose own tap (its watch toggle) changed the list.
            it.value()->hide();
            it.value()->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // In the list's order: taken out and put back.
    for (const QString& key : keys) {
        // Appending alone would not reorder rows already in the column. With A, B shown and B, C,
        // A wanted, A and B are taken out first (C is not in yet, which does no harm), then the
        // three are added in turn.
        rowsColumn_->removeWidget(rows_.value(key));
    }
    for (const QString& key : keys) {
        rowsColumn_->addWidget(rows_.value(key));
        rows_.value(key)->show();
    }
    order_ = std::move(keys);
}

void HomeTab::fillWatched() {
    const auto& t = i18n::t();
    // No contracts is read as still loading, so it is tested before the watchlist; otherwise the
    // user would briefly be told that the watchlist is empty.
    if (feed_->contracts().empty()) {
        showNote(t.phone.loadingMarkets());
        return;
    }
    const auto watched = feed_->watchlist().symbols().over(feed_->contracts());
    if (watched.empty()) {
        showNote(t.phone.home.watchlistEmpty());
        return;
    }
    // The Markets tab's contract rows in watchlist mode: each listens to the feed itself.
    std::vector<QString> keys;
    for (const market::SymbolInfo& info : watched) {
        const QString key = QStringLiteral("watch:") + info.symbol;
        const MarketRow* shown = marketRow(key);
        // A row is kept while the name, decimals and tick size it was made with still hold. Quotes
        // do not remake it, so refilling on each feed event leaves the rows in place.
        const bool same = shown != nullptr && shown->contract().name == info.name &&
                          shown->contract().decimals == info.decimals &&
                          shown->contract().tickSize == info.tickSize;
        if (!same) {
            delete rows_.take(key);
            rows_.insert(key, new MarketRow(*feed_, info, true, {}, scroll_->widget()));
        }
        keys.push_back(key);
    }
    showRows(std::move(keys));
}

void HomeTab::fillPositions(const broker::AccountState& state) {
    const std::vector<broker::Position> open = homePositions(state);
    if (open.empty()) {
        showNote(i18n::t().phone.noPositions());
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const i18n::Fmt& fmt = i18n::Fmt::current();
    std::vector<QString> keys;
    for (const broker::Position& position : open) {
        // The prefix keeps the lists apart in the shared map: the same symbol can be watched and
        // held without one row being taken for the other.
        const QString key = QStringLiteral("position:") + position.symbol;
        CompactRow* row = rowFor(key);
        // The sign of the quantity gives the side and the colour, and the size is shown without
        // it: -3 is a short position of 3.
        const bool isLong = position.qty > 0;
        const QString size = fmt.number(std::abs(position.qty), 0);
        const QString symbol = position.symbol;
        row->set(symbol, symbol, phonePositionSide(i18n::t(), isLong, size),
                 terminal::argb(isLong ? theme.chart->up : theme.chart->down), [this, symbol] {
                     if (PhoneNav* nav = PhoneNav::find(this)) {
                         nav->openChart(symbol);
                     }
                 });
        // Null for a row just made, so the label is created once and then updated in place on
        // later passes.
        auto* trailing = qobject_cast<QLabel*>(row->trailing());
        if (trailing == nullptr) {
            trailing = new QLabel;
            trailing->setObjectName(QStringLiteral("home-position-pnl"));
            trailing->setTextFormat(Qt::PlainText);
            trailing->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
            trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
            // 150 for the figure and 12 for the right margin set on the next line.
            trailing->setMaximumWidth(home_tab::kPnlWidth + 12);
            trailing->setContentsMargins(0, 0, 12, 0);
            row->setTrailing(trailing);
        }
        const std::optional<double> pnl = desk_->unrealizedPnl(position);
        // Without a known profit a dash is shown, in the tone that a profit of 0 would have.
        const QString text =
            pnl ? fmt.zld(*pnl, {.decimals = 2, .signed_ = true}) : QStringLiteral("—");
        // Shrunk to fit 150 pixels, never wider.
        QFont pnlFont = home_tab::fontOf(font(), 15, QFont::DemiBold, true);
        const double wide = QFontMetricsF(pnlFont).horizontalAdvance(text);
        if (wide > home_tab::kPnlWidth) {
            // Scaled by the overflow and rounded down so that rounding cannot widen it again: a
            // text 200 wide at 15 pixels gives 15 * 150 / 200 = 11.25, so 11.
            pnlFont.setPixelSize(
                std::max(1, static_cast<int>(std::floor(15.0 * home_tab::kPnlWidth / wide))));
        }
        trailing->setFont(pnlFont);
        home_tab::paintLabel(*trailing, terminal::argb(portfolioTone(theme, pnl.value_or(0.0))));
        trailing->setText(text);
        keys.push_back(key);
    }
    showRows(std::move(keys));
}

void HomeTab::fillOrders(const broker::AccountState& state) {
    const std::vector<broker::WorkingOrder> orders = phoneOrders(state);
    if (orders.empty()) {
        showNote(i18n::t().phone.noOrders());
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& t = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    std::vector<QString> keys;
    for (const broker::WorkingOrder& order : orders) {
        const QString key = QStringLiteral("order:") + order.id;
        CompactRow* row = rowFor(key);
        // Set when the order is a leg. A leg is titled by its kind and symbol and always shows its
        // price, without an order type; other orders are titled by symbol and show their type.
        const std::optional<chart::BracketKind> leg = legKindOf(order);
        const QString title =
            leg ? t.phone.orders.legTitle({.leg = legLabel(*leg), .symbol = order.symbol})
                : order.symbol;
        std::optional<QString> price;
        // A plain market order has no price to show, so the detail is built without one.
        if (leg || order.type != broker::OrderType::market) {
            price = PriceGrid::of(*feed_, *desk_, order.symbol).format(order.price);
        }
        const std::optional<QString> type =
            leg ? std::nullopt : std::optional<QString>(orderTypeLabel(order.type));
        const QString detail =
            phoneOrderDetail(t, price, fmt.number(order.qty, 0), orderSideLabel(order.side), type);
        row->set(order.symbol, title, detail,
                 terminal::argb(order.side == broker::OrderSide::buy ? theme.chart->up
                                                                     : theme.chart->down),
                 {});
        keys.push_back(key);
        // The buttons act on the order as shown: made again only when it changed.
        if (row->trailing() != nullptr && shownOrders_.value(key) == order) {
            continue;
        }
        shownOrders_.insert(key, order);
        auto* buttons = new QWidget;
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        // The buttons can outlive the desk, so they hold a guarded pointer and test it on click.
        // The order is captured by value, because the vector it comes from ends with this call.
        const QPointer<terminal::SymbolDesk> desk = desk_;
        terminal::AccountFeed* feed = feed_;
        // Without a price there is nothing to move, so a market order gets the cancel button
        // alone.
        if (order.type != broker::OrderType::market) {
            const QString tip =
                leg ? t.phone.orders.moveLeg({.leg = legLabel(*leg)}) : t.phone.orders.moveOrder();
            auto* move =
                new home_tab::RowIconButton(58237, QStringLiteral("home-order-move"), tip, buttons);
            connect(move, &QAbstractButton::clicked, this, [this, desk, feed, order] {
                if (desk) {
                    core::detach(showMoveOrderSheet(this, *desk, order, *feed),
                                 QStringLiteral("home: the move sheet failed: "));
                }
            });
            line->addWidget(move);
        }
        const QString cancelTip =
            leg ? t.phone.orders.removeLeg({.leg = legLabel(*leg)}) : t.phone.orders.cancelOrder();
        auto* cancel = new home_tab::RowIconButton(57778, QStringLiteral("home-order-cancel"),
                                                   cancelTip, buttons);
        connect(cancel, &QAbstractButton::clicked, this, [desk, order] {
            if (desk) {
                // Not awaited: the feed reports a refusal and the account stream the new state.
                core::detach(removeWorkingOrder(*desk, order),
                             QStringLiteral("home: the cancel failed: "));
            }
        });
        line->addWidget(cancel);
        row->setTrailing(buttons);
    }
    showRows(std::move(keys));
}

}  // namespace pm::app::phone
