/*
 * Shows a trader's public card in a modal dialog or a phone sheet, built from a leaderboard row
 * and a profile fetched in the background. openTraderProfile first turns a user id into a row,
 * then showTraderProfile picks the frame by the window's layout and builds the view. The view
 * fills its header from the row and starts a load in its constructor; below the header sits one
 * replaceable body, which holds either a note or the loaded profile. Every load ends by swapping
 * that body, unless the view has closed or a newer load has begun. The two painter widgets receive
 * plain numbers and colours through set() and know nothing of the profile data.
 */
#include "app/screens/profile/trader_profile_view.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_sheet.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/modal_views.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

namespace pm::app::screens {
namespace {

constexpr int kProfileAvatarSize = 52;
// Serves both as the dialog's width limit and as the width it opens with.
constexpr int kProfileDialogMaxWidth = 640;

QFont profileFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont profileFigureFont(int pixels) {
    QFont font(terminal::kNumberFontFamily);
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

// The colours come from the chart theme, so gains and losses here match those in the charts.
QColor profileToneColour(profile::ProfileTone tone, const terminal::TerminalTheme& theme) {
    switch (tone) {
        case profile::ProfileTone::up:
            return terminal::argb(theme.chart->up);
        case profile::ProfileTone::down:
            return terminal::argb(theme.chart->down);
        // Leaves the switch for the shared return below. With no default label, a compiler can
        // warn when a new tone is added without a case.
        case profile::ProfileTone::muted:
            break;
    }
    return terminal::argb(theme.textMuted());
}

// Shared builder for the text on the card. The label belongs to `parent`; the object name is set
// only when one is given, so unnamed labels cannot be looked up by name.
QLabel* profileLabel(QWidget* parent, const QString& text, const QFont& font, const QColor& colour,
                     const QString& name = {}) {
    QLabel* label = terminal::plainLabel(parent);
    label->setText(text);
    terminal::setLabelLook(label, font, colour);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

// Keeps a figure at the end of its row within a share of the row's width, its font scaled down
// (never up) when the text is wider.
class FitInRow : public QObject {
  public:
    static constexpr double kShare = 0.4;

    FitInRow(QWidget* row, QLabel* figure, int pixels)
        : QObject(row), row_(row), figure_(figure), pixels_(pixels) {
        // The row is both the watched widget and the QObject parent, so the filter is deleted
        // along with the row and callers need not keep a pointer to it.
        row->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == row_ && event->type() == QEvent::Resize) {
            fit();
        }
        // Returning false lets the row go on to handle its own resize; the filter only listens.
        return false;
    }

  private:
    // Runs on each resize of the row and not when the text changes, so the figure's text should be
    // in place before the row is laid out.
    void fit() {
        // At least one pixel, so a row with no width yet still gives a usable limit.
        const int room = std::max(1, static_cast<int>(row_->width() * kShare));
        QFont font = figure_->font();
        // Measures from the original size each time, not from the last fitted one, so the figure
        // grows back when the row widens again.
        font.setPixelSize(pixels_);
        const int natural = QFontMetrics(font).horizontalAdvance(figure_->text());
        // Smaller where it must, never below the smallest size: a figure still too wide takes
        // more of the row, whole.
        if (natural > room) {
            // Scales in proportion, and the integer division rounds down. In a row 300 wide the
            // room is 120; a 12 px figure that measures 160 gets 12 * 120 / 160 = 9 px, unless the
            // smallest text size is larger.
            font.setPixelSize(std::max(static_cast<int>(terminal::kSmallestTextPixels),
                                       pixels_ * room / natural));
        }
        // Setting a font makes the label update its geometry, so an unchanged one is not set
        // again.
        if (figure_->font() != font) {
            figure_->setFont(font);
        }
        // Measured again with the final font. When the smallest size stopped the scaling, the text
        // can still exceed the room, and the limit then rises to the text's width plus one pixel
        // so that it is not cut.
        figure_->setMaximumWidth(
            std::max(room, QFontMetrics(font).horizontalAdvance(figure_->text()) + 1));
    }

    QWidget* row_;
    QLabel* figure_;
    int pixels_;
};

}  // namespace

// --- DonutPainter ---

DonutPainter::DonutPainter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile-donut"));
    setFixedSize(kSize, kSize);
}

void DonutPainter::set(std::vector<double> shares, std::vector<QColor> colours, QColor track) {
    // Setting the same data again schedules no repaint. The shares are fractions of a full turn:
    // 0.25 is a quarter of the ring. They are drawn as given and are not normalised here.
    if (shares == shares_ && colours == colours_ && track == track_) {
        return;
    }
    shares_ = std::move(shares);
    colours_ = std::move(colours);
    track_ = track;
    update();
}

void DonutPainter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // The pen is centred on the circle, so half of the stroke falls outside it. With a side of 168
    // the stroke is 26.88 and the diameter 141.12; the outer edge lies at 70.56 + 13.44 = 84,
    // exactly half the side.
    const double thickness = side * kThickness;
    const double diameter = side - thickness;  // the stroke stays inside the area
    const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter,
                        diameter);
    QPen pen(track_, thickness);
    // Qt's default square cap would extend each arc past its ends and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // The full track goes first, so it shows through the gaps and wherever the shares do not fill
    // the turn.
    painter.drawEllipse(circle);

    const double turn = 2.0 * std::numbers::pi;
    // A lone slice gets no gap, otherwise its ring would show a cut where it meets itself.
    const double gap = shares_.size() >= 2 ? kGapRadians : 0.0;
    double start = 0.0;  // radians clockwise from 12 o'clock
    for (std::size_t i = 0; i < shares_.size(); ++i) {
        const double span = shares_[i] * turn;
        // A slice no wider than the gap would have a zero or negative sweep, and a negative one
        // would draw an arc the wrong way. With several slices this leaves out shares up to about
        // 0.4 % of the turn (0.025 / 2π).
        if (span > gap) {
            // A slice without a matching colour takes the track's colour, so a short colour list
            // does not read past its end.
            pen.setColor(i < colours_.size() ? colours_[i] : track_);
            painter.setPen(pen);
            // Half the gap is taken from each end, which keeps the slice centred in its span and
            // makes neighbouring slices stand one whole gap apart.
            const double from = start + gap / 2.0;
            const double sweep = span - gap;
            // The small tolerance absorbs rounding in the share. A single slice with a share below
            // 1 is still drawn as an arc.
            if (shares_.size() == 1 && sweep >= turn - 1e-9) {
                painter.drawEllipse(circle);  // a single slice closes the ring
            } else {
                // Qt's angles: 1/16 degree, counter-clockwise from 3 o'clock.
                const double startDegrees = 90.0 - from * 180.0 / std::numbers::pi;
                const double sweepDegrees = -sweep * 180.0 / std::numbers::pi;
                // Worked example: a first slice of 0.25 among several starts at 90 - 0.716 =
                // 89.284 degrees and sweeps -88.568, which gives 1429 and -1417 in sixteenths. The
                // negative sweep is what makes it run clockwise.
                painter.drawArc(circle, static_cast<int>(std::lround(startDegrees * 16)),
                                static_cast<int>(std::lround(sweepDegrees * 16)));
            }
        }
        start += span;  // a skipped slice still advances the next start
    }
}

