/*
 * Builds, lays out and paints the status line at the bottom of the trading screen, and assembles
 * and paints the bar at its top. The bottom bar works in three steps: refresh() gathers the desk's
 * state into a FloorStatusView, layoutFloorStatus() turns that view into boxes, and paintEvent()
 * draws the boxes. The first two steps rest on free functions that take their input as arguments,
 * so they give a result without a widget. view_ is the shared state: refresh() replaces it and
 * asks for a repaint only when the new view differs. The top bar holds no such state and leaves
 * its content to child widgets.
 */
#include "app/terminal/ui/status_bar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

namespace {

constexpr double kInset = 10;
constexpr double kDot = 8;
constexpr double kDotGap = 6;
constexpr double kItemGap = 10;
constexpr int kTextSize = 11;

double advance(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

}  // namespace

QString lastDataAgoText(std::chrono::microseconds age) {
    const auto& texts = i18n::t().status;
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const std::int64_t micros = age.count();
    // Whole units come from integer division, which cuts the rest off: 1,999,999 µs gives 1 and
    // reads as just now, 119.9 s gives 119 seconds, and 120 s is the first age shown in minutes,
    // as 2. There is no larger unit, so three hours read as 180 minutes.
    const std::int64_t seconds = micros / 1'000'000;
    if (seconds < 2) {
        return texts.justNow();
    }
    if (seconds < 120) {
        return texts.secondsAgo({.n = fmt.number(static_cast<double>(seconds), 0)});
    }
    const std::int64_t minutes = micros / 60'000'000;
    return texts.minutesAgo({.n = fmt.number(static_cast<double>(minutes), 0)});
}

QString serverAuthorityOf(const QUrl& address) {
    const QString host = address.host();
    const int port = address.port();
    // QUrl reports -1 when the address names no port, and the scheme's default is not filled in.
    // An IPv6 host then comes back without brackets, since they are needed only to tell its colons
    // from the one before the port.
    if (port < 0) {
        return host;
    }
    // An IPv6 host keeps its brackets before a port.
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}

FloorStatusView floorStatusView(market::FeedStatus status, const std::optional<QString>& loadError,
                                std::optional<std::chrono::microseconds> age, QString authority,
                                const TerminalTheme& theme) {
    const auto& texts = i18n::t().status;
    const chart::ChartTheme& chart = *theme.chart;
    // The theme may leave the strong and soft text colours unset; both then fall back to the
    // chart's plain text colour.
    FloorStatusView view{.authority = std::move(authority),
                         .strong = argb(chart.textStrong.value_or(chart.text)),
                         .soft = argb(chart.textSoft.value_or(chart.text))};
    // Connecting and stale share the warning colour, so the word alone tells them apart. There is
    // no default branch: a new feed status needs its own case, or the state text stays empty.
    switch (status) {
        case market::FeedStatus::live:
            view.state = texts.connected();
            view.stateColor = argb(chart.up);
            break;
        case market::FeedStatus::connecting:
            view.state = texts.connecting();
            view.stateColor = argb(theme.chrome.warning);
            break;
        case market::FeedStatus::stale:
            view.state = texts.noData();
            view.stateColor = argb(theme.chrome.warning);
            break;
        case market::FeedStatus::disconnected:
            view.state = texts.disconnected();
            view.stateColor = argb(chart.down);
            break;
    }
    if (age) {
        view.lastData = texts.lastData({.ago = lastDataAgoText(*age)});
    }
    // An empty error text counts as no error, so the layout reserves no box for it. The error does
    // not depend on the feed status and can stand beside a live feed.
    if (loadError && !loadError->isEmpty()) {
        view.error = *loadError;
    }
    return view;
}

FloorStatusFonts FloorStatusFonts::of(const QString& family) {
    FloorStatusFonts fonts{.state = QFont(family), .text = QFont(family)};
    fonts.state.setPixelSize(kTextSize);
    fonts.state.setWeight(QFont::DemiBold);
    fonts.text.setPixelSize(kTextSize);
    return fonts;
}

FloorStatusLine layoutFloorStatus(const FloorStatusView& view, QSizeF size,
                                  const FloorStatusFonts& fonts) {
    FloorStatusLine line;
    const double height = size.height();
    const double textHeight = QFontMetricsF(fonts.text).height();
    const double textTop = (height - textHeight) / 2;
    const auto textBox = [&](double left, double width) {
        return QRectF(left, textTop, width, textHeight);
    };
    // x runs from left to right and holds the right edge of what is placed so far. In a bar 24
    // high the dot lies at x 10 and y 8, and the state text begins at 10 + 8 + 6 = 24.
    double x = kInset;
    line.dot = QRectF(x, (height - kDot) / 2, kDot, kDot);
    x += kDot + kDotGap;
    // The state is measured in its own heavier font; measuring it with the text font could make
    // the box too narrow for the word.
    line.state = textBox(x, advance(fonts.state, view.state));
    x = line.state.right();
    if (view.lastData) {
        x += kItemGap;
        line.lastData = textBox(x, advance(fonts.text, *view.lastData));
        x = line.lastData->right();
    }
    const double authorityWidth = advance(fonts.text, view.authority);
    const double end = size.width() - kInset;
    if (view.error) {
        // The error gets at most half of what the fixed parts leave free; the rest stays as the
        // gap before the server address, which is never pushed off the bar.
        const double free = std::max(0.0, end - authorityWidth - (x + kItemGap));
        const QFontMetricsF metrics(fonts.text);
        line.errorText = metrics.elidedText(*view.error, Qt::ElideRight, free / 2);
        // The box shrinks to a short error's own width, while the minimum keeps it inside its
        // share even if the elided text measures wider.
        line.error = textBox(x + kItemGap, std::min(free / 2, advance(fonts.text, line.errorText)));
    }
    line.authority = textBox(end - authorityWidth, authorityWidth);
    return line;
}

// ---------------------------------------------------------------------------------------------

FloorStatusBar::FloorStatusBar(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("floor-status-bar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    deskListener_ = options_.desk.addListener([this] { refresh(); });
    // The age grows while no data arrives and the desk stays silent, so the timer is what moves
    // the text on.
    tick_ = options_.clock.periodic(kTick, [this] { refresh(); });
    // Language is switched off here because the callback below handles it and has to empty view_
    // first.
    WindowContext::keepFollowing(*this, [this] { refresh(); }, {.language = false});
    // A new language drops the shown line: every text is laid out again.
    WindowContext::followLanguage(*this, [this] {
        // Emptying view_ makes the comparison in refresh() fail, so a repaint follows even where
        // the new texts equal the old ones.
        view_ = {};
        refresh();
    });
    refresh();
}

FloorStatusBar::~FloorStatusBar() = default;

QSize FloorStatusBar::sizeHint() const {
    return {400, kHeight};
}

QString FloorStatusBar::authority() const {
    if (options_.serverAddress) {
        return serverAuthorityOf(options_.serverAddress());
    }
    // A standard exception from the client leaves the address empty instead of ending the refresh.
    // Since refresh() asks again at each tick, the address appears once the client can be reached.
    try {
        return serverAuthorityOf(auth::client().baseUrl());
    } catch (const std::exception&) {
        return {};  // no client yet
    }
}

void FloorStatusBar::refresh() {
    const SymbolDesk& desk = options_.desk;
    std::optional<std::chrono::microseconds> age;
    // Before the first frame there is no time to measure from; the age stays empty and the line
    // leaves that part out.
    if (const auto at = desk.lastFrameMonotonic()) {
        age =
            std::chrono::duration_cast<std::chrono::microseconds>(options_.clock.monotonic() - *at);
    }
    FloorStatusView next = floorStatusView(desk.status(), desk.loadError(), age, authority(),
                                           WindowContext::themeOf(this));
    // Most ticks in the minutes range end here: ages of 125 s and 126 s both read as 2 minutes, so
    // nothing is repainted.
    if (next == view_) {
        return;
    }
    view_ = std::move(next);
    setAccessibleName(view_.state);
    update();
}

FloorStatusLine FloorStatusBar::line() const {
    // Uses the same view, size and fonts as paintEvent(), so the boxes reported are the ones
    // painted.
    return layoutFloorStatus(view_, size(), FloorStatusFonts::of(uiFontFamily()));
}

void FloorStatusBar::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const FloorStatusFonts fonts = FloorStatusFonts::of(uiFontFamily());
    const FloorStatusLine line = layoutFloorStatus(view_, size(), fonts);
    QPainter painter(this);
    painter.fillRect(rect(), argb(theme.chrome.sunken));
    painter.fillRect(QRect(0, 0, width(), 1), argb(theme.chrome.border));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(view_.stateColor);
    painter.drawEllipse(line.dot);
    const auto text = [&](const QRectF& box, const QString& value, const QFont& font,
                          const QColor& color) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value);
    };
    text(line.state, view_.state, fonts.state, view_.strong);
    if (line.lastData && view_.lastData) {
        text(*line.lastData, *view_.lastData, fonts.text, view_.soft);
    }
    if (line.error) {
        // Draws the shortened text made for this box, not the full error in view_.
        text(*line.error, line.errorText, fonts.text, view_.stateColor);
    }
    text(line.authority, view_.authority, fonts.text, view_.soft);
}

