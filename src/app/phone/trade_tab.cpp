/*
 * Builds the Trade tab as one column: header, view bar, a stack of views, then the trade strip or,
 * under the chat, a bare spacer. The first refresh() builds the column, and until then the tab has
 * no desk and ignores layout and view changes. View buttons, chat requests and opened symbols all
 * end in choose(), which makes a view when it is first shown, tells the bar and lays the tab out
 * again. Full screen is held by the tab: the chart's button only asks for it through a callback
 * and is told the result.
 */
#include "app/phone/trade_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/chat/ui/chat_panel.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_header.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/trade_actions.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/book_panel.h"
#include "app/terminal/ui/chart_controls/chart_bar.h"
#include "app/terminal/ui/chart_controls/indicator_settings_dialog.h"
#include "app/terminal/ui/chart_controls/snap_back.h"
#include "app/terminal/ui/quote_panel.h"
#include "app/terminal/ui/window_context.h"
#include "chart/renderer/chart_gestures_view.h"
#include "core/detach.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace trade_tab {

// The enumerator's value is the slot in buttons_, placeholders_ and views_, so a view's value must
// stay within the size of those arrays.
std::size_t indexOf(TradeView view) {
    return static_cast<std::size_t>(view);
}

// The chart theme's soft text colour is optional; without one its normal text colour is used.
// theme.chart is dereferenced unchecked, so it must be set.
QColor softOf(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

}  // namespace trade_tab

// These names go into object names such as "trade-view-book" and "trade-view-page-book", so they
// are fixed and untranslated, unlike the labels of tradeViewLook().
QString tradeViewName(TradeView view) {
    switch (view) {
        case TradeView::chart:
            return QStringLiteral("chart");
        case TradeView::book:
            return QStringLiteral("book");
        case TradeView::quote:
            return QStringLiteral("quote");
        case TradeView::chat:
            return QStringLiteral("chat");
    }
    return QStringLiteral("chart");
}

// The label is read from the translations on each call, so callers get a new language by asking
// again. The number is the character ViewTab draws with the icon font and has to fit one QChar.
TradeViewLook tradeViewLook(TradeView view) {
    const auto& texts = i18n::t().phone.trade;
    switch (view) {
        case TradeView::chart:
            return {58536, texts.chart()};
        case TradeView::book:
            return {57439, texts.book()};
        case TradeView::quote:
            return {57400, texts.quote()};
        case TradeView::chat:
            return {58381, texts.chat()};
    }
    return {58536, texts.chart()};
}

// --- ViewTab ---

ViewTab::ViewTab(TradeView view, QWidget* parent) : QAbstractButton(parent), view_(view) {
    setObjectName(QStringLiteral("trade-view-") + tradeViewName(view));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedWidth(kWidth);
    clickOnEnter(*this);
    refresh();
}

