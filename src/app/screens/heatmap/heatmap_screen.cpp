/*
 * Draws the market heatmap screen: a legend of scale chips over a treemap, with a message in the
 * map's place while there is nothing to draw. A poller calls load(), whose coroutine replaces the
 * tiles and then calls refresh(), the one place that turns state into widgets. Catalog changes,
 * window context changes and legend hovers end in refresh() too, so callers change a field and
 * leave the rest to it. Hovering makes a loop: the legend reports a step, the screen stores it,
 * and refresh() hands it back to the legend and the treemap. Opening a contract, its menu and its
 * figures sheet branch off from the treemap's callbacks.
 */
#include "app/screens/heatmap/heatmap_screen.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolTip>
#include <QUrlQuery>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/heatmap/treemap_view.h"
#include "app/screens/screen_frame.h"
#include "app/screens/shown_poller.h"
#include "app/shell/floor_host.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/modal_views.h"
#include "app/terminal/ui/open_in_window_menu.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::screens {

namespace heatmap_screen {

// Works on a copy of the base font, so the family and other traits are kept. The size is in
// pixels, not points.
QFont sizedFont(const QFont& base, int size, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QLabel* styledLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font,
                    const QColor& colour) {
    QLabel* label = terminal::plainLabel(parent);
    label->setObjectName(name);
    label->setText(text);
    terminal::setLabelLook(label, font, colour);
    return label;
}

}  // namespace heatmap_screen

// ---- the scale legend ----

HeatLegend::HeatLegend(std::function<void(std::optional<int>)> onHighlight, QWidget* parent)
    : QWidget(parent), onHighlight_(std::move(onHighlight)) {
    setObjectName(QStringLiteral("heatmap-legend"));
    // Without tracking, Qt sends move events only while a button is held, and hovering a chip
    // would go unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The highlight shown is the one the owner passes in; the mouse handlers report a step but never
// store it here.
void HeatLegend::set(HeatPalette palette, std::optional<int> highlight, QColor frame) {
    palette_ = palette;
    highlight_ = highlight;
    frame_ = frame;
    update();
}

// The gaps lie between chips, one fewer than the chips: nine chips give 9 x 44 + 8 x 3 = 420 wide.
// placeFrame() relies on this width to decide on wrapping.
QSize HeatLegend::sizeHint() const {
    return {kHeatStepCount * kChipWidth + (kHeatStepCount - 1) * kGap, kChipHeight};
}

// Step 2 starts at 2 x 47 = 94. The step is not range checked, so callers pass 0 to kHeatStepCount
// - 1.
QRect HeatLegend::chipRect(int step) const {
    // The scale reads from falls to rises in every direction.
    return {step * (kChipWidth + kGap), 0, kChipWidth, kChipHeight};
}

// The gaps belong to no chip: chip 0 covers x from 0 to 43, x = 45 gives none, and chip 1 starts
// at 47.
std::optional<int> HeatLegend::chipAt(QPoint point) const {
    for (int step = 0; step < kHeatStepCount; ++step) {
        if (chipRect(step).contains(point)) {
            return step;
        }
    }
    return std::nullopt;
}

bool HeatLegend::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto step = chipAt(help->pos());
        if (step) {
            // QToolTip can read its text as rich text, so the range is escaped to keep a character
            // such as < from being taken for markup. The chip's rectangle makes the tip go away
            // once the pointer leaves that chip.
            QToolTip::showText(help->globalPos(),
                               heatSteps()[static_cast<std::size_t>(*step)].range.toHtmlEscaped(),
                               this, chipRect(*step));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void HeatLegend::mouseMoveEvent(QMouseEvent* event) {
    const auto step = chipAt(event->position().toPoint());
    // Moves within one chip stay silent, as each report costs the screen a full refresh. Over a
    // gap the step is none, which clears the highlight.
    if (step != highlight_ && onHighlight_) {
        onHighlight_(step);
    }
}

void HeatLegend::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // No move event follows once the pointer is outside, so the highlight has to be cleared here.
    if (highlight_ && onHighlight_) {
        onHighlight_(std::nullopt);
    }
}

void HeatLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto steps = heatSteps();
    const QFont chipFont = heatFigureFont(font(), 11);
    painter.setFont(chipFont);
    const double radius = terminal::WindowContext::themeOf(this).radii().sm;
    for (int step = 0; step < kHeatStepCount; ++step) {
        // The inset is half of the 1.5 wide pen, which keeps the frame's stroke inside the chip
        // instead of being cut at the widget's edge.
        const QRectF chip = QRectF(chipRect(step)).adjusted(0.75, 0.75, -0.75, -0.75);
        const QColor fill = palette_.colorOf(step);
        painter.setBrush(fill);
        painter.setPen(QPen(highlight_ == step ? frame_ : QColor(Qt::transparent), 1.5));
        painter.drawRoundedRect(chip, radius, radius);
        // The pen still holds the frame's colour, or transparent, so it must be set again before
        // the label is drawn.
        painter.setPen(HeatPalette::inkOn(fill));
        painter.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine,
                         steps[static_cast<std::size_t>(step)].label);
    }
}

