/*
 * Draws the block at the top of the Home tab and keeps it current from two directions. Account
 * changes are pushed by the feed's listener into HomeValue::refresh, while the equity curve and
 * the rank are pulled by two ShownRefresh timers that run only while the page has its tickers
 * enabled. Loaded data is stored first (curve_, rank_) and then drawn from there, so a failed load
 * leaves the previous picture standing. The equity passes through RollingPace before it reaches
 * the rolling figure. Loads are coroutines that may outlive their widget, so they check a guard
 * after the wait before touching members.
 */
#include "app/phone/home_value.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_animations.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/rolling_number.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/sparkline_view.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "platform/animation_setting.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace home_value {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr int kRankIcon = 58227;
// The height of the whole widget, not of the drawn pill: paintEvent centres a lower pill in it, so
// the area that takes taps is taller than what is seen.
constexpr int kPillHeight = 44;

// A theme may leave textSoft unset; the chart's normal text colour then stands in.
QColor softColour(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Changes WindowText alone, the role a QLabel draws its text with, on a copy of the label's
// palette, so the other roles stay as they were.
void colourLabel(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

}  // namespace home_value

// --- RankSource ---

QCoro::Task<std::optional<int>> RankSource::today() {
    // The app's client is looked up at each call and not kept, so the shared source from
    // constant() can be made before anyone asks for a rank.
    api::EndpointExchange& exchange = exchange_ != nullptr ? *exchange_ : auth::client().exchange;
    const std::vector<api::LeaderRow> rows =
        co_await exchange.leaderboard(api::LeaderPeriod::day, 1);
    co_return rankOfYou(rows);
}

// Built on the first call and alive until the process ends, so a HomeRank can hold it by
// reference.
RankSource& RankSource::constant() {
    static RankSource source;
    return source;
}

std::optional<int> rankOfYou(const std::vector<api::LeaderRow>& rows) {
    const auto mine =
        std::find_if(rows.begin(), rows.end(), [](const api::LeaderRow& row) { return row.you; });
    if (mine == rows.end()) {
        return std::nullopt;
    }
    return mine->rank;
}

// --- the change line ---

std::optional<HomeChange> homeChangeLine(const std::vector<terminal::EquityPoint>& curve,
                                         double equity, std::int64_t nowMs,
                                         const i18n::Translations& t, const i18n::Fmt& fmt) {
    // Without a first point there is nothing to compare with, and HomeValue::refresh hides both
    // the text and the line.
    if (curve.empty()) {
        return std::nullopt;
    }
    const terminal::EquityPoint& first = curve.front();
    // The front of the curve is taken as its oldest point; the order is not checked here. With a
    // first equity of 1000 and a value of 1012.5 the change is 12.5 and the percentage 12.5 / 1000
    // * 100 = 1.25.
    const double change = equity - first.equity;
    QString text = fmt.signed_(change, 2);
    // Guards the division below; the amount alone is shown then.
    if (first.equity != 0.0) {
        text += QStringLiteral(" (") +
                fmt.percent(change / first.equity * 100.0, {.decimals = 2, .signed_ = true}) +
                QStringLiteral(")");
    }
    // The amount goes into a translated sentence that may run right to left, so it is marked as
    // left-to-right text before it is inserted.
    const QString kept = fmt.ltr(text);
    const auto& texts = t.phone.home;
    // A point exactly 86,400,000 ms old is no longer under a day and gets the last-day wording;
    // one a millisecond younger is shown with its clock time.
    if (first.timeMs > nowMs - home_value::kDayMs) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(first.timeMs);
        return HomeChange{change, texts.changeSince({.change = kept, .time = fmt.time(start)})};
    }
    return HomeChange{change, texts.changeLastDay({.change = kept})};
}

// --- ShownRefresh ---

void ShownRefresh::setTicking(bool ticking) {
    if (ticking == ticking_) {
        return;
    }
    ticking_ = ticking;
    timer_.cancel();
    if (ticking_) {
        trigger();
        timer_ = timers_.periodic(kInterval, [this] { trigger(); });
    }
}

void ShownRefresh::trigger() {
    // The timer, setTicking and outside callers such as the trades listener all come through here,
    // so hiding the tab or a load under way holds them back alike.
    if (!ticking_ || loading_) {
        return;
    }
    core::detach(run(), QStringLiteral("home: "));
}

