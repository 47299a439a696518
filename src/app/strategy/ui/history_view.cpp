/*
 * Shows a bot's saved versions as a scrolling column of tiles, at most one of them open.
 * HistoryView combines the controller's versions and status with the open version's number and the
 * loaded results into one state per tile, and a tile redraws itself wholly from that state. Clicks
 * travel back through callbacks held in the state: a tap changes the open number and refreshes, a
 * restore edits the controller's draft and closes. Trade results arrive later through a coroutine,
 * which checks that the view still exists before touching it.
 */
#include "app/strategy/ui/history_view.h"

#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/strategy_diff_view.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace history_view_parts {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

constexpr char16_t kHistoryBackGlyph = 0xE048;
constexpr char16_t kHistoryOpenGlyph = 0xE070;
constexpr char16_t kHistoryClosedGlyph = 0xE06D;
constexpr int kHistoryDiffContext = 3;

// Without auto-fill the line would not paint its palette's Window colour. The colour itself is set
// apart, by paintHistoryDivider, so that a refresh can repaint an existing line.
QFrame* historyDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

void paintHistoryDivider(QFrame* line, const terminal::TerminalTheme& theme) {
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, argb(theme.chrome.divider));
    line->setPalette(palette);
}

// The wire value is milliseconds since the epoch; date and time are both taken from the same
// moment, converted to the machine's local zone.
QString historySavedAt(const i18n::Fmt& fmt, std::int64_t createdAtMs) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(createdAtMs).toLocalTime();
    return fmt.date(at) + u' ' + fmt.time(at);
}

// The text takes an int while versions are 64-bit, so the number is clamped before the cast:
// 3000000000 would show as 2147483647 rather than wrap to a negative number.
QString historyVersionText(const i18n::Translations& texts, std::int64_t version) {
    return texts.strategy.version(
        {.version = static_cast<int>(std::clamp<std::int64_t>(
             version, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))});
}

}  // namespace history_view_parts

using namespace history_view_parts;

// --- VersionTile ---

