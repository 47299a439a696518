#include "app/phone/markets_tab.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/auth/identity.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/listing/ui/list_repo_sheet.h"
#include "app/phone/card_rows.h"
#include "app/phone/market_row.h"
#include "app/phone/markets_list.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_sheet.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/underline_tabs.h"
#include "app/screens/community_screens.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/listing_credit.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/listing_credit_view.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace markets_tab {

// A list page: its list, or a note in its place while there is nothing to list.
class PageBody : public QWidget {
  public:
    PageBody(MarketRowDelegate& delegate, terminal::AccountFeed& feed)
        : list_(new MarketsList(delegate, feed, this)) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(0);
        column_->addWidget(list_, 1);
    }
    MarketsList* list() const { return list_; }
    PortfolioNote* note() const { return note_; }

    // Shows the entries, or the note when one is given.
    void show(std::vector<MarketsEntry> entries, std::optional<QString> noteText) {
        list_->setEntries(std::move(entries));
        if (noteText && (note_ == nullptr || note_->text() != *noteText)) {
            delete note_;
            note_ = new PortfolioNote(*noteText, this);
            column_->insertWidget(0, note_);
        } else if (!noteText && note_ != nullptr) {
            delete note_;
            note_ = nullptr;
        }
        list_->setVisible(!noteText);
        if (note_ != nullptr) {
            column_->setStretchFactor(note_, 1);
        }
    }

  private:
    MarketsList* list_;
    QPointer<PortfolioNote> note_;
    QVBoxLayout* column_ = nullptr;
};

// One item of the row menu: icon and 13-px label, at least 52 high, in its colour when given.
QPushButton* menuItem(const QString& key, char16_t icon, const QString& label,
                      std::optional<std::uint32_t> colour, const terminal::TerminalTheme& theme,
                      QWidget* parent) {
    auto* item = new QPushButton(label, parent);
    item->setObjectName(key);
    item->setFlat(true);
    item->setMinimumHeight(52);
    // The glyph is drawn in the icon font: the label's font has none.
    item->setIcon(
        terminal::lucideIcon(icon, 20, terminal::argb(colour.value_or(cardSoft(theme))), parent));
    item->setIconSize(QSize(20, 20));
    const QString text = terminal::argb(colour.value_or(cardStrong(theme))).name(QColor::HexArgb);
    item->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0 16px; font-size: 13px; color: "
                       "%1; border: none; }")
            .arg(text));
    return item;
}

QString categoryLabel(const terminal::ContractCatalog& catalog, const QString& code) {
    return marketsPageLabel(MarketsPage::ofCategory(code),
                            [&catalog](const QString& c) { return catalog.categoryName(c); });
}

}  // namespace markets_tab

MarketsTab::MarketsTab(Options options, QWidget* parent)
    : PhoneTabPage(parent), options_(std::move(options)) {
    column_ = new QVBoxLayout(this);
    // The pages end above the search button, never under it.
    column_->setContentsMargins(0, 0, 0, bottomInset());
    column_->setSpacing(0);
    connect(this, &PhoneTabPage::bottomInsetChanged, this,
            [this](int inset) { column_->setContentsMargins(0, 0, 0, inset); });
}

MarketsTab::~MarketsTab() {
    // The lists go before the delegate that paints them.
    for (const QPointer<QWidget>& each : bodies_) {
        delete each.data();
    }
}

QWidget* MarketsTab::body(const MarketsPage& page) const {
    return bodies_.value(page.key());
}

MarketsList* MarketsTab::list(const MarketsPage& page) const {
    auto* shown = dynamic_cast<markets_tab::PageBody*>(body(page));
    return shown != nullptr ? shown->list() : nullptr;
}

QWidget* MarketsTab::note(const MarketsPage& page) const {
    auto* shown = dynamic_cast<markets_tab::PageBody*>(body(page));
    return shown != nullptr ? shown->note() : nullptr;
}