// --- DayBarsPainter ---

DayBarsPainter::DayBarsPainter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile-days"));
    // Only the height is fixed; the bars spread over whatever width the layout gives.
    setFixedHeight(kHeight);
    setLayoutDirection(Qt::LeftToRight);
}

void DayBarsPainter::set(std::array<std::optional<double>, 30> values, QColor up, QColor down,
                         QColor baseline) {
    if (values == values_ && up == up_ && down == down_ && baseline == baseline_) {
        return;
    }
    values_ = values;
    up_ = up;
    down_ = down;
    baseline_ = baseline;
    update();
}

void DayBarsPainter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The largest absolute value sets the scale for both directions, so a gain and a loss of the
    // same size get bars of the same length.
    double scale = 0.0;
    for (const auto& value : values_) {
        scale = std::max(scale, value ? std::abs(*value) : 0.0);
    }
    const double slot = width() / 30.0;
    // A bar takes about two thirds of its slot, but at least one pixel. At a width of 300 the slot
    // is 10 and the bar 6.6, so bar k = 2 begins at 20 + 1.7 = 21.7.
    const double barWidth = std::max(1.0, slot * 0.66);
    const double middle = height() / 2.0;
    for (std::size_t k = 0; k < values_.size(); ++k) {
        const double left = k * slot + (slot - barWidth) / 2.0;
        const std::optional<double>& value = values_[k];
        // A day without a value gets a thin baseline mark. So do all days when each value present
        // is zero, which also keeps the division by `scale` below from dividing by zero.
        if (!value || scale == 0.0) {
            painter.fillRect(QRectF(left, middle - 0.5, barWidth, 1.0), baseline_);
            continue;
        }
        // The tallest bar stops one pixel short of the edge, and tiny values keep 1.5 pixels so
        // they stay visible. At a height of 56 the middle is 28: a value of -50 against a scale of
        // 100 gives 0.5 * 27 = 13.5 pixels, drawn downwards.
        const double height = std::max(1.5, std::abs(*value) / scale * (middle - 1.0));
        // A recorded zero counts as up and gets the shortest bar, which tells it apart from a day
        // with no value.
        if (*value >= 0) {
            painter.fillRect(QRectF(left, middle - height, barWidth, height), up_);
        } else {
            painter.fillRect(QRectF(left, middle, barWidth, height), down_);
        }
    }
}