// ---- the screen ----

HeatmapScreen::HeatmapScreen(HeatmapScreenOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("heatmap-screen"));
    auto* outer = new QHBoxLayout(this);
    auto* column = new QWidget(this);
    outer->addWidget(column, 1);
    // Kept because placeFrame() positions the whole column through this layout's margins.
    frame_ = outer;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget(column);
    header_ = new QBoxLayout(QBoxLayout::LeftToRight, header);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(12);
    headerText_ = new QWidget(header);
    auto* texts = new QVBoxLayout(headerText_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    title_ = terminal::plainLabel(headerText_);
    title_->setObjectName(QStringLiteral("heatmap-screen-title"));
    caption_ = terminal::plainLabel(headerText_);
    caption_->setObjectName(QStringLiteral("heatmap-caption"));
    caption_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(caption_);
    header_->addWidget(headerText_, 1);
    legend_ = new HeatLegend([this](std::optional<int> step) { setHighlight(step); }, header);
    header_->addWidget(legend_, 0, Qt::AlignBottom);
    layout->addWidget(header);
    gap_ = new QWidget(column);
    gap_->setObjectName(QStringLiteral("heatmap-header-gap"));
    layout->addWidget(gap_);

    auto* body = new QWidget(column);
    body_ = new QStackedLayout(body);
    message_ = terminal::plainLabel(body);
    message_->setObjectName(QStringLiteral("heatmap-message"));
    message_->setAlignment(Qt::AlignCenter);
    treemap_ = new TreemapView(
        {.onOpen = [this](const QString& symbol) { open(symbol); },
         .onMenu = [this](const QString& symbol, QPoint at) { showMenu(symbol, at); },
         .catalog = &catalog()},
        body);
    body_->addWidget(message_);
    body_->addWidget(treemap_);
    layout->addWidget(body, 1);

    // New contracts can match tiles already held, so the map is rebuilt at once. A fresh load is
    // added only while the poller ticks, which keeps an idle screen from sending requests.
    catalogListener_ = catalog().addListener([this] {
        refresh();
        if (ticking()) {
            load();
        }
    });
    // Called after the listener is in place, so a change reported during this call would not be
    // missed. The poller does not exist yet at this point, which is why ticking() checks for null.
    catalog().want();
    poller_ = new ShownPoller(
        *this, {.interval = kPollInterval, .load = [this] { load(); }, .timers = options_.timers});
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    // Sets the texts, colours and margins for the first time; with no tiles held yet it shows the
    // loading message.
    refresh();
}

HeatmapScreen::~HeatmapScreen() = default;