QCoro::Task<void> ShownRefresh::run() {
    // The guard is taken before the first wait, because the owner may be destroyed while the load
    // is suspended; loading_ is then left alone.
    const core::LifeGuard alive = life_.guard();
    loading_ = true;
    // The exception must end here: loading_ is cleared after the catch, and if it stayed true
    // every later trigger would be dropped.
    try {
        QCoro::Task<void> load = load_();
        co_await std::move(load);
    } catch (const std::exception&) {
        // Silent: the last good data stays on screen.
    }
    if (alive) {
        loading_ = false;
    }
}

// --- RollingPace ---

void RollingPace::set(double value) {
    latest_ = value;
    if (!hold_.isActive()) {
        showLatest();
    }
}

void RollingPace::showLatest() {
    // An unchanged value starts no new hold, which is what ends the chain of timers; the next
    // different value then shows without waiting.
    if (shown_ && *shown_ == latest_) {
        return;  // idle until the next value
    }
    shown_ = latest_;
    // The hold starts before the value is handed out, so a set() made from within show_ waits its
    // turn and does not recurse.
    hold_ = timers_.singleShot(kHold, [this] { showLatest(); });
    show_(latest_);
}

// --- HomeRank ---

HomeRank::HomeRank(terminal::SymbolDesk& desk, HomeValueOptions options, QWidget* parent)
    : QAbstractButton(parent),
      desk_(nullptr),
      source_(options.rank != nullptr ? *options.rank : RankSource::constant()),
      refresh_(options.clock != nullptr ? *options.clock : core::Clock::system(),
               [this] { return load(); }) {
    setObjectName(QStringLiteral("home-rank"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    clickOnEnter(*this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The navigation is looked up at the time of the tap from this widget; where none is found the
    // tap does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (PhoneNav* nav = PhoneNav::find(this)) {
            nav->showMore(MoreSection::ranks);
        }
    });
    setDesk(desk);
    refreshLook();
}

void HomeRank::setDesk(terminal::SymbolDesk& desk) {
    if (desk_ == &desk) {
        return;
    }
    desk_ = &desk;
    // A change in the desk's trades can move the rank, so it asks at once and does not wait for
    // the minute. Assigning the handle replaces the one held for the former desk.
    trades_ = desk.tradesVersion().addListener([this] { refresh_.trigger(); });
}

QCoro::Task<void> HomeRank::load() {
    // The pill can be deleted while the answer is awaited; the pointer is then null and no member
    // may be touched.
    const QPointer<HomeRank> self(this);
    QCoro::Task<std::optional<int>> asked = source_.today();
    const std::optional<int> rank = co_await std::move(asked);
    if (!self) {
        co_return;
    }
    // This engages the outer optional even when the answer is none, which is how "loaded but
    // unranked" differs from "not loaded yet". If today() throws, the line is not reached and the
    // last rank stays.
    rank_ = rank;
    refreshLook();
}

QString HomeRank::label() const {
    if (!rank_) {
        return {};
    }
    const auto& texts = i18n::t().phone.home;
    if (!*rank_) {
        return texts.unranked();
    }
    return texts.rank({.rank = i18n::Fmt::current().number(**rank_, 0)});
}

// Needed after a change of rank, language or font: the width depends on the text, so the layout
// must be told through updateGeometry as well as the pill repainted.
void HomeRank::refreshLook() {
    const QString text = label();
    setAccessibleName(text);
    setVisible(rank_.has_value());
    updateGeometry();
    update();
}

QSize HomeRank::sizeHint() const {
    if (!rank_) {
        return {0, 0};
    }
    const QFontMetrics metrics(home_value::sizedFont(font(), 13, QFont::DemiBold));
    // Padding 10, icon 16, gap 6, text, padding 10 and 2 to spare. A text 90 wide gives 134;
    // paintEvent takes off 42 and has 92 left for it, so it is not elided. These numbers must
    // change together with those in paintEvent and minimumSizeHint.
    return {10 + 16 + 6 + metrics.horizontalAdvance(label()) + 10 + 2, home_value::kPillHeight};
}

QSize HomeRank::minimumSizeHint() const {
    return rank_ ? QSize(10 + 16 + 6 + 10, home_value::kPillHeight) : QSize(0, 0);
}