// --- TraderProfileView ---

TraderProfileView::TraderProfileView(api::LeaderRow row, api::LeaderPeriod period,
                                     TraderProfileOptions options, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), period_(period), options_(std::move(options)) {
    setObjectName(QStringLiteral("trader-profile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    column_ = new QVBoxLayout(content);
    const int margin = compact() ? 16 : 24;
    column_->setContentsMargins(margin, margin, margin, margin);
    column_->setSpacing(14);
    column_->addWidget(makeHeader());
    // The stretch keeps header and body at the top. The body is later inserted at index 1, between
    // the header and this stretch, so that index depends on the order built here.
    column_->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Comes last because it shows the loading note at once, and that needs `column_` with the
    // header already in it.
    load();
}

TraderProfileView::~TraderProfileView() = default;

QSize TraderProfileView::sizeHint() const {
    // Taller than any window: the bottom sheet's cap decides the compact height.
    constexpr int kProfileSheetWanted = 1 << 20;
    const QSize natural = QWidget::sizeHint();
    return compact() ? QSize(natural.width(), kProfileSheetWanted) : natural;
}

bool TraderProfileView::compact() const {
    // An explicit choice wins over the window. Without either, the wide layout is used.
    if (options_.compact) {
        return *options_.compact;
    }
    const auto* window = terminal::WindowContext::find(this);
    return window != nullptr && window->isCompact();
}

void TraderProfileView::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter(this).fillRect(rect(), terminal::argb(theme.chart->background));
}

QWidget* TraderProfileView::makeHeader() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auth::Identity* identity = options_.identity;
    // The app's identity is looked up only for the viewer's own row and only when none was passed
    // in. If the lookup throws, `identity` stays null and the avatar below is built from the
    // handle instead.
    if (row_.you && identity == nullptr) {
        try {
            identity = &auth::Identity::instance();
        } catch (const std::exception& e) {
            core::logDebug(QStringLiteral("Profile avatar: ") + QString::fromUtf8(e.what()));
        }
    }
    if (row_.you && identity != nullptr) {
        avatar_ = new shell::TraderAvatar(*identity, kProfileAvatarSize, options_.avatar, header);
    } else {
        avatar_ = new shell::HandleAvatar(row_.handle, row_.github, std::nullopt,
                                          kProfileAvatarSize, options_.avatar, header);
    }
    avatar_->setObjectName(QStringLiteral("profile-avatar"));
    row->addWidget(avatar_, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    const QColor text = terminal::argb(theme.textPrimary());
    const QColor muted = terminal::argb(theme.textMuted());
    lines->addWidget(profileLabel(header, profile::profileHandle(row_),
                                  profileFont(17, QFont::Bold), text,
                                  QStringLiteral("profile-handle")));
    lines->addWidget(profileLabel(header, profile::standingLine(row_, period_), profileFont(13),
                                  muted, QStringLiteral("profile-standing")));
    lines->addWidget(profileLabel(header, profile::netLine(row_.net), profileFigureFont(14),
                                  profileToneColour(profile::toneOf(row_.net), theme),
                                  QStringLiteral("profile-net")));
    if (row_.github) {
        auto* link = new QPushButton(header);
        link->setObjectName(QStringLiteral("profile-github"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setText(QStringLiteral("github.com/") + row_.handle + QStringLiteral(" \u2197"));
        link->setToolTip(i18n::t().profile.openGitHub());
        link->setMinimumHeight(44);
        QPalette palette = link->palette();
        palette.setColor(QPalette::ButtonText, terminal::argb(theme.chrome.accent));
        link->setPalette(palette);
        const QUrl url = profile::gitHubProfileUrl(row_.handle);
        platform::UrlLauncher* launcher = options_.launcher;
        // Captures the URL and the launcher by value, so the handler does not read the view's
        // members. With `this` as context the connection ends with the view. A launcher passed in
        // the options must outlive the view, since only its pointer is kept.
        connect(link, &QPushButton::clicked, this, [url, launcher] {
            platform::UrlLauncher* chosen =
                launcher != nullptr ? launcher
                                    : platform::PlatformServices::instance().urlLauncher.get();
            if (chosen != nullptr) {
                chosen->open(url);  // its result is not used
            }
        });
        lines->addWidget(link, 0, Qt::AlignLeading);
    }
    row->addLayout(lines, 1);
    return header;
}

void TraderProfileView::load() {
    // State and note are set before the task starts, because a QCoro task runs at once up to its
    // first suspension. A source that answers immediately would otherwise have its result
    // overwritten by the loading note.
    content_ = Content::loading;
    showNote(i18n::t().profile.loading(), false);
    core::detach(loadProfile(), QStringLiteral("profile: "));
}

QCoro::Task<void> TraderProfileView::loadProfile() {
    // Each load takes its own number. If load 1 answers after load 2 has begun, it holds 1 while
    // `loadSerial_` is 2, and its result is dropped.
    const int serial = ++loadSerial_;
    const core::LifeGuard alive = life_.guard();
    // Stays empty when the source throws, and that is how failure is recognised below.
    std::optional<api::TraderProfileWire> loaded;
    try {
        loaded = co_await options_.source.load(row_.userId);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("Profile not loaded: ") + QString::fromUtf8(e.what()));
    }
    // The guard is tested first, since reading `loadSerial_` of a destroyed view would be invalid.
    // No member may be touched between the await and this check.
    if (!alive || serial != loadSerial_) {
        co_return;  // closed, or a Retry started another load
    }
    if (!loaded) {
        content_ = Content::failed;
        showNote(i18n::t().profile.loadFailed(), true);
        co_return;
    }
    content_ = Content::loaded;
    showProfile(*loaded);
}

void TraderProfileView::showNote(const QString& text, bool retry) {
    delete body_;
    // The button was a child of the old body and went with it, so retryButton() must not keep
    // returning it. It stays null unless this note offers a retry.
    retry_ = nullptr;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    body_ = new QWidget(this);
    auto* line = new QHBoxLayout(body_);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(profileLabel(body_, text, profileFont(13), terminal::argb(theme.textMuted()),
                                 QStringLiteral("profile-note")),
                    1);
    if (retry) {
        retry_ = new QPushButton(i18n::t().common.retry(), body_);
        retry_->setObjectName(QStringLiteral("profile-retry"));
        connect(retry_, &QPushButton::clicked, this, [this] { load(); });
        line->addWidget(retry_);
    }
    column_->insertWidget(1, body_);
}

void TraderProfileView::showProfile(const api::TraderProfileWire& profile) {
    delete body_;
    // A loaded profile offers no retry, so the accessor returns null from here on.
    retry_ = nullptr;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().profile;
    body_ = new QWidget(this);
    auto* box = new QVBoxLayout(body_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    QFont section = profileFont(11, QFont::Bold);
    section.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    box->addWidget(profileLabel(body_, texts.openPositions().toUpper(), section,
                                terminal::argb(theme.textMuted())));
    box->addWidget(makePortfolio(profile.positions, body_));
    box->addWidget(
        profileLabel(body_, texts.last30Days(), section, terminal::argb(theme.textMuted())));
    box->addWidget(makeJournal(profile.days, body_));
    // Takes the place the note held, between the header and the stretch.
    column_->insertWidget(1, body_);
}

QWidget* TraderProfileView::makePortfolio(const std::vector<api::HoldingWire>& positions,
                                          QWidget* parent) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const auto& fmt = i18n::Fmt::current();
    if (positions.empty()) {
        return profileLabel(parent, texts.profile.noPositions(), profileFont(13),
                            terminal::argb(theme.textMuted()), QStringLiteral("profile-note"));
    }
    const terminal::ContractCatalog& catalog =
        options_.catalog != nullptr ? *options_.catalog : terminal::ContractCatalog::instance();
    const profile::ProfilePortfolio portfolio = profile::portfolioOf(positions);
    // Both lists follow the order of the slices, so index i means the same holding in the ring, in
    // its colour and in the legend below.
    std::vector<double> shares;
    std::vector<QColor> colours;
    for (const profile::ProfileSlice& slice : portfolio.slices) {
        shares.push_back(slice.share);
        const std::optional<terminal::SymbolGlyph> glyph =
            terminal::symbolGlyph(slice.holding.symbol, catalog);
        // A symbol without a glyph, or with one that has no tint, falls back to the plain text
        // colour of the window chrome.
        colours.push_back(glyph && glyph->tint ? *glyph->tint : terminal::argb(theme.chrome.text));
    }
    auto* box = new QWidget(parent);
    // The ring stands above the legend in a compact window and beside it otherwise. The casts give
    // both branches of the conditional one common type.
    QBoxLayout* layout = compact() ? static_cast<QBoxLayout*>(new QVBoxLayout(box))
                                   : static_cast<QBoxLayout*>(new QHBoxLayout(box));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* donut = new DonutPainter(box);
    donut->set(shares, colours, terminal::argb(theme.chrome.sunken));
    // A layout on the painter itself puts the captions over the ring's hole; the painter only
    // draws the ring and does not know of them.
    auto* centre = new QVBoxLayout(donut);
    centre->setAlignment(Qt::AlignCenter);
    centre->setSpacing(0);
    const QColor muted = terminal::argb(theme.textMuted());
    const QColor text = terminal::argb(theme.textPrimary());
    // A braced list is evaluated from left to right, so the caption, the total and the currency
    // are stacked in this order.
    for (QLabel* label : {profileLabel(donut, texts.profile.exposure(), profileFont(11), muted),
                          profileLabel(donut, fmt.number(portfolio.total, 0), profileFigureFont(16),
                                       text, QStringLiteral("profile-exposure")),
                          profileLabel(donut, texts.common.zld(), profileFont(11), muted)}) {
        label->setAlignment(Qt::AlignCenter);
        centre->addWidget(label);
    }
    layout->addWidget(donut, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* legend = new QVBoxLayout();
    legend->setSpacing(8);
    for (std::size_t i = 0; i < portfolio.slices.size(); ++i) {
        const profile::ProfileSlice& slice = portfolio.slices[i];
        const api::HoldingWire& holding = slice.holding;
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("profile-legend:") + holding.symbol);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* words = new QVBoxLayout();
        auto* top = new QHBoxLayout();
        // The slice's colour dot stands by the contract it names, on its first line.
        top->addWidget(profileLabel(row, QStringLiteral("\u25CF"), profileFont(12), colours[i],
                                    QStringLiteral("profile-dot")));
        top->addWidget(new terminal::SymbolIcon(holding.symbol, 16, row));
        top->addWidget(profileLabel(row, holding.symbol, profileFont(13, QFont::Bold), text));
        // The sign is carried by the wording and the colour, so the quantity is shown without it:
        // a net of -3 reads as 3 with the short text in the down colour.
        const QString qty = fmt.number(std::abs(holding.netQty), 0);
        const bool isLong = holding.netQty > 0;
        top->addWidget(profileLabel(
            row, isLong ? texts.profile.long_({.qty = qty}) : texts.profile.short_({.qty = qty}),
            profileFont(12), terminal::argb(isLong ? theme.chart->up : theme.chart->down),
            QStringLiteral("profile-side")));
        top->addStretch(1);
        words->addLayout(top);
        words->addWidget(profileLabel(
            row,
            texts.profile.legendLine(
                {.price = fmt.number(holding.lastPrice, catalog.decimalsOf(holding.symbol)),
                 .share = profile::shareText(slice.share),
                 .value = fmt.number(slice.exposure, 0)}),
            profileFont(11), muted, QStringLiteral("profile-legend-line")));
        line->addLayout(words, 1);
        QLabel* pnl =
            profileLabel(row, profile::signedMoney(holding.unrealizedPnl), profileFigureFont(12),
                         profileToneColour(profile::toneOf(holding.unrealizedPnl), theme),
                         QStringLiteral("profile-pnl"));
        pnl->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        pnl->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Not stored, because the row owns it. The 12 repeats the pixel size of the figure's font
        // above; the two must stay equal, or the figure would change size on the first resize.
        new FitInRow(row, pnl, 12);
        line->addWidget(pnl, 0);
        legend->addWidget(row);
    }
    layout->addLayout(legend, 1);
    return box;
}

QWidget* TraderProfileView::makeJournal(const std::vector<api::JournalDayWire>& days,
                                        QWidget* parent) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t().profile;
    const auto& fmt = i18n::Fmt::current();
    const QColor muted = terminal::argb(theme.textMuted());
    const QColor text = terminal::argb(theme.textPrimary());
    if (days.empty()) {
        return profileLabel(parent, texts.noClosedTrades(), profileFont(13), muted,
                            QStringLiteral("profile-note"));
    }
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The summary covers every day passed in, while the list at the end shows at most five of
    // them.
    const profile::JournalSummary summary = profile::journalSummaryOf(days);
    auto* stats = new QHBoxLayout();
    // Adds one caption and figure as a column. Each column has stretch 1, so the statistics share
    // the width evenly. It captures locals by reference and is used only within this method.
    const auto stat = [&](const QString& label, const QString& value, const QColor& colour,
                          const QString& key) {
        auto* cell = new QVBoxLayout();
        cell->addWidget(profileLabel(box, label, profileFont(11), muted));
        cell->addWidget(profileLabel(box, value, profileFigureFont(15), colour, key));
        stats->addLayout(cell, 1);
    };
    stat(texts.stat.net(), profile::shortMoney(summary.net),
         profileToneColour(profile::toneOf(summary.net, profile::kShortMoneyDecimals), theme),
         QStringLiteral("profile-stat-net"));
    stat(texts.stat.trades(), fmt.number(static_cast<double>(summary.trades), 0), text,
         QStringLiteral("profile-stat-trades"));
    stat(texts.stat.winRate(), fmt.percent(summary.winPercent, {.decimals = 0}), text,
         QStringLiteral("profile-stat-win-rate"));
    stat(texts.stat.greenDays(),
         texts.greenOf(
             {.green = fmt.number(summary.greenDays, 0), .total = fmt.number(summary.days, 0)}),
         text, QStringLiteral("profile-stat-green-days"));
    column->addLayout(stats);

    const core::Clock& clock = options_.clock != nullptr ? *options_.clock : core::Clock::system();
    auto* bars = new DayBarsPainter(box);
    // The current time fixes which days the thirty slots stand for, so a clock passed in the
    // options makes the bars reproducible.
    bars->set(profile::dayBarValues(days, clock.nowMilliseconds()), terminal::argb(theme.chart->up),
              terminal::argb(theme.chart->down), terminal::argb(theme.chrome.border));
    column->addWidget(bars);
    auto* ends = new QWidget(box);
    // Matches the fixed direction of the bars. In a right-to-left language this row would
    // otherwise be mirrored, and "today" would stand under the oldest bar.
    ends->setLayoutDirection(Qt::LeftToRight);
    auto* endsRow = new QHBoxLayout(ends);
    endsRow->setContentsMargins(0, 0, 0, 0);
    endsRow->addWidget(profileLabel(ends, texts.daysAgo30(), profileFont(10), muted));
    endsRow->addStretch(1);
    endsRow->addWidget(profileLabel(ends, texts.today(), profileFont(10), muted));
    column->addWidget(ends);

    // Takes the first five entries in the order received, or fewer when there are not that many;
    // nothing is sorted here.
    const std::size_t shown = std::min<std::size_t>(days.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        const api::JournalDayWire& day = days[i];
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("profile-day"));
        auto* grid = new QVBoxLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        auto* top = new QHBoxLayout();
        top->addWidget(profileLabel(row, profile::dayLabel(day.dayStartMs),
                                    profileFont(13, QFont::DemiBold), text,
                                    QStringLiteral("profile-day-label")));
        top->addStretch(1);
        top->addWidget(profileLabel(row, fmt.signed_(day.net, 2), profileFigureFont(13),
                                    profileToneColour(profile::toneOf(day.net), theme),
                                    QStringLiteral("profile-day-net")));
        grid->addLayout(top);
        grid->addWidget(profileLabel(row, profile::dayTradesLine(day), profileFont(11), muted,
                                     QStringLiteral("profile-day-trades")));
        column->addWidget(row);
    }
    return box;
}