// ---------------------------------------------------------------------------------------------

TopBar::TopBar(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("top-bar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // Inside the class kInset is TopBar's own 6, which hides the 10 used for the status line.
    row->setContentsMargins(kInset, 0, kInset, 0);
    row->setSpacing(0);
    search_ = options_.makeSearchButton
                  ? options_.makeSearchButton(options_.feed, options_.onPick, this)
                  : new SymbolSearchButton(options_.feed, options_.onPick, {}, this);
    // A maker may return null; the gap is then left out too, so the strip starts right at the
    // inset.
    if (search_ != nullptr) {
        row->addWidget(search_, 0, Qt::AlignVCenter);
        row->addSpacing(kGap);
    }
    strip_ = new AccountStrip(options_.desk, this);
    // The stretch of 1 against the button's 0 gives the strip all the width left over.
    row->addWidget(strip_, 1, Qt::AlignVCenter);
    row->addSpacing(kEndGap);
    // Colours only.
    WindowContext::keepFollowing(*this, [this] { update(); }, {.language = false});
}

TopBar::~TopBar() = default;

QSize TopBar::sizeHint() const {
    return {800, kHeight};
}

void TopBar::paintEvent(QPaintEvent*) {
    // The theme is read anew at each paint, which is why the callback in the constructor only
    // needs to call update().
    const TerminalTheme theme = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), argb(theme.chart->background));
    painter.fillRect(QRect(0, height() - 1, width(), 1), argb(theme.chrome.border));
}

}  // namespace pm::app::terminal