auth::Identity& MarketsTab::identity() const {
    return options_.identity != nullptr ? *options_.identity : auth::Identity::instance();
}

bool MarketsTab::canDelist(const QString& symbol) const {
    if (feed_ == nullptr || !listing::canDelist(symbol, feed_->catalog(), true)) {
        return false;
    }
    return identity().listingAdmin();
}

void MarketsTab::refresh(const PhoneFloor& floor, const PhoneRequests& requests) {
    if (isNewRequest(requests.markets, seen_)) {
        seen_ = requests.markets->serial();
        page_ = MarketsPage::of(requests.markets->value());
        target_.reset();
    }
    if (feed_ == nullptr) {
        build(floor);
        return;
    }
    relist();
}

void MarketsTab::build(const PhoneFloor& floor) {
    feed_ = &floor.feed;
    const QPointer<MarketsTab> self(this);
    delegate_ = std::make_unique<MarketRowDelegate>(MarketRowDelegate::Options{
        .feed = *feed_,
        .onOpen =
            [self](const QString& symbol) {
                if (self) {
                    self->openChart(symbol);
                }
            },
        .onMenu =
            [self](const MarketsEntry& entry) {
                if (self) {
                    self->openRowMenu(entry.contract.symbol, entry.place);
                }
            },
        .clock = options_.clock});
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    strip_ = new UnderlineTabs({.scrollable = true, .onSelect = [this](int i) { choose(i); }}, top);
    strip_->setObjectName(QStringLiteral("markets-strip"));
    row->addWidget(strip_, 1, Qt::AlignBottom);
    menu_ = new QToolButton(top);
    menu_->setObjectName(QStringLiteral("markets-menu"));
    menu_->setFixedSize(44, 44);
    menu_->setAutoRaise(true);
    menu_->setFont(platform::iconFont(QStringLiteral("Lucide"), 20));
    menu_->setText(QString(QChar(57527)));
    menu_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menu_);
    menu->setObjectName(QStringLiteral("markets-menu-popup"));
    // Its one item is a touch target.
    menu->setStyleSheet(
        QStringLiteral("QMenu::item { min-height: %1px; padding: 0 14px; }").arg(kMenuItemHeight));
    listRepoAction_ = menu->addAction(
        terminal::lucideIcon(
            57661, 20, terminal::argb(cardStrong(terminal::WindowContext::themeOf(this))), this),
        {});
    listRepoAction_->setObjectName(QStringLiteral("markets-menu-list-repo"));
    connect(listRepoAction_, &QAction::triggered, this, [this] { listRepo(); });
    menu_->setMenu(menu);
    row->addWidget(menu_, 0, Qt::AlignBottom);
    column_->addWidget(top);
    feedListener_ = feed_->addListener([this] { onFeed(); });
    terminal::WindowContext::followLanguage(*this, [this] { retranslate(); });
    retranslate();
}

void MarketsTab::retranslate() {
    const QString menuTip = i18n::t().phone.markets.menu();
    menu_->setToolTip(menuTip);
    menu_->setAccessibleName(menuTip);
    listRepoAction_->setText(i18n::t().listing.listRepo());
    // The lists' section headers and notes are texts too: filled again.
    contents_.clear();
    relist();
}

QString MarketsTab::contentsSignature() const {
    QStringList parts;
    for (const market::SymbolInfo& info : feed_->contracts()) {
        parts.push_back(info.symbol + QLatin1Char('/') + info.category);
    }
    parts.push_back(QStringLiteral("|"));
    for (const market::SymbolInfo& info : feed_->watchlist().watched()) {
        parts.push_back(info.symbol);
    }
    return parts.join(QLatin1Char(','));
}

void MarketsTab::onFeed() {
    // After the notification: rows of the lists go with a relist, and one may be the notifier's
    // caller (its toggle).
    if (relistQueued_) {
        return;
    }
    relistQueued_ = true;
    const QPointer<MarketsTab> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->relistQueued_ = false;
            self->relist();
        }
    });
}