// --- showTraderProfile, openTraderProfile ---

namespace {

// Frameless modal shell around a view. The view becomes its child and is deleted with it.
class TraderProfileDialog final : public QDialog {
  public:
    TraderProfileDialog(TraderProfileView* view, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("trader-profile-dialog"));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view->setParent(this);
        layout->addWidget(view);
        const QWidget* window = parent != nullptr ? parent->window() : nullptr;
        // Leaves part of the parent window visible around the dialog: a window 1000 high allows
        // 850. Without a parent a fixed limit is used.
        const int maxHeight = window != nullptr ? static_cast<int>(window->height() * 0.85) : 720;
        setMaximumSize(kProfileDialogMaxWidth, maxHeight);
        // Opens at the full limit rather than at the view's size hint, so the dialog does not
        // change size when the loading note gives way to the profile.
        resize(kProfileDialogMaxWidth, maxHeight);
    }
};

}  // namespace

// The row and options are taken by value and moved into the view; a coroutine must not rely on
// references to a caller's objects once it has suspended.
QCoro::Task<void> showTraderProfile(QWidget* context, api::LeaderPeriod period, api::LeaderRow row,
                                    TraderProfileOptions options) {
    terminal::WindowContext* window = terminal::WindowContext::find(context);
    if (window != nullptr && window->isCompact()) {
        // Replaces whatever the caller set, so the view's layout agrees with the frame around it.
        // It has to be settled before the view is built, because the constructor chooses its
        // margins by it and the view has no parent yet.
        options.compact = true;
        auto* view = new TraderProfileView(std::move(row), period, std::move(options));
        auto* frame = new phone::PhoneSheet(view);
        frame->setObjectName(QStringLiteral("trader-profile-sheet"));
        co_await phone::openPhoneSheet(context, frame, {.maxHeight = 0.9});
        co_return;
    }
    options.compact = false;
    auto* view = new TraderProfileView(std::move(row), period, std::move(options));
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new TraderProfileDialog(view, parent);
    QString barrier = QStringLiteral("trader-profile-barrier");
    co_await terminal::showOverBarrier(context, dialog, std::move(barrier));
}