// Only the texts are renewed here. Colours need no more than a repaint, because paintEvent() looks
// the theme up each time.
void ViewTab::refresh() {
    const QString label = tradeViewLook(view_).label;
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void ViewTab::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    painter.setPen(selected ? terminal::argb(theme.chrome.text) : trade_tab::softOf(theme));
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), kIconSize));
    painter.drawText(rect(), Qt::AlignCenter, QString(QChar(tradeViewLook(view_).icon)));
    if (selected) {
        painter.fillRect(QRect(0, height() - kUnderline, width(), kUnderline),
                         terminal::argb(theme.chrome.accent));
    }
    if (hasFocus()) {
        painter.setPen(QPen(terminal::argb(theme.chrome.accent), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so an inset of 1.5 covers exactly the second pixel
        // in from each edge. A whole-number inset would smear the ring over two pixels with
        // antialiasing on.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

// --- TradeBar ---

TradeBar::TradeBar(terminal::SymbolDesk& desk, std::function<void(TradeView)> onChoose,
                   QWidget* parent)
    : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("trade-bar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom border is painted under the row.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);

    controlsArea_ = new QScrollArea(this);
    controlsArea_->setObjectName(QStringLiteral("trade-bar-controls"));
    controlsArea_->setFrameShape(QFrame::NoFrame);
    controlsArea_->setWidgetResizable(true);
    controlsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controlsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controlsArea_->viewport()->setAutoFillBackground(false);
    controls_ = new terminal::ui::ChartControls(desk_);
    controls_->setAutoFillBackground(false);
    // The scroll area takes ownership here, which is why the controls were created without a
    // parent.
    controlsArea_->setWidget(controls_);
    row->addWidget(controlsArea_, 1);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("trade-bar-label"));
    label_->setTextFormat(Qt::PlainText);
    label_->setContentsMargins(12, 0, 8, 0);
    // The layout ignores the text's own width. Otherwise the label's width would depend on the
    // text that refresh() cuts to that same width.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);

    // This widget only reserves a column 1 wide in the row; paintEvent() of the bar draws the line
    // in it.
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("trade-bar-divider"));
    divider->setFixedWidth(1);
    row->addWidget(divider);
    for (TradeView view : kTradeViews) {
        auto* button = new ViewTab(view, this);
        buttons_[trade_tab::indexOf(view)] = button;
        // A click leaves the bar's view_ alone. It reports the view to the owner, which answers
        // through setView(). Each connection holds its own copy of onChoose.
        connect(button, &QAbstractButton::clicked, this, [onChoose, view] { onChoose(view); });
        row->addWidget(button);
    }
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    // setView() returns early for the view already held, so the starting view gets its label,
    // visibility and checked button from this call.
    refresh();
}

void TradeBar::setView(TradeView view) {
    if (view == view_) {
        return;
    }
    view_ = view;
    refresh();
}

void TradeBar::refresh() {
    const bool chart = view_ == TradeView::chart;
    controlsArea_->setVisible(chart);
    label_->setVisible(!chart);
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QFont font = label_->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    label_->setFont(font);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, terminal::argb(theme.chrome.text));
    label_->setPalette(palette);
    const QString text = tradeViewLook(view_).label;
    // One line, cut with an ellipsis.
    const int room = std::max(0, label_->contentsRect().width());
    // contentsRect() already leaves out the side margins of 12 and 8, so a label 120 wide has 100
    // for its text. With no room yet the full text is set, and a later resize cuts it.
    label_->setText(room > 0 ? QFontMetrics(font).elidedText(text, Qt::ElideRight, room) : text);
    // Screen readers get the whole label even when the visible one is cut.
    label_->setAccessibleName(text);
    for (ViewTab* button : buttons_) {
        button->setChecked(button->view() == view_);
        button->refresh();
    }
    update();
}

void TradeBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // refresh() also passes the new language on to the view buttons, so their tooltips change
    // together with the label.
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

void TradeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The label is cut to the room it has now.
    refresh();
}

void TradeBar::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    const QColor border = terminal::argb(theme.chrome.border);
    painter.fillRect(QRect(0, height() - 1, width(), 1), border);
    // The divider before the view buttons.
    const ViewTab* first = buttons_.front();
    // With no spacing in the row, the column left of the first button is the divider's. This needs
    // slot 0 to be the leftmost button. At a height of 48 the line covers rows 8 to 38, leaving 8
    // clear rows above the border in row 47.
    painter.fillRect(QRect(first->x() - 1, 8, 1, height() - 17), border);
}

// --- FullScreenButton ---

FullScreenButton::FullScreenButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("chart-full-screen"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(kArea, kArea);
    clickOnEnter(*this);
    retitle();
}

// Called with the state the tab has settled on. The button does not flip itself when clicked.
void FullScreenButton::setOn(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    retitle();
    update();
}

// The text names what a press will do, not the present state: while on, it offers to exit.
void FullScreenButton::retitle() {
    const auto& texts = i18n::t().phone.trade;
    const QString tip = on_ ? texts.exitFullScreen() : texts.fullScreen();
    setToolTip(tip);
    setAccessibleName(tip);
}

void FullScreenButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retitle();
    }
}

void FullScreenButton::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor raised = terminal::argb(theme.chrome.raised);
    // The theme colour's own alpha is scaled, not replaced: 1.0 becomes 0.85 and 0.5 becomes
    // 0.425, so the chart shows through the circle.
    raised.setAlphaF(raised.alphaF() * 0.85);
    const QRectF circle((width() - kCircle) / 2.0, (height() - kCircle) / 2.0, kCircle, kCircle);
    painter.setBrush(raised);
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    // Half a pixel inwards keeps the outline, 1 wide, inside the circle's square.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(terminal::argb(theme.chrome.text));
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), kIconSize));
    painter.drawText(circle, Qt::AlignCenter, QString(QChar(on_ ? kExit : kEnter)));
}

// --- ChartView ---