VersionTile::VersionTile(VersionTileState state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    QVBoxLayout* column = bareColumn(this, 0);
    column->setContentsMargins(12, 10, 12, 10);

    summary_ = new QWidget(this);
    summary_->setObjectName(QStringLiteral("version-summary"));
    summary_->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the tile watches the row's events and makes the
    // click itself in eventFilter.
    summary_->installEventFilter(this);
    auto* row = new QHBoxLayout(summary_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    number_ = terminal::plainLabel(summary_);
    row->addWidget(number_, 0, Qt::AlignTop);
    row->addSpacing(12);
    auto* texts = new QWidget(summary_);
    QVBoxLayout* lines = bareColumn(texts, 2);
    note_ = terminal::plainLabel(texts);
    note_->setObjectName(QStringLiteral("version-note"));
    note_->setWordWrap(true);
    savedAt_ = terminal::plainLabel(texts);
    results_ = terminal::plainLabel(texts);
    results_->setObjectName(QStringLiteral("version-results"));
    for (QLabel* label : {note_, savedAt_, results_})
        lines->addWidget(label);
    row->addWidget(texts, 1, Qt::AlignTop);
    badge_ = terminal::plainLabel(summary_);
    badge_->setObjectName(QStringLiteral("version-current"));
    row->addWidget(badge_, 0, Qt::AlignTop);
    row->addSpacing(6);
    arrow_ = new QLabel(summary_);
    arrow_->setFixedSize(18, 18);
    row->addWidget(arrow_, 0, Qt::AlignTop);
    column->addWidget(summary_);

    details_ = new QWidget(this);
    details_->setObjectName(QStringLiteral("version-details"));
    QVBoxLayout* detail = bareColumn(details_, 6);
    detail->setContentsMargins(0, 10, 0, 0);
    // The button is made before the caption because the caption's constructor takes it.
    restore_ = new QPushButton(details_);
    restore_->setObjectName(QStringLiteral("version-restore"));
    restore_->setFlat(true);
    restore_->setCursor(Qt::PointingHandCursor);
    connect(restore_, &QPushButton::clicked, this, [this] {
        // A copy: the call refreshes the history, which gives this tile a new state.
        if (const std::function<void()> restore = state_.onRestore)
            restore();
    });
    caption_ = new BotCaption(QString(), restore_, details_);
    detail->addWidget(caption_);
    diff_ = new StrategyDiffView(details_);
    diff_->setContext(kHistoryDiffContext);
    detail->addWidget(diff_);
    column->addWidget(details_);

    // Registered once every child exists, because refresh writes to all of them.
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void VersionTile::setState(VersionTileState state) {
    state_ = std::move(state);
    refresh();
}

// Turns a left press and release on the summary row into onTap. Other events, and other mouse
// buttons, go on to the default handling.
bool VersionTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched != summary_)
        return QWidget::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse || mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    // The press is consumed here; a plain widget would ignore it and Qt would pass it on to the
    // parent.
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        // A copy: the tap refreshes the history, which gives this tile a new state.
        const std::function<void()> tap = state_.onTap;
        // Letting go outside the row cancels the click: with a row 300 wide, a release at x = 320
        // does nothing, though the event is still consumed.
        if (summary_->rect().contains(mouse->position().toPoint()) && tap)
            tap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Sets every text, colour and visibility again from state_, so the same method serves a new state
// and a change of language or theme. It must not rely on what an earlier call left behind, since a
// tile is reused for later states.
void VersionTile::refresh() {
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const auto& words = texts.strategy.versions;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const api::StrategyVersionWire& version = state_.version;
    // The object name carries the version, so version 7 is found as "version-7".
    setObjectName(QStringLiteral("version-%1").arg(version.version));

    number_->setText(historyVersionText(texts, version.version));
    const terminal::TextStyle numberStyle =
        theme.number({.color = strongText(theme).rgba(), .size = 13, .weight = QFont::Bold});
    terminal::setLabelLook(number_, numberStyle.font, numberStyle.color);

    // The note is the trader's own text: plain, never markup.
    note_->setText(version.note ? *version.note : words.noNote());
    terminal::setLabelLook(note_, interfaceFont(12),
                           version.note ? strongText(theme) : softText(theme));
    savedAt_->setText(words.savedAt({.date = historySavedAt(fmt, version.createdAtMs)}));
    terminal::setLabelLook(savedAt_, interfaceFont(11), softText(theme));
    // Unknown and empty differ: without a value the line is hidden, while an empty list still gets
    // a results text.
    results_->setVisible(state_.trades.has_value());
    if (state_.trades) {
        const VersionResultLine line = versionResultText(texts, fmt, *state_.trades);
        results_->setText(line.text);
        terminal::setLabelLook(results_, interfaceFont(11), toneColour(theme, line.tone));
    }

    badge_->setVisible(state_.current);
    badge_->setText(words.current());
    badge_->setFont(interfaceFont(10, QFont::DemiBold));
    // The two colours fill %1 and %2 in one call, then the radius, rounded to a whole number,
    // fills %3.
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px;"
                                         " padding: 1px 6px; }")
                              .arg(terminal::cssRgba(argb(theme.chrome.accent)),
                                   terminal::cssRgba(argb(theme.chrome.raised)))
                              .arg(std::lround(theme.radii().xs)));

    arrow_->setPixmap(
        terminal::lucideIcon(state_.expanded ? kHistoryOpenGlyph : kHistoryClosedGlyph, 18,
                             softText(theme), this)
            .pixmap(18, 18));
    // Reads the label set above, so it has to stay after number_ gets its text.
    summary_->setAccessibleName(number_->text());

    details_->setVisible(state_.expanded);
    caption_->setText(state_.before ? words.diff() : words.first());
    restore_->setText(words.restore());
    restore_->setAccessibleName(words.restore());
    restore_->setVisible(static_cast<bool>(state_.onRestore));
    // The diff is worked out only for an open tile; an unchanged pair of texts is not redone.
    if (state_.expanded)
        diff_->setTexts(state_.before ? state_.before->text : QString(), version.text);
}