bool HeatmapScreen::ticking() const {
    return poller_ != nullptr && poller_->ticking();
}

// A catalog given in the options is held by plain pointer, here and in the treemap's options, so
// it must outlive the screen.
terminal::ContractCatalog& HeatmapScreen::catalog() const {
    return options_.catalog != nullptr ? *options_.catalog : terminal::ContractCatalog::instance();
}

api::EndpointExchange& HeatmapScreen::exchange() const {
    return options_.exchange != nullptr ? *options_.exchange : auth::client().exchange;
}

// A screen outside any window context counts as not compact.
bool HeatmapScreen::compact() const {
    const auto* context = terminal::WindowContext::find(this);
    return context != nullptr && context->isCompact();
}

// Reads the theme, the texts and the compact state anew on every call and keeps none of them, so
// it can run after any change and as often as needed.
void HeatmapScreen::refresh() {
    using namespace heatmap_screen;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const bool isCompact = compact();
    const auto& texts = i18n::t().heatmap;
    const HeatPalette palette = HeatPalette::of(theme);
    if (isCompact) {
        // A step left set would dim tiles again when the window leaves compact, with no pointer
        // over the legend to clear it.
        highlight_.reset();  // no chips to point at
    }
    placeFrame();
    title_->setVisible(!isCompact);
    legend_->setVisible(!isCompact);
    gap_->setFixedHeight(isCompact ? kCompactHeaderGap : kHeaderGap);
    title_->setText(texts.title());
    QFont display = font();
    display.setFamily(terminal::displayFontOf(theme.style));
    display.setPixelSize(28);
    terminal::setLabelLook(title_, display, terminal::argb(theme.textPrimary()));
    caption_->setText(isCompact ? texts.captionPhone() : texts.captionDesktop());
    terminal::setLabelLook(caption_, sizedFont(font(), 13), terminal::argb(theme.textMuted()));
    legend_->set(palette, highlight_, terminal::argb(theme.chrome.text));

    // Tiles whose symbol the catalog lacks stay in tiles_ and appear here once the catalog has the
    // contract.
    entries_ = heatEntries(catalog().contracts(), tiles_);
    // The figures sheet belongs to the compact layout; elsewhere an empty function replaces any
    // handler set earlier.
    treemap_->setLongPress(isCompact ? std::function<void(const HeatEntry&)>(
                                           [this](const HeatEntry& entry) { showFigures(entry); })
                                     : std::function<void(const HeatEntry&)>());
    // Tests the matched entries, not the tiles: a reply with no symbol in the catalog also ends
    // here, with the loading text, since failed_ is false then.
    if (entries_.empty()) {
        message_->setText(failed_ ? texts.loadFailed() : texts.loading());
        terminal::setLabelLook(message_, sizedFont(font(), 13), terminal::argb(theme.textMuted()));
        body_->setCurrentWidget(message_);
        // Drops the old entries so the hidden map holds nothing that is no longer in entries_.
        treemap_->setEntries({}, palette, std::nullopt, isCompact);
        return;
    }
    treemap_->setEntries(entries_, palette, highlight_, isCompact);
    body_->setCurrentWidget(treemap_);
}

void HeatmapScreen::placeFrame() {
    frame_->setContentsMargins(columnMargins(width(), kMaxWidth, compact(), {12, 12, 12, 12}));
    // The legend wraps below the title when the two do not fit side by side.
    const int room = width() - frame_->contentsMargins().left() - frame_->contentsMargins().right();
    // The title side needs 360 beside the legend's 420: a room of 780 keeps them in a row, 779
    // wraps. The margins must be set first, as the room is what they leave.
    const bool wrap = room < legend_->sizeHint().width() + 360;
    header_->setDirection(wrap ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Bottom alignment suits the row, where the legend sits level with the caption's end; stacked,
    // it moves to the leading edge instead.
    header_->setAlignment(legend_, wrap ? Qt::AlignLeading : Qt::AlignBottom);
}

void HeatmapScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The margins and the wrapping depend on the width, while texts, colours and entries do not,
    // so a full refresh is not needed.
    placeFrame();
}