void MarketsTab::relist() {
    const terminal::ContractCatalog& catalog = feed_->catalog();
    std::vector<QString> catalogOrder;
    for (const api::CategoryWire& category : catalog.categories()) {
        catalogOrder.push_back(category.code);
    }
    pages_ = marketsPages(feed_->contracts(), catalogOrder, page_);
    page_ = pages_.pages[pages_.current];
    QStringList keys;
    std::vector<UnderlineTabs::Option> options;
    for (const MarketsPage& each : pages_.pages) {
        keys.push_back(each.key());
        options.push_back(
            {.label = marketsPageLabel(
                 each, [&catalog](const QString& code) { return catalog.categoryName(code); }),
             .icon = std::nullopt,
             .key = QStringLiteral("markets-tab-") + each.key()});
    }
    strip_->setOptions(std::move(options));
    strip_->setSelected(target_.value_or(pages_.current));
    const QString listed = keys.join(QLatin1Char(','));
    const QString contents = contentsSignature();
    if (listed != listed_ || pager_ == nullptr) {
        // A new pager over the kept bodies: each page keeps its state (and scroll) by its key.
        auto* pager = new SwipePager(this);
        pager->setObjectName(QStringLiteral("markets-pager"));
        QHash<QString, QPointer<QWidget>> kept;
        for (const MarketsPage& each : pages_.pages) {
            QWidget* shown = bodies_.value(each.key());
            if (shown == nullptr) {
                shown = makeBody(each);
            }
            kept.insert(each.key(), shown);
            pager->addPage(each.key(), shown);
        }
        for (auto it = bodies_.begin(); it != bodies_.end(); ++it) {
            if (!kept.contains(it.key()) && it.value()) {
                it.value()->deleteLater();
            }
        }
        bodies_ = std::move(kept);
        if (pager_ != nullptr) {
            delete column_->replaceWidget(pager_, pager);
            pager_->deleteLater();
        } else {
            column_->addWidget(pager, 1);
        }
        pager_ = pager;
        pager_->jumpTo(pages_.current, false);
        connect(pager_, &SwipePager::pageChanged, this, [this](int index) { landed(index); });
        listed_ = listed;
        contents_.clear();
    }
    if (contents != contents_) {
        contents_ = contents;
        for (const MarketsPage& each : pages_.pages) {
            if (!each.view ||
                (*each.view != MarketsView::heatmap && *each.view != MarketsView::rivals)) {
                fillList(each, bodies_.value(each.key()));
            }
        }
    }
    follow();
}

void MarketsTab::openChart(const QString& symbol) {
    if (PhoneNav* nav = PhoneNav::find(this)) {
        nav->openChart(symbol);
    }
}

QWidget* MarketsTab::makeBody(const MarketsPage& page) {
    const QPointer<MarketsTab> self(this);
    const auto open = [self](const QString& symbol) {
        if (self) {
            self->openChart(symbol);
        }
    };
    if (page.view == MarketsView::heatmap) {
        auto* heatmap =
            new screens::HeatmapScreen({.onOpenChart = open, .catalog = &feed_->catalog()});
        return heatmap;
    }
    if (page.view == MarketsView::rivals) {
        auto* rivals = new screens::RivalsScreen(
            {.feed = feed_, .onSymbol = open, .catalog = &feed_->catalog()});
        return rivals;
    }
    auto* body = new markets_tab::PageBody(*delegate_, *feed_);
    body->setObjectName(QStringLiteral("markets-page-") + page.key());
    body->list()->setObjectName(QStringLiteral("markets-list-") + page.key());
    return body;
}