// --- HistoryView ---

HistoryView::HistoryView(StrategyController& controller, Options options, QWidget* parent)
    : QWidget(parent),
      attachment_(controller),
      controller_(controller),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("history-view"));
    QVBoxLayout* column = bareColumn(this, 0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 12, 6);
    header->setSpacing(6);
    back_ = new QPushButton(this);
    back_->setObjectName(QStringLiteral("history-back"));
    back_->setFlat(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIconSize(QSize(16, 16));
    connect(back_, &QPushButton::clicked, this, [this] {
        if (options_.onClose)
            options_.onClose();
    });
    header->addWidget(back_);
    title_ = terminal::plainLabel(this);
    header->addWidget(title_, 1);
    column->addLayout(header);
    auto* line = historyDivider(this);
    // refresh finds the header's line by this name to repaint it; the lines between tiles carry no
    // name and are reached through dividers_.
    line->setObjectName(QStringLiteral("history-divider"));
    column->addWidget(line);

    none_ = terminal::plainLabel(this);
    none_->setObjectName(QStringLiteral("history-none"));
    none_->setAlignment(Qt::AlignCenter);
    // This label and the scroll area share the same stretch, and refresh shows just one of them,
    // which then fills the space under the header.
    column->addWidget(none_, 1);

    scroll_ = new QScrollArea(this);
    QScrollArea* scroll = scroll_;
    scroll->setObjectName(QStringLiteral("history-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    list_ = new QWidget(scroll);
    column_ = bareColumn(list_, 0);
    column_->setContentsMargins(0, 4, 0, 4);
    column_->addStretch(1);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    // Set before the first refresh, so the newest tile is already built open. Later versions do
    // not change which one is open.
    if (!controller_.versions().empty())
        expanded_ = controller_.versions().front().version;
    listener_ = controller_.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
    // Started after the first refresh, so the tiles are up without results lines while the report
    // is on its way.
    core::detach(loadResults(), QStringLiteral("history: loading results failed"));
}

HistoryView::~HistoryView() = default;

VersionTile* HistoryView::tile(std::int64_t version) const {
    const auto found = byVersion_.find(version);
    return found == byVersion_.end() ? nullptr : found->second;
}

// Matches the tiles to the controller's versions by number: a known version keeps its widget and
// gets a new state, a new one gets a new tile, and one that is gone loses its tile. Keeping
// widgets matters because a tile's own click handler can lead here.
void HistoryView::refresh() {
    const i18n::Translations& texts = i18n::t();
    const auto& words = texts.strategy.versions;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    back_->setText(words.back());
    back_->setAccessibleName(words.back());
    back_->setIcon(terminal::lucideIcon(kHistoryBackGlyph, 16, argb(theme.chrome.text), this));
    title_->setText(words.title());
    terminal::setLabelLook(title_, interfaceFont(15, QFont::DemiBold), argb(theme.chrome.text));
    none_->setText(words.none());
    terminal::setLabelLook(none_, interfaceFont(12), softText(theme));
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("history-divider")))
        paintHistoryDivider(line, theme);

    const std::vector<api::StrategyVersionWire>& versions = controller_.versions();
    none_->setVisible(versions.empty());
    scroll_->setVisible(!versions.empty());

    const std::optional<api::StrategyStatusWire>& status = controller_.status();
    // Until a status has arrived, restoring is allowed; only a status that says unavailable takes
    // the button away.
    const bool restorable = !status || status->available;
    std::map<std::int64_t, VersionTile*> kept;
    std::vector<VersionTile*> order;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const api::StrategyVersionWire& version = versions[i];
        // A number the server sent twice is shown once.
        if (kept.contains(version.version))
            continue;
        // The list runs newest first, so the next entry is the older version to compare with: for
        // 5, 4, 3 the tile of 5 gets 4, and 3 gets none.
        VersionTileState state{
            .version = version,
            .before = i + 1 < versions.size() ? std::optional(versions[i + 1]) : std::nullopt,
            .current = status && status->version == version.version,
            .expanded = expanded_ == version.version,
            .onTap = [this, number = version.version] { tap(number); },
        };
        // Once the report is in, a version without an entry gets an empty list, not an absent one,
        // so its results line still appears.
        if (results_) {
            const auto found = results_->find(version.version);
            state.trades = found == results_->end() ? std::vector<api::TradeWire>{} : found->second;
        }
        // The callback keeps its own copy of the text, because it runs later, when the
        // controller's list may have changed.
        if (restorable)
            state.onRestore = [this, text = version.text] { restore(text); };
        // The local variable hides the method of the same name, hence this->.
        VersionTile* tile = this->tile(version.version);
        if (tile)
            tile->setState(std::move(state));
        else
            tile = new VersionTile(std::move(state), list_);
        kept[version.version] = tile;
        order.push_back(tile);
    }
    // Old tiles go only after the new ones are made, so a new tile cannot land on the address of
    // an old one still listed in tiles_. The pointer comparison below depends on that to notice a
    // replaced tile.
    for (const auto& [number, tile] : byVersion_) {
        if (!kept.contains(number))
            delete tile;
    }
    byVersion_ = std::move(kept);
    // A poll that changes nothing leaves the layout alone.
    const bool reordered = order != tiles_;
    tiles_ = std::move(order);
    if (reordered)
        layOutTiles(theme);
    else
        for (QFrame* line : dividers_)
            paintHistoryDivider(line, theme);
}