void HomeRank::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // The pill is as wide as its text in the language and font shown.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) {
        refreshLook();
    }
}

void HomeRank::paintEvent(QPaintEvent*) {
    if (!rank_) {
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont textFont = home_value::sizedFont(font(), 13, QFont::DemiBold);
    const QFontMetrics metrics(textFont);
    // With a font 16 high the pill is 24 high, centred in the 44 of the widget. The half-pixel
    // offsets below put the one-pixel outline on whole pixels, so it stays sharp and inside the
    // widget.
    const int pillHeight = std::min(height(), metrics.height() + 8);
    const QRectF pill(0.5, (height() - pillHeight) / 2.0 + 0.5, width() - 1.0, pillHeight - 1.0);
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    painter.setBrush(terminal::argb(theme.chrome.raised));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const bool ranked = rank_->has_value();
    const QColor soft = home_value::softColour(theme);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a right-to-left layout the icon moves to the right end and the text box starts at the
    // left padding; the widths stay the same.
    QRect icon(rtl ? width() - 10 - 16 : 10, 0, 16, height());
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), 16));
    painter.setPen(ranked ? terminal::argb(theme.chrome.accent) : soft);
    painter.drawText(icon, Qt::AlignCenter, QString(QChar(home_value::kRankIcon)));
    // Squeezed to its minimum of 42 the pill has no room for text, and the maximum keeps the width
    // from going negative below that.
    const int room = std::max(0, width() - 10 - 16 - 6 - 10);
    const QRect textBox(rtl ? 10 : 10 + 16 + 6, 0, room, height());
    painter.setFont(textFont);
    painter.setPen(ranked ? terminal::argb(theme.chrome.text) : soft);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading,
                     metrics.elidedText(label(), Qt::ElideRight, room));
    if (hasFocus()) {
        painter.setPen(QPen(terminal::argb(theme.chrome.accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
}

// --- HomeValue ---

HomeValue::HomeValue(terminal::SymbolDesk& desk, terminal::AccountFeed& feed,
                     HomeValueOptions options, QWidget* parent)
    : QWidget(parent),
      desk_(&desk),
      feed_(&feed),
      clock_(options.clock != nullptr ? *options.clock : core::Clock::system()),
      refresh_(clock_, [this] { return load(); }),
      pace_(clock_, [this](double value) {
          if (figure_ != nullptr) {
              figure_->setValue(value);
          }
      }) {
    setObjectName(QStringLiteral("home-value"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    label_ = new terminal::WrappedLabel(this);
    label_->setObjectName(QStringLiteral("home-value-label"));
    label_->setTextFormat(Qt::PlainText);
    // The label asks for no width of its own: the pill gets what it prefers and the label takes
    // the rest, wrapping when it must.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A long translation beside the rank takes a second line.
    label_->setWordWrap(true);
    // As high as the pill's widget, so the row does not jump when the rank first appears.
    label_->setMinimumHeight(44);
    top->addWidget(label_, 1);
    rank_ = new HomeRank(desk, options, this);
    top->addWidget(rank_, 0);
    column->addLayout(top);

    figure_ = new RollingNumber(this);
    figure_->setObjectName(QStringLiteral("home-equity"));
    column->addWidget(figure_);
    dash_ = new QLabel(QStringLiteral("—"), this);
    dash_->setObjectName(QStringLiteral("home-equity-dash"));
    column->addWidget(dash_);

    column->addSpacing(2);
    change_ = new QLabel(this);
    change_->setObjectName(QStringLiteral("home-change"));
    change_->setTextFormat(Qt::PlainText);
    column->addWidget(change_);
    column->addSpacing(10);
    line_ = new terminal::SparklineView(this);
    line_->setObjectName(QStringLiteral("home-equity-line"));
    line_->setFixedHeight(72);
    // Time runs from left to right on the line in right-to-left languages too.
    line_->setLayoutDirection(Qt::LeftToRight);
    line_->setStrokeWidth(2);
    column->addWidget(line_);

    // Listeners and the first refresh come last, since refresh uses the widgets made above without
    // testing for null.
    account_ = feed.account.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

HomeValue::~HomeValue() = default;

// The desk is only stored, to be asked at the next load; the pill compares desks for itself. The
// account listener is moved only for a different feed, and the block is then redrawn from the new
// feed's state.
void HomeValue::setFloor(terminal::SymbolDesk& desk, terminal::AccountFeed& feed) {
    desk_ = &desk;
    rank_->setDesk(desk);
    if (feed_ != &feed) {
        feed_ = &feed;
        account_ = feed.account.addListener([this] { refresh(); });
        refresh();
    }
}

// Connects anew on each call, so it is meant to be called once for a page. The signal reports
// later changes only, hence the direct setTicking with the page's present state; the same goes for
// the animation setting at the end.
void HomeValue::follow(PhoneTabPage& page) {
    connect(&page, &PhoneTabPage::tickersEnabledChanged, this,
            [this](bool enabled) { setTicking(enabled); });
    connect(&page, &QObject::destroyed, this, [this] { setTicking(false); });
    setTicking(page.tickersEnabled());
    platform::AnimationSetting& animations = phoneAnimations(&page);
    const QPointer<HomeValue> self(this);
    animations_ = animations.addListener([self, &animations] {
        if (self) {
            self->figure_->setAnimated(animations.enabled());
        }
    });
    figure_->setAnimated(animations.enabled());
}

void HomeValue::setTicking(bool ticking) {
    refresh_.setTicking(ticking);
    rank_->setTicking(ticking);
}

QCoro::Task<void> HomeValue::load() {
    const QPointer<HomeValue> self(this);
    QCoro::Task<std::vector<terminal::EquityPoint>> asked = desk_->equityCurve();
    // The wait may outlast the widget, so the curve is received in a local and moved into curve_
    // only after the check. The refresh that follows redraws the change and the line with it.
    std::vector<terminal::EquityPoint> curve = co_await std::move(asked);
    if (!self) {
        co_return;
    }
    curve_ = std::move(curve);
    refresh();
}

// Sets everything again from the stored state, so any trigger (account, theme, language, curve)
// can call it in any order and as often as needed.
void HomeValue::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const auto& t = i18n::t();
    label_->setText(t.phone.home.portfolioValue());
    label_->setFont(home_value::sizedFont(font(), 13, QFont::Normal));
    home_value::colourLabel(*label_, home_value::softColour(theme));

    QFont figureFont = home_value::sizedFont(font(), 30, QFont::Bold);
    figureFont.setFamily(terminal::kNumberFontFamily);
    // Held for the whole method, so the figure, the change and the line are worked out from one
    // and the same account state.
    const std::shared_ptr<const broker::AccountState> state = feed_->account.value();
    figure_->setFont(figureFont);
    figure_->setColour(terminal::argb(theme.chrome.text));
    dash_->setFont(figureFont);
    home_value::colourLabel(*dash_, terminal::argb(theme.chrome.text));
    // Exactly one of the figure and the dash is visible; the dash stands in while there is no
    // account state.
    figure_->setVisible(state != nullptr);
    dash_->setVisible(state == nullptr);
    if (state) {
        // The figure may lag by up to the one-second hold, while the change and the line below use
        // the new equity immediately.
        pace_.set(state->equity);
    }

    // Without an account state or a curve there is no change, and text and line are hidden
    // together.
    const std::optional<HomeChange> change =
        state ? homeChangeLine(curve_, state->equity, clock_.nowMilliseconds(), t, fmt)
              : std::nullopt;
    change_->setVisible(change.has_value());
    line_->setVisible(change.has_value());
    if (change) {
        QFont changeFont = home_value::sizedFont(font(), 13, QFont::DemiBold);
        changeFont.setFamily(terminal::kNumberFontFamily);
        change_->setFont(changeFont);
        change_->setText(change->text);
        home_value::colourLabel(*change_, terminal::argb(portfolioTone(theme, change->change)));
        std::vector<double> equities;
        equities.reserve(curve_.size() + 1);
        for (const terminal::EquityPoint& point : curve_) {
            equities.push_back(point.equity);
        }
        // The present equity closes the line, so it ends at the value the change was computed
        // from. A curve of 1000 and 1010 with 1012.5 now gives three points, and a curve of one
        // point still gives two.
        equities.push_back(state->equity);
        line_->setColors(terminal::argb(theme.chart->up), terminal::argb(theme.chart->down));
        line_->setCloses(std::move(equities));
    }
}

void HomeValue::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

}  // namespace pm::app::phone