std::vector<MarketsEntry> MarketsTab::entriesOf(const MarketsPage& page) const {
    const terminal::ContractCatalog& catalog = feed_->catalog();
    const terminal::AccountFeed::Contracts& contracts = feed_->contracts();
    // Rows of the All and category pages offer the menu only for a repository's contract.
    const auto row = [&catalog](const market::SymbolInfo& info) {
        const api::ContractWire* record = catalog[info.symbol];
        return MarketsEntry{.contract = info, .menu = record != nullptr && record->repo};
    };
    std::vector<MarketsEntry> entries;
    if (page.category) {
        for (const market::SymbolInfo& info : contracts) {
            if (info.category == *page.category) {
                entries.push_back(row(info));
            }
        }
    } else if (page.view == MarketsView::all) {
        for (const MarketsGroup& group : marketsGroups(contracts)) {
            entries.push_back(
                MarketsEntry::header(markets_tab::categoryLabel(catalog, group.code)));
            for (const market::SymbolInfo& info : group.contracts) {
                entries.push_back(row(info));
            }
        }
    } else {
        const terminal::AccountFeed::Contracts watched = feed_->watchlist().watched();
        const int n = static_cast<int>(watched.size());
        for (int i = 0; i < n; ++i) {
            entries.push_back({.contract = watched[static_cast<std::size_t>(i)],
                               .watchlistMode = true,
                               .place = std::pair(i, n),
                               .menu = true});
        }
    }
    if (!entries.empty()) {
        entries.push_back(MarketsEntry::padding(8));
    }
    return entries;
}

void MarketsTab::fillList(const MarketsPage& page, QWidget* body) {
    auto* shown = dynamic_cast<markets_tab::PageBody*>(body);
    if (shown == nullptr) {
        return;
    }
    const auto& texts = i18n::t().phone;
    std::optional<QString> note;
    std::vector<MarketsEntry> entries;
    if (feed_->contracts().empty()) {
        note = texts.loadingMarkets();
    } else {
        entries = entriesOf(page);
        if (entries.empty() && page.view == MarketsView::watchlist) {
            note = texts.markets.watchlistEmpty();
        }
    }
    shown->show(std::move(entries), std::move(note));
}

void MarketsTab::choose(int index) {
    if (index < 0 || index >= static_cast<int>(pages_.pages.size())) {
        return;
    }
    page_ = pages_.pages[index];
    target_ = index;
    strip_->setSelected(index);
    pager_->jumpTo(index, true);
    if (!pager_->sliding()) {
        target_.reset();
    }
}

void MarketsTab::landed(int index) {
    if (target_ && index != *target_) {
        return;
    }
    if (target_ && index == *target_) {
        target_.reset();
    }
    if (index >= 0 && index < static_cast<int>(pages_.pages.size()) &&
        pages_.pages[index] != page_) {
        page_ = pages_.pages[index];
        pages_.current = index;
        strip_->setSelected(index);
    }
}

void MarketsTab::follow() {
    if (followQueued_ || target_ || pager_ == nullptr || pager_->sliding() ||
        pager_->current() == pages_.current) {
        return;
    }
    followQueued_ = true;
    const QPointer<MarketsTab> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) {
            return;
        }
        self->followQueued_ = false;
        if (!self->target_ && self->pager_->current() != self->pages_.current) {
            self->pager_->jumpTo(self->pages_.current, false);
        }
    });
}