QCoro::Task<void> openTraderProfile(QWidget* context, bool github, QString handle, QString userId,
                                    OpenTraderProfileOptions options) {
    // The context widget may be destroyed while the standing loads. The QPointer then becomes
    // null, and the profile is not opened.
    QPointer<QWidget> caller = context;
    std::optional<api::LeaderRow> row;
    try {
        // The result is empty both when the trader has no standing and when the request throws;
        // either way the card still opens, with a zero row.
        row = co_await options.view.source.standing(userId);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("Standing not loaded: ") + QString::fromUtf8(e.what()));
    }
    if (!caller) {
        co_return;
    }
    // `handle` and `github` are used only here. When a standing was found, its row supplies the
    // values the card shows.
    if (!row) {
        std::optional<QUuid> me = options.signedInUser;
        if (!me) {
            // Finding the session may throw. The viewer then stays unknown and the row is not
            // marked as their own, but the card still opens.
            try {
                if (const auto& session = auth::clientWiring().session().current()) {
                    me = session->authUserId;
                }
            } catch (const std::exception& e) {
                core::logDebug(QStringLiteral("Profile: no session: ") +
                               QString::fromUtf8(e.what()));
            }
        }
        // Text that is not a valid UUID parses to the null id, which does not match a real user's
        // id.
        const bool you = me && QUuid::fromString(userId) == *me;
        row = profile::zeroLeaderRow(userId, handle, github, you);
    }
    // The period matches the standing requested above, so the header's line describes the same day
    // as the row.
    co_await showTraderProfile(caller, api::LeaderPeriod::day, std::move(*row),
                               std::move(options.view));
}

}  // namespace pm::app::screens