void HeatmapScreen::setHighlight(std::optional<int> step) {
    if (compact() || step == highlight_) {
        return;
    }
    highlight_ = step;
    refresh();
}

void HeatmapScreen::load() {
    if (busy_) {
        return;  // one request at a time: a tick during a request is skipped, not queued
    }
    // QCoro tasks start running at once, so fetch() has set busy_ before this call returns and a
    // second load() sees it.
    core::detach(fetch(), QStringLiteral("heatmap: "));
}

QCoro::Task<void> HeatmapScreen::fetch() {
    busy_ = true;
    ++loads_;
    // Taken before the first suspension. After the co_await no member may be touched until the
    // guard has been checked, because the screen can be destroyed while the request runs.
    const core::LifeGuard alive = life_.guard();
    std::optional<std::vector<api::HeatTileWire>> reply;
    try {
        reply = co_await exchange().heatmap();
    } catch (const std::exception& e) {
        // Uses no member, as the guard has not been checked yet. The reply stays empty, which
        // marks the failure below.
        core::logDebug(QStringLiteral("heatmap: load failed: ") + QString::fromUtf8(e.what()));
    }
    if (!alive) {
        co_return;  // the screen went while the request ran
    }
    // Cleared after success and failure alike; otherwise one failed request would block every
    // later load.
    busy_ = false;
    if (reply) {
        // A reply replaces the whole set, so a symbol it no longer lists leaves the map.
        tiles_.clear();
        for (auto& tile : *reply) {
            // Copied first, because the tile is moved from in the same call that needs its symbol
            // as the key. If a symbol comes twice, the later tile wins.
            const QString symbol = tile.symbol;
            tiles_.insert(symbol, std::move(tile));
        }
        failed_ = false;
    } else if (tiles_.isEmpty()) {
        failed_ = true;
    }
    refresh();
}

// The first route available is taken: the chart callback, then the navigate option, then the floor
// host. With none of them the call does nothing.
void HeatmapScreen::open(const QString& symbol) {
    if (options_.onOpenChart) {
        options_.onOpenChart(symbol);
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("symbol"), symbol);
    QUrl address(QStringLiteral("/floor"));
    address.setQuery(query);
    // Full encoding keeps the address valid for unusual symbols, a space becoming %20; a plain ABC
    // gives /floor?symbol=ABC.
    const QString target = address.toString(QUrl::FullyEncoded);
    if (options_.navigate) {
        options_.navigate(target);
    } else if (const auto* host = shell::FloorHost::find(this)) {
        host->navigate(target);
    }
}

void HeatmapScreen::showMenu(const QString& symbol, QPoint globalPos) {
    terminal::OpenSymbolWindow openWindow = options_.openSymbolWindow;
    if (!openWindow) {
        if (const auto* host = shell::FloorHost::find(this)) {
            const terminal::FloorServices services = host->floorServices();
            // The services are captured by value, since the menu's task can outlast this function
            // and its locals.
            openWindow = [services](QString chosen) {
                return services.openSymbolWindow(std::move(chosen));
            };
        }
    }
    core::detach(terminal::showOpenInWindowMenu(this, globalPos, symbol, std::move(openWindow)),
                 QStringLiteral("heatmap: "));
}

void HeatmapScreen::showFigures(const HeatEntry& entry) {
    auto* context = terminal::WindowContext::find(this);
    if (context == nullptr) {
        return;
    }
    // Built without a parent and handed on to showAsSheet. The figures are written into labels
    // once, so later loads do not change a sheet that is already open.
    QWidget* sheet = makeHeatFigures(entry, context->theme(), catalog());
    core::detach(terminal::showAsSheet(context->overlays(), sheet, {}),
                 QStringLiteral("heatmap: "));
}