// The tiles in the controller's order with a divider between each two.
void HistoryView::layOutTiles(const terminal::TerminalTheme& theme) {
    // Deletes the layout items, not the widgets, which stay children of list_ and are added again
    // below. The closing stretch goes too.
    while (QLayoutItem* item = column_->takeAt(0))
        delete item;
    // The empty case is separate because the size is unsigned: 0 - 1 would wrap to a huge count.
    const std::size_t needed = tiles_.empty() ? 0 : tiles_.size() - 1;
    while (dividers_.size() < needed)
        dividers_.push_back(historyDivider(list_));
    while (dividers_.size() > needed) {
        delete dividers_.back();
        dividers_.pop_back();
    }
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        if (i > 0) {
            paintHistoryDivider(dividers_[i - 1], theme);
            column_->addWidget(dividers_[i - 1]);
        }
        column_->addWidget(tiles_[i]);
    }
    // Takes up the spare height so that a short list stays at the top.
    column_->addStretch(1);
}

// Toggles: with 7 open, a tap on 7 closes it and a tap on 5 opens 5 in its place.
void HistoryView::tap(std::int64_t version) {
    expanded_ = expanded_ == version ? std::nullopt : std::optional(version);
    refresh();
}

// The text is taken by value, so it stays valid even if the edit refreshes the view and replaces
// the callback it came from. onClose comes last, so nothing here uses the view after it.
void HistoryView::restore(QString text) {
    controller_.edit(text);
    if (options_.onClose)
        options_.onClose();
}

QCoro::Task<void> HistoryView::loadResults() {
    const std::vector<api::StrategyVersionWire>& versions = controller_.versions();
    if (versions.empty())
        co_return;
    // The last entry is the oldest: saves at 3000, 2000 and 1000 make the report start at 1000.
    // The versions reference is not used after the await, when the list may have changed.
    const std::int64_t fromMs = versions.back().createdAtMs;
    const std::int64_t toMs = controller_.clock().nowMilliseconds();
    // The view can be destroyed while the report is awaited. This pointer lives in the coroutine
    // and turns null then, and the results wait in a local until it has been checked.
    QPointer<HistoryView> self(this);
    std::optional<VersionResults> results;
    try {
        const api::StrategyReportWire report = co_await controller_.report(fromMs, toMs);
        results = resultsByVersion(report.trades);
    } catch (...) {
        // A failed report only leaves the results lines out.
        co_return;
    }
    if (!self)
        co_return;
    // Stored first, since refresh reads results_ to give each tile its trades.
    results_ = std::move(results);
    refresh();
}

}  // namespace pm::app::strategy
