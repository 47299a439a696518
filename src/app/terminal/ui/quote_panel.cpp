/*
 * Shows the desk's contract as a card with its price, day line and range, a bid and ask line and
 * rows of figures, or a waiting page in their place. The widgets are built once, mostly empty;
 * refresh turns the desk's state into shown_, and its helpers copy that into the widgets, so
 * shown_ has to be set before they run. The market and catalog listeners both lead to onMarket,
 * which also notices a change of symbol. The day path arrives separately, through a coroutine
 * started on showing, by a timer and for a new symbol while the panel is active.
 */
#include "app/terminal/ui/quote_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "api/server_address.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/listing_credit_view.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/quote_widgets.h"
#include "app/terminal/ui/sparkline_view.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

namespace pm::app::terminal {
namespace {

using quote_detail::uiFont;

constexpr double kStrokeWidth = 2.2;
constexpr double kPillOpacity = 0.16;
constexpr int kCardPadding = 12;
constexpr int kRivalGap = 2;

// Replaces the colour's own alpha, it does not multiply it; the caller's colour is a copy and
// stays as it was.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QFont numberFont(int pixels, QFont::Weight weight) {
    QFont f(kNumberFontFamily);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// A widget for which no context is found counts as not compact.
bool compactWindow(const QWidget* widget) {
    const auto* context = WindowContext::find(widget);
    return context != nullptr && context->isCompact();
}

// The pointer is borrowed from the platform services and can be null, which openCredit checks.
platform::UrlLauncher* defaultLauncher() {
    return platform::PlatformServices::instance().urlLauncher.get();
}

}  // namespace

QuotePanel::QuotePanel(SymbolDesk& desk, AccountFeed& feed, std::function<void(QString)> onPick,
                       QWidget* parent)
    : QuotePanel(desk, feed, std::move(onPick), Options{}, parent) {}

// A loopback setting in the options wins; without one, plain HTTP to loopback is allowed when the
// server itself is on a loopback host. The listeners come after all the widgets, since onMarket
// ends in refresh, which writes to them.
QuotePanel::QuotePanel(SymbolDesk& desk, AccountFeed& feed, std::function<void(QString)> onPick,
                       Options options, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      feed_(feed),
      onPick_(std::move(onPick)),
      launcher_(options.launcher),
      allowLoopbackHttp_(
          options.allowLoopbackHttp.value_or(api::isLoopbackHost(api::serverUrl().host()))),
      loadDayPath_(std::move(options.dayPath)) {
    setObjectName(QStringLiteral("quote-panel"));
    // Without a loader of the caller's own the path comes from the desk. The member is called anew
    // for each load, so it must stay callable for the panel's life.
    if (!loadDayPath_) {
        loadDayPath_ = [this] { return desk_.dayPath(); };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    waitingLabel_ = plainLabel(pages_);
    waitingLabel_->setObjectName(QStringLiteral("quote-waiting"));
    // plainLabel has set a start alignment and follows the direction with it. Centring afterwards
    // makes the two differ, which ends that following, so a change of direction leaves this label
    // centred.
    waitingLabel_->setAlignment(Qt::AlignCenter);
    pages_->addWidget(waitingLabel_);

    scroll_ = new QScrollArea(pages_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(10);
    column->addWidget(makeCard());
    column->addWidget(makeTouchLine());
    column->addWidget(makeRows());
    column->addStretch(1);
    scroll_->setWidget(content);
    // The scroll area turns the content's fill on: the panel's own ground shows through.
    content->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    pages_->addWidget(scroll_);

    // One listener for the desk (and its feed) and one for the catalog, both to onMarket.
    marketListener_ = desk_.market().addListener([this] { onMarket(); });
    catalogListener_ = feed_.catalog().addListener([this] { onMarket(); });
    feed_.catalog().want();
    // Fills the panel for the first time, as the desk may already have a contract before a
    // listener is called.
    onMarket();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

QuotePanel::~QuotePanel() = default;

// Builds the card from top to bottom and stores the widgets that refreshCard and its helpers fill
// later. It reads launcher_ and feed_, so it has to run after those are set.
QWidget* QuotePanel::makeCard() {
    card_ = new quote_detail::Card(this);
    auto* box = new QVBoxLayout(card_);
    box->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    box->setSpacing(8);

    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    icon_ = new SymbolIcon(QString(), kIconSize, card_);
    first->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    symbolLabel_ = plainLabel(card_);
    symbolLabel_->setObjectName(QStringLiteral("quote-symbol"));
    nameLabel_ = new quote_detail::ElidedLine(card_);
    nameLabel_->setObjectName(QStringLiteral("quote-name"));
    names->addWidget(symbolLabel_);
    names->addWidget(nameLabel_);
    first->addLayout(names, 1);
    changePill_ = new quote_detail::ChangePill(card_);
    changePill_->setObjectName(QStringLiteral("quote-change"));
    first->addWidget(changePill_, 0, Qt::AlignVCenter | Qt::AlignTrailing);
    box->addLayout(first);

    // Who listed the contract and its repository, under the first line, above the data credit.
    listingCredit_ = new listing::ListingCredit(
        QString(), {.catalog = &feed_.catalog(), .launcher = launcher_}, card_);
    box->addWidget(listingCredit_);

    credit_ = new quote_detail::CreditLink(card_);
    credit_->onTap = [this] { openCredit(); };
    box->addWidget(credit_);

    rivalsFlow_ = new quote_detail::FlowBox(kRivalGap, kRivalGap, card_);
    rivalsFlow_->setObjectName(QStringLiteral("quote-rivals"));
    // Both names stand for one widget: hiding the line hides the label and the chips with it. The
    // label is added first and is not taken out again, so the chips that refreshRivals adds follow
    // it.
    rivalsLine_ = rivalsFlow_;
    versusLabel_ = plainLabel(rivalsFlow_);
    rivalsFlow_->layout()->addWidget(versusLabel_);
    box->addWidget(rivalsFlow_);

    auto* price = new QHBoxLayout();
    price->setSpacing(6);
    arrow_ = new quote_detail::GlyphLabel(16, card_);
    arrow_->setObjectName(QStringLiteral("quote-arrow"));
    lastPrice_ = new quote_detail::FitText(card_);
    lastPrice_->setObjectName(QStringLiteral("quote-last-price"));
    price->addWidget(arrow_, 0, Qt::AlignVCenter);
    price->addWidget(lastPrice_, 1, Qt::AlignVCenter | Qt::AlignLeading);
    box->addLayout(price);

    sparkline_ = new SparklineView(card_);
    sparkline_->setObjectName(QStringLiteral("quote-sparkline"));
    sparkline_->setFixedHeight(kSparklineHeight);
    sparkline_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sparkline_->setStrokeWidth(kStrokeWidth);
    box->addWidget(sparkline_);

    rangeLine_ = new QWidget(card_);
    rangeLine_->setObjectName(QStringLiteral("quote-range"));
    // Prices run low to high from left to right in every language.
    rangeLine_->setLayoutDirection(Qt::LeftToRight);
    auto* range = new QHBoxLayout(rangeLine_);
    range->setContentsMargins(0, 0, 0, 0);
    range->setSpacing(8);
    rangeLow_ = new quote_detail::FitText(rangeLine_);
    rangeTrack_ = new quote_detail::RangeTrack(rangeLine_);
    rangeTrack_->setObjectName(QStringLiteral("quote-range-track"));
    rangeHigh_ = new quote_detail::FitText(rangeLine_);
    range->addWidget(rangeLow_, 0, Qt::AlignVCenter);
    range->addWidget(rangeTrack_, 1, Qt::AlignVCenter);
    range->addWidget(rangeHigh_, 0, Qt::AlignVCenter);
    box->addWidget(rangeLine_);
    return card_;
}

QWidget* QuotePanel::makeTouchLine() {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("quote-touch"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const auto part = [&](int stretch, Qt::Alignment align, QWidget* content) {
        auto* holder = new QWidget(line);
        holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        // The three values are made without a parent; from here the holder owns them.
        content->setParent(holder);
        l->addWidget(content, 1, align | Qt::AlignVCenter);
        row->addWidget(holder, stretch);
    };
    bidValue_ = new quote_detail::FitText();
    bidValue_->setObjectName(QStringLiteral("quote-touch-bid"));
    spreadPill_ = new quote_detail::ChangePill();
    spreadPill_->setObjectName(QStringLiteral("quote-spread"));
    askValue_ = new quote_detail::FitText();
    askValue_->setObjectName(QStringLiteral("quote-touch-ask"));
    part(2, Qt::AlignLeading, bidValue_);
    part(3, Qt::AlignHCenter, spreadPill_);
    part(2, Qt::AlignTrailing, askValue_);
    return line;
}

QWidget* QuotePanel::makeRows() {
    auto* rows = new QWidget(this);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The number of rows is fixed here, while refreshTouchAndRows fills as many as both sides
    // have. A row of kRowHeight - 1 and its divider of 1 make kRowHeight together. The three
    // vectors grow in step, so one index serves label, value and divider.
    for (int i = 0; i < 7; ++i) {
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("quote-row:%1").arg(i));
        row->setFixedHeight(kRowHeight - 1);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* label = plainLabel(row);
        auto* value = new quote_detail::FitText(row);
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addWidget(value, 1, Qt::AlignVCenter | Qt::AlignTrailing);
        column->addWidget(row);
        auto* divider = new QWidget(rows);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        column->addWidget(divider);
        rowLabels_.push_back(label);
        rowValues_.push_back(value);
        rowDividers_.push_back(divider);
    }
    return rows;
}

// The window is followed first, so that its context is in place before the path starts to load.
void QuotePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followWindow();
    setActive(isVisible());
}

void QuotePanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Asks isVisible rather than passing false: a minimised window sends a hide event too, yet its
    // widgets still count as visible, so loading goes on there.
    setActive(isVisible());
}

void QuotePanel::followWindow() {
    // refresh is handed over as the callback for later changes and is also called here when follow
    // returns true.
    if (WindowContext::follow(*this, context_, [this] { refresh(); })) {
        refresh();
    }
}

// Loads at once on becoming active and then at each kPathReload; going inactive cancels the timer.
// A repeated state returns early, so a second show event neither loads again nor restarts the
// interval. A load already under way is not stopped, and its result is still taken if the symbol
// matches.
void QuotePanel::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    pathTimer_.cancel();
    if (active_) {
        loadPath();
        pathTimer_ = desk_.clock().periodic(kPathReload, [this] { loadPath(); });
    }
}

// Runs at each market or catalog notice, so the path is loaded here for a new symbol alone; later
// points come by the timer. While inactive the new symbol is just remembered, and setActive loads
// its path on the next showing.
void QuotePanel::onMarket() {
    std::optional<QString> symbol;
    if (desk_.contract()) {
        symbol = desk_.contract()->symbol;
    }
    if (symbol != seenSymbol_) {
        // Stored before loadPath, which reads it. The old path goes at once, or the refresh below
        // would draw one symbol's day under another's name.
        seenSymbol_ = symbol;
        dayPath_.clear();
        if (active_) {
            loadPath();
        }
    }
    refresh();
}

// Without a contract there is nothing to load. A load does not wait for an earlier one, so two can
// be under way; pathLoads_ counts the starts, not the results.
void QuotePanel::loadPath() {
    if (!seenSymbol_) {
        return;
    }
    ++pathLoads_;
    core::detach(loadPathFor(*seenSymbol_), QStringLiteral("quote: day path failed: "));
}

// Takes the symbol by value: the coroutine keeps its own copy while it waits, and seenSymbol_ may
// change meanwhile.
QCoro::Task<void> QuotePanel::loadPathFor(QString symbol) {
    // Taken before the first suspension, while the panel surely exists; after the wait it tells
    // whether the panel still does.
    const core::LifeGuard guard = life_.guard();
    std::vector<double> closes;
    try {
        closes = co_await loadDayPath_();
    } catch (...) {
        // Kept as it is; the next tick tries again.
        co_return;
    }
    // The guard is tested first, since reading seenSymbol_ of a destroyed panel would be invalid.
    // If the load began for A and the desk moved to B during the wait, A's closes are dropped here
    // and B's own load fills the path.
    if (!guard || seenSymbol_ != symbol) {
        co_return;  // gone, or a result for a symbol no longer shown
    }
    dayPath_ = std::move(closes);
    refresh();
}

// Uses the launcher from the options, or else the platform's, looked up at the tap. Without an
// address to open, or without a launcher, the tap does nothing.
void QuotePanel::openCredit() {
    if (!creditUrl_) {
        return;
    }
    platform::UrlLauncher* launcher = launcher_ != nullptr ? launcher_ : defaultLauncher();
    if (launcher != nullptr) {
        // The outcome is the platform's business.
        launcher->open(*creditUrl_);
    }
}

// The change colour depends on shown_.tone, so the row gets the same tone as the pill and the
// price of the same refresh.
QColor QuotePanel::valueColour(QuoteValueColour colour, const TerminalTheme& theme) const {
    switch (colour) {
        case QuoteValueColour::change:
            return toneColour(shown_.tone, theme);
        case QuoteValueColour::bid:
            return argb(theme.bid());
        case QuoteValueColour::ask:
            return argb(theme.ask());
        case QuoteValueColour::strong:
            break;
    }
    return strongColour(theme);
}

// Recomputes everything shown from the desk, the language and the theme, so a caller need not say
// what changed.
void QuotePanel::refresh() {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    shown_ = presentQuote(QuoteInput::of(desk_), i18n::Fmt::current(), texts);
    if (shown_.waiting) {
        waitingLabel_->setText(texts.quote.waitingForPrices());
        setLabelLook(waitingLabel_, uiFont(13, QFont::Normal), softColour(theme));
        pages_->setCurrentWidget(waitingLabel_);
        // The card is not updated on this path, so the address of the last contract is dropped
        // here, and openCredit finds none while waiting.
        creditUrl_.reset();
        return;
    }
    pages_->setCurrentWidget(scroll_);
    refreshCard(theme);
    refreshTouchAndRows(theme);
}

// One change colour serves the pill, the arrow and the sparkline, and the price too unless
// lastStrong asks for the strong colour.
void QuotePanel::refreshCard(const TerminalTheme& theme) {
    card_->setColours(withOpacity(argb(theme.chrome.raised), 0.5), argb(theme.chrome.border));
    icon_->setSymbol(shown_.symbol);
    symbolLabel_->setText(shown_.symbol);
    setLabelLook(symbolLabel_, uiFont(15, QFont::Bold), strongColour(theme));
    nameLabel_->setText(shown_.name);
    nameLabel_->setLook(uiFont(12, QFont::Normal), softColour(theme));
    const QColor change = toneColour(shown_.tone, theme);
    changePill_->set(shown_.changeText, numberFont(11, QFont::DemiBold), change,
                     withOpacity(change, kPillOpacity));

    listingCredit_->setSymbol(shown_.symbol);
    refreshCredit(theme);
    refreshRivals(theme);

    arrow_->setVisible(shown_.arrow.has_value());
    if (shown_.arrow) {
        // A tone other than up gets the down glyph; a quote without a direction has no arrow value
        // and was hidden above.
        arrow_->set(
            *shown_.arrow == ChangeTone::up ? quote_detail::kUpGlyph : quote_detail::kDownGlyph,
            change);
    }
    lastPrice_->setText(shown_.lastText, numberFont(26, QFont::Medium),
                        shown_.lastStrong ? strongColour(theme) : change);

    sparkline_->setColors(change, change);
    // Combines the loaded path with the desk's latest price, so the line can follow the market
    // between two loads of the path.
    sparkline_->setCloses(quoteSparkline(dayPath_, desk_.last()));

    rangeLine_->setVisible(shown_.range.has_value());
    if (shown_.range) {
        const QFont f = numberFont(11, QFont::Medium);
        rangeLow_->setText(shown_.range->low, f, softColour(theme));
        rangeHigh_->setText(shown_.range->high, f, softColour(theme));
        rangeTrack_->set(shown_.range->position, argb(theme.chrome.sunken),
                         argb(theme.chrome.text));
        rangeLine_->setToolTip(i18n::t().quote.dayRange());
    }
}

// The credit needs a catalog record with a name that is not empty; otherwise both the line and the
// stored address go, so no earlier contract's link remains. A name without an openable address is
// still shown, and set() is told that there is nothing to open.
void QuotePanel::refreshCredit(const TerminalTheme& theme) {
    const api::ContractWire* record = feed_.catalog()[shown_.symbol];
    if (record == nullptr || !record->creditName || record->creditName->isEmpty()) {
        credit_->hide();
        creditUrl_.reset();
        return;
    }
    creditUrl_ = openableCreditUrl(record->creditUrl, allowLoopbackHttp_);
    const int minHeight = compactWindow(this) ? kCompactChipHeight : kCreditHeight;
    credit_->set(i18n::t().quote.dataCredit({.source = *record->creditName}),
                 creditUrl_.has_value(), minHeight, softColour(theme));
    credit_->show();
}

// Runs at each refresh, but touches the chips' layout just when the list or its order differs from
// the last one. Heights and figures are renewed each time.
void QuotePanel::refreshRivals(const TerminalTheme& theme) {
    const std::vector<QString> rivals = feed_.catalog().rivalsOf(shown_.symbol);
    rivalsLine_->setVisible(!rivals.empty());
    if (rivals != rivalOrder_) {
        // Keyed chips: those of rivals that stay are kept, the order follows the catalog.
        auto* flow = rivalsFlow_->layout();
        for (auto& [symbol, chip] : rivalChips_) {
            flow->removeWidget(chip);
        }
        // Going from A, B to B, C: B's chip moves from rivalChips_ to kept, C gets a new one, and
        // A's is what remains in rivalChips_ and is deleted below. All were taken out of the
        // layout first, so adding them again in turn gives the catalog's order.
        std::map<QString, quote_detail::RivalChip*> kept;
        for (const QString& symbol : rivals) {
            auto found = rivalChips_.find(symbol);
            quote_detail::RivalChip* chip = nullptr;
            if (found != rivalChips_.end()) {
                chip = found->second;
                rivalChips_.erase(found);
            } else {
                chip = new quote_detail::RivalChip(symbol, rivalsFlow_);
                // Captures the symbol by value, as the click comes long after the loop's reference
                // has ended.
                connect(chip, &QAbstractButton::clicked, this, [this, symbol] {
                    if (onPick_) {
                        onPick_(symbol);
                    }
                });
            }
            flow->addWidget(chip);
            // A child made after its parent was shown starts hidden.
            chip->show();
            kept[symbol] = chip;
        }
        for (auto& [symbol, chip] : rivalChips_) {
            // Deferred because a click on a chip calls onPick_, which may change the contract and
            // lead back here while that chip is still emitting its signal; deleting it directly
            // would destroy it under its own call.
            chip->deleteLater();
        }
        rivalChips_ = std::move(kept);
        rivalOrder_ = rivals;
    }
    versusLabel_->setText(i18n::t().quote.versus());
    setLabelLook(versusLabel_, uiFont(12, QFont::Normal), softColour(theme));
    const int height = compactWindow(this) ? kCompactChipHeight : kChipHeight;
    versusLabel_->setFixedHeight(height);
    const auto& quotes = feed_.quotes();
    for (auto& [symbol, chip] : rivalChips_) {
        const auto found = quotes.constFind(symbol);
        // A null pointer stands for a rival without a quote; its chip is kept and set all the
        // same. Label and chips share one height, so they line up.
        chip->set(rivalFigure(found != quotes.constEnd() ? &*found : nullptr, i18n::Fmt::current()),
                  theme, height);
    }
}

// The bid and ask each join a soft caption and a coloured figure as two runs of one text, so they
// are fitted together.
void QuotePanel::refreshTouchAndRows(const TerminalTheme& theme) {
    const auto& texts = i18n::t();
    const QColor soft = softColour(theme);
    const QFont caption = uiFont(12, QFont::Normal);
    const QFont figure = numberFont(12, QFont::DemiBold);
    bidValue_->setRuns(texts.quote.bidLabel(), caption, soft, shown_.bidText, figure,
                       argb(theme.bid()));
    askValue_->setRuns(texts.quote.askLabel(), caption, soft, shown_.askText, figure,
                       argb(theme.ask()));
    spreadPill_->set(shown_.spreadText, numberFont(11, QFont::Medium), strongColour(theme),
                     argb(theme.chrome.raised));
    spreadPill_->setToolTip(texts.quote.spreadTooltip());

    // Stops at the shorter of the two lists, so a quote with fewer rows than were built leaves the
    // last ones as they are and one with more is cut.
    for (std::size_t i = 0; i < rowLabels_.size() && i < shown_.rows.size(); ++i) {
        const QuoteRow& row = shown_.rows[i];
        rowLabels_[i]->setText(row.label);
        setLabelLook(rowLabels_[i], caption, soft);
        rowValues_[i]->setText(row.value, figure, valueColour(row.colour, theme));
        // Set just on a change, as a new palette sends an event and repaints. Window is the role
        // that the divider's automatic fill paints with.
        if (rowDividers_[i]->palette().color(QPalette::Window) != argb(theme.chrome.divider)) {
            QPalette palette = rowDividers_[i]->palette();
            palette.setColor(QPalette::Window, argb(theme.chrome.divider));
            rowDividers_[i]->setPalette(palette);
        }
    }
}

}  // namespace pm::app::terminal