// Builds the whole sheet inside a scroll area and returns it; with a null parent the caller has to
// see to its ownership.
QWidget* makeHeatFigures(const HeatEntry& entry, const terminal::TerminalTheme& theme,
                         const terminal::ContractCatalog& catalog, QWidget* parent) {
    using namespace heatmap_screen;
    const auto& texts = i18n::t();
    const auto& fmt = i18n::Fmt::current();
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("heatmap-figures"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    const std::uint32_t panel = theme.chart->panel.value_or(theme.chart->background);
    // The child selectors reach the viewport's direct child, which is the content widget, and stop
    // there, so labels deeper down do not get this background. The HexArgb form keeps the colour's
    // alpha.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
            .arg(terminal::argb(panel).name(QColor::HexArgb)));
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* top = new QHBoxLayout();
    auto* disc = new QWidget(content);
    // A radius of half the edge turns the square into a circle. The icon of 22 is centred by an
    // offset of (40 - 22) / 2 = 9.
    disc->setFixedSize(40, 40);
    disc->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;")
                            .arg(terminal::argb(theme.chrome.sunken).name(QColor::HexArgb)));
    auto* icon = new terminal::SymbolIcon(entry.contract.symbol, 22, disc);
    icon->move(9, 9);
    top->addWidget(disc);
    auto* names = new QVBoxLayout();
    const QFont base = content->font();
    names->addWidget(styledLabel(content, QStringLiteral("heatmap-figures-name"),
                                 entry.contract.name, sizedFont(base, 15, QFont::Bold),
                                 terminal::argb(theme.textPrimary())));
    const QString category = terminal::categoryName(texts, entry.contract.category, catalog);
    names->addWidget(styledLabel(content, QStringLiteral("heatmap-figures-symbol"),
                                 fmt.ltr(entry.contract.symbol) + QStringLiteral(" · ") + category,
                                 sizedFont(base, 12), terminal::argb(theme.textMuted())));
    top->addLayout(names, 1);
    column->addLayout(top);

    // Goes by the heat step, not the sign, so a small rise that still falls in the flat step is
    // muted.
    const int step = heatStep(entry.change);
    const std::uint32_t changeColour = step < kFlatHeatStep   ? theme.chart->down
                                       : step > kFlatHeatStep ? theme.chart->up
                                                              : theme.textMuted();
    // Adds one row, with the stretch pushing the value to the far edge. It captures locals by
    // reference and so must not be kept past this function.
    const auto line = [&](const QString& name, const QString& label, const QString& value,
                          std::uint32_t colour) {
        auto* row = new QHBoxLayout();
        row->addWidget(styledLabel(content, QString(), label, sizedFont(base, 13),
                                   terminal::argb(theme.textMuted())));
        row->addStretch(1);
        QFont figure = heatFigureFont(base, 13);
        figure.setWeight(QFont::DemiBold);
        row->addWidget(styledLabel(content, name, value, figure, terminal::argb(colour)));
        column->addLayout(row);
    };
    line(QStringLiteral("heatmap-figures-last"), texts.heatmap.last(),
         fmt.number(entry.tile.last, catalog.decimalsOf(entry.contract.symbol)),
         theme.textPrimary());
    line(QStringLiteral("heatmap-figures-change"), texts.heatmap.changeToday(),
         signedPercent(entry.change), changeColour);
    line(QStringLiteral("heatmap-figures-traded"), texts.heatmap.valueTradedToday(),
         fmt.zld(entry.tile.turnover, {.decimals = 0}), theme.textPrimary());
    // Takes up spare height so the rows stay together at the top of a tall sheet.
    column->addStretch(1);
    // Comes last because QScrollArea expects the widget's layout to be in place by then; it also
    // takes ownership of the content.
    scroll->setWidget(content);
    return scroll;
}

}  // namespace pm::app::screens