ChartView::ChartView(terminal::SymbolDesk& desk, std::function<void(bool)> onFullScreen,
                     QWidget* parent)
    : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("trade-chart"));
    gestures_ = new chart::ChartGestures(&desk_.chart(), core::Clock::system(), this);
    live_ = new terminal::ui::LiveChip(desk_, this);
    button_ = new FullScreenButton(this);
    // Sends the wanted state, the opposite of the current one. The icon changes only when the
    // owner calls setFullScreen() back.
    connect(button_, &QAbstractButton::clicked, this,
            [this, onFullScreen] { onFullScreen(!button_->on()); });
    place();
}

void ChartView::setFullScreen(bool on) {
    button_->setOn(on);
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Example: in a 400 by 300 view with axes of 60 and 24 and a button area of 44, the button goes to
// x 296, y 232. A chip of 80 by 20 goes to x 260, y 212, so both end at x 340, where the price
// axis starts.
void ChartView::place() {
    gestures_->setGeometry(rect());
    // Without a theme both axes count as 0 and the column sits in the view's own corner.
    const chart::ChartThemePtr& theme = desk_.chart().theme();
    const int right = theme ? static_cast<int>(theme->priceAxisWidth) : 0;
    const int bottom = theme ? static_cast<int>(theme->timeAxisHeight) : 0;
    // A column aligned to the end: the chip above the button, inside the plot area.
    const int x = width() - right - FullScreenButton::kArea;
    const int y = height() - bottom - FullScreenButton::kArea;
    button_->move(x, y);
    const QSize chip = live_->sizeHint();
    live_->setGeometry(width() - right - chip.width(), y - chip.height(), chip.width(),
                       chip.height());
    // The gesture layer covers the whole view, so the chip and the button must be above it to get
    // their own presses.
    live_->raise();
    button_->raise();
}

// --- TradeTab ---

TradeTab::TradeTab(QWidget* parent) : PhoneTabPage(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    connect(this, &PhoneTabPage::bottomInsetChanged, this, [this] { relayout(); });
}

TradeTab::~TradeTab() = default;

// Null until the chart view has been made, so callers have to check.
ChartView* TradeTab::chartView() const {
    return qobject_cast<ChartView*>(viewWidget(TradeView::chart));
}

// Runs once, from the first refresh(). Only addresses of the floor's objects are kept, so they
// must outlive the tab. The header, bar and views work on desk, while the trade strip gets
// tradeDesk.
void TradeTab::build(const PhoneFloor& floor) {
    desk_ = &floor.desk;
    feed_ = &floor.feed;
    tradeDesk_ = &floor.tradeDesk;
    chat_ = &floor.chat;
    header_ = new PhoneHeader(floor.desk, floor.feed, this);
    bar_ = new TradeBar(
        floor.desk, [this](TradeView view) { choose(view); }, this);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("trade-views"));
    for (TradeView view : kTradeViews) {
        // Views never shown stay empty placeholders.
        auto* placeholder = new QWidget(stack_);
        placeholders_[trade_tab::indexOf(view)] = placeholder;
        stack_->addWidget(placeholder);
    }
    actions_ = new TradeActions(floor.tradeDesk, this);
    // Takes the trade strip's place under the chat and keeps the bottom inset free there.
    chatStrip_ = new QWidget(this);
    chatStrip_->setObjectName(QStringLiteral("trade-chat-strip"));
    column_->addWidget(header_);
    column_->addWidget(bar_);
    column_->addWidget(stack_, 1);
    column_->addWidget(actions_);
    column_->addWidget(chatStrip_);
    intents_ = desk_->chart().intents().listen(
        [this](const chart::ChartIntent& intent) { onIntent(intent); });
}

void TradeTab::refresh(const PhoneFloor& floor, const PhoneRequests& requests) {
    if (desk_ == nullptr) {
        build(floor);
        // Made with a chat request: the chat first, the chart built as well.
        const bool chat = requests.chat.has_value();
        if (chat) {
            // Marks the request as seen, so that a later refresh() carrying the same one does not
            // pull the user back to the chat.
            seenChat_ = requests.chat->serial();
        }
        choose(TradeView::chart);
        if (chat) {
            choose(TradeView::chat);
        }
        return;
    }
    takeChatRequest(requests);
}