void MarketsTab::openRowMenu(const QString& symbol, std::optional<std::pair<int, int>> place) {
    const QPointer<MarketsTab> self(this);
    terminal::AccountFeed* feed = feed_;
    const auto run = [](MarketsTab* tab, QString symbol, std::optional<std::pair<int, int>> place,
                        terminal::AccountFeed* feed) -> QCoro::Task<void> {
        const QPointer<MarketsTab> alive(tab);
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(tab);
        const auto& texts = i18n::t();
        const std::optional<std::function<void()>> chosen =
            co_await showPhoneSheet<std::function<void()>>(
                tab, [&](std::function<void(std::function<void()>)> done) -> QWidget* {
                    auto* content = new QWidget;
                    content->setObjectName(QStringLiteral("markets-row-menu"));
                    auto* column = new QVBoxLayout(content);
                    auto* header = new QWidget(content);
                    auto* headerRow = new QHBoxLayout(header);
                    headerRow->addWidget(new terminal::SymbolIcon(symbol, 22, header));
                    auto* name = new FitText(
                        symbol, {.size = 15, .weight = QFont::Bold, .colour = cardStrong(theme)},
                        header);
                    headerRow->addWidget(name);
                    if (const market::SymbolInfo* info = feed->infoFor(symbol)) {
                        headerRow->addWidget(new FitText(info->name, {.size = 13}, header), 1);
                    }
                    column->addWidget(header);
                    const api::ContractWire* record = feed->catalog()[symbol];
                    if (record != nullptr && record->repo) {
                        column->addWidget(new listing::ListingCredit(
                            symbol, {.catalog = &feed->catalog()}, content));
                    }
                    const auto add = [&](const char* key, char16_t icon, const QString& label,
                                         std::optional<std::uint32_t> colour,
                                         std::function<void()> action) {
                        auto* item = markets_tab::menuItem(QString::fromLatin1(key), icon, label,
                                                           colour, theme, content);
                        QObject::connect(item, &QPushButton::clicked, item,
                                         [done, action] { done(action); });
                        column->addWidget(item);
                    };
                    if (place) {
                        const auto [i, n] = *place;
                        if (i > 0) {
                            add("markets-row-move-up", 57418, texts.phone.markets.moveUp(), {},
                                [feed, at = i] { feed->watchlist().moveWatched(at, at - 1); });
                        }
                        if (i < n - 1) {
                            add("markets-row-move-down", 57410, texts.phone.markets.moveDown(), {},
                                [feed, at = i] { feed->watchlist().moveWatched(at, at + 1); });
                        }
                        add("markets-row-unwatch", 57778, texts.phone.markets.unwatch(),
                            theme.chart->down,
                            [feed, symbol] { feed->watchlist().unwatch(symbol); });
                    }
                    if (alive && alive->canDelist(symbol)) {
                        api::EndpointListings* listings = alive->options_.listings;
                        add("markets-row-delist", 57409, texts.listing.delist(), theme.chart->down,
                            [alive, symbol, listings] {
                                if (alive) {
                                    core::detach(listing::confirmDelist(alive, symbol,
                                                                        {.listings = listings}),
                                                 QStringLiteral("markets: delist: "));
                                }
                            });
                    }
                    return content;
                });
        // The chosen action runs after the sheet has closed.
        if (chosen && *chosen && alive) {
            (*chosen)();
        }
    };
    if (self) {
        core::detach(run(this, symbol, place, feed),
                     QStringLiteral("markets: the row menu failed: "));
    }
}

void MarketsTab::listRepo() {
    // The shell is taken before the sheet opens.
    PhoneNav* nav = PhoneNav::find(this);
    QObject* navObject = nav != nullptr ? nav->navObject() : nullptr;
    const QPointer<QObject> shell(navObject);
    const QPointer<MarketsTab> self(this);
    auto show = options_.listRepo;
    if (!show) {
        api::EndpointListings* listings = options_.listings;
        terminal::ContractCatalog* catalog = feed_ != nullptr ? &feed_->catalog() : nullptr;
        show = [listings, catalog](QWidget* context) {
            return listing::showListRepoSheet(context, {.listings = listings, .catalog = catalog});
        };
    }
    const auto run =
        [](QPointer<MarketsTab> tab, PhoneNav* nav, QPointer<QObject> shell,
           std::function<QCoro::Task<std::optional<QString>>(QWidget*)> show) -> QCoro::Task<void> {
        const std::optional<QString> listed = co_await show(tab);
        if (listed && tab && nav != nullptr && shell) {
            nav->openChart(*listed);
        }
    };
    core::detach(run(self, nav, shell, std::move(show)),
                 QStringLiteral("markets: list a repo failed: "));
}

}  // namespace pm::app::phone