void TradeTab::takeChatRequest(const PhoneRequests& requests) {
    if (!isNewRequest(requests.chat, seenChat_)) {
        return;
    }
    seenChat_ = requests.chat->serial();
    choose(TradeView::chat);
    // One pending timer is enough: a second request arriving before it fires still switches to the
    // chat but queues nothing more.
    if (endFullScreenPending_) {
        return;
    }
    // After the frame, and only while the tab still lives.
    endFullScreenPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared when the timer fires, so the next request can queue its own.
        endFullScreenPending_ = false;
        setFullScreen(false);
    });
}

// Called by choose() once per view. The stack is the parent of each view and so owns it; the quote
// and chat panels open symbols through the tab.
QWidget* TradeTab::makeView(TradeView view) {
    const auto open = [this](QString symbol) { openSymbol(symbol); };
    switch (view) {
        case TradeView::chart:
            return new ChartView(
                *desk_, [this](bool on) { setFullScreen(on); }, stack_);
        case TradeView::book:
            return new terminal::BookPanel(*desk_, stack_);
        case TradeView::quote:
            return new terminal::QuotePanel(*desk_, *feed_, open, stack_);
        case TradeView::chat:
            return new chat::ChatPanel(
                {.chat = *chat_, .onSymbol = open, .touch = true, .catalog = &feed_->catalog()},
                stack_);
    }
    return nullptr;
}

void TradeTab::choose(TradeView view) {
    if (desk_ == nullptr) {
        return;
    }
    // Has to be set before relayout() below, which reads it to pick between the trade strip and
    // the chat spacer.
    view_ = view;
    const std::size_t at = trade_tab::indexOf(view);
    if (views_[at] == nullptr) {
        QWidget* made = makeView(view);
        made->setObjectName(QStringLiteral("trade-view-page-") + tradeViewName(view));
        QWidget* placeholder = placeholders_[at];
        // The new view goes in at the placeholder's index to keep the page order: with the
        // placeholder at 2, it moves to 3, and removing it leaves the view at 2.
        stack_->insertWidget(stack_->indexOf(placeholder), made);
        stack_->removeWidget(placeholder);
        // removeWidget() only takes the page out of the stack and does not delete it.
        delete placeholder;
        placeholders_[at] = nullptr;
        views_[at] = made;
    }
    stack_->setCurrentWidget(views_[at]);
    bar_->setView(view);
    relayout();
}

// Reached from the chart's button, the back key and chat requests. Asking for the current state
// does nothing.
void TradeTab::setFullScreen(bool on) {
    if (on == fullScreen_) {
        return;
    }
    // Stored before relayout(), which hides the header and bar by it.
    fullScreen_ = on;
    if (ChartView* chart = chartView()) {
        chart->setFullScreen(on);
    }
    relayout();
    // Without a navigation parent the tab still hides its own header and bar.
    if (PhoneNav* nav = PhoneNav::find(this)) {
        nav->setBarHidden(on);
    }
}

// True means the key was used up here; false leaves it to the caller.
bool TradeTab::goBack() {
    // A back key ends full screen; it never leaves the tab.
    if (fullScreen_) {
        setFullScreen(false);
        return true;
    }
    return false;
}

// Sets everything from fullScreen_, view_ and the bottom inset, so it can be repeated at any time.
// Full screen hides the header and the bar but not the trade strip.
void TradeTab::relayout() {
    if (desk_ == nullptr) {
        return;
    }
    header_->setVisible(!fullScreen_);
    bar_->setVisible(!fullScreen_);
    const bool chat = view_ == TradeView::chat;
    actions_->setVisible(!chat);
    actions_->setBottomInset(bottomInset());
    chatStrip_->setVisible(chat);
    chatStrip_->setFixedHeight(bottomInset());
}

void TradeTab::onIntent(const chart::ChartIntent& intent) {
    // Null for the chart's other kinds of intent, which are dropped below.
    const auto* settings = std::get_if<chart::IndicatorSettingsRequested>(&intent);
    // Only while Trade is the tab shown.
    if (settings == nullptr || !tickersEnabled() || desk_ == nullptr) {
        return;
    }
    core::detach(terminal::ui::showIndicatorSettings(this, &desk_->chart(), settings->uid()),
                 QStringLiteral("phone trade: the study settings failed: "));
}

// Passed to the quote and chat panels as their callback. choose() deletes placeholders but no
// finished view, so the calling panel is hidden, not destroyed, by the switch to the chart.
void TradeTab::openSymbol(const QString& symbol) {
    if (PhoneNav* nav = PhoneNav::find(this)) {
        nav->openChart(symbol);
    }
    choose(TradeView::chart);
}

}  // namespace pm::app::phone
