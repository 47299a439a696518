/*
 * Builds the phone's two header bars: one with the symbol button, watch star, price and connection
 * dot, the other with the identity button and the same kind of dot. The listeners and the theme
 * and language followers pass no data: they call refresh(), which reads the current values again
 * and hands them to the child widgets. The children keep what they were given and paint from it.
 * Taps go the other way: to the shell through withNav(), to the feed's watchlist, or to a toast.
 * The concrete button and view classes are local to this code, so the headers cast their stored
 * pointers back to them.
 */
#include "app/phone/phone_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <stdexcept>

#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/shell/ui/avatars.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/asset_bundle.h"
#include "platform/font_registrar.h"
#include "platform/platform_services.h"

namespace pm::app::phone {

namespace {

const QString kStarAsset = QStringLiteral("icons/star.svg");

// Falls back to the plain chart text colour when the theme defines no soft one, so a theme may
// leave it out. strong() does the same for its own colour.
QColor soft(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor strong(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textStrong.value_or(theme.chart->text));
}

// Copies the widget's own font, so the family and other traits are inherited, and replaces only
// size and weight. The size is in pixels, which overrides a point size the widget's font may
// carry.
QFont textFont(const QWidget* widget, int pixels, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Runs a navigation of the shell above `widget`; a header outside the shell only logs.
template <typename Call>
void withNav(const QWidget* widget, Call call) {
    // The try block covers the call as well as the lookup, so a std::logic_error thrown directly
    // by the navigation also ends as a debug line. Other exception types pass through to the
    // caller.
    try {
        call(PhoneNav::of(widget));
    } catch (const std::logic_error& error) {
        core::logDebug(QStringLiteral("phone header: ") + QString::fromUtf8(error.what()));
    }
}

// The star inside the watch button: the filled SVG star or the outline glyph.
class StarGlyph final : public QWidget {
  public:
    explicit StarGlyph(QWidget* parent) : QWidget(parent) {
        // Lets clicks fall through to the WatchStar around it, which does the toggling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOn(bool on) {
        on_ = on;
        setObjectName(on ? QStringLiteral("phone-watch-on") : QStringLiteral("phone-watch-off"));
        // The size depends on the state: the SVG fills the whole widget, so it gets exactly kStar,
        // while the outline glyph is drawn at font size kStar in the middle of a kSize box. The
        // parent's layout centres both.
        setFixedSize(on ? WatchStar::kStar : WatchStar::kSize,
                     on ? WatchStar::kStar : WatchStar::kSize);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (on_) {
            const std::uint32_t colour = theme.chrome.warning;
            // The colour is baked into the SVG, so the renderer is kept and built again only when
            // the warning colour changes. If building failed, renderer_ stays null and the next
            // paint of a watched star tries again.
            if (colour != colour_ || !renderer_) {
                colour_ = colour;
                const auto svg =
                    watchStarSvg(colour, platform::PlatformServices::instance().assets.get());
                renderer_ = svg ? std::make_unique<QSvgRenderer>(*svg) : nullptr;
            }
            if (renderer_ && renderer_->isValid()) {
                renderer_->render(&painter, QRectF(rect()));
                return;
            }
        }
        // The outline glyph; also the filled star's stand-in without its asset.
        painter.setPen(on_ ? terminal::argb(theme.chrome.warning) : soft(theme));
        painter.setFont(platform::iconFont(QStringLiteral("Lucide"), WatchStar::kStar));
        painter.drawText(rect(), Qt::AlignCenter, QString(QChar(WatchStar::kGlyph)));
    }

  private:
    bool on_ = false;
    // The colour renderer_ was built with; it means nothing while renderer_ is null.
    std::uint32_t colour_ = 0;
    std::unique_ptr<QSvgRenderer> renderer_;
};

// The symbol button's content: icon, symbol and drop-down arrow, laid out by itself.
class SymbolButton final : public QAbstractButton {
  public:
    explicit SymbolButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("phone-symbol"));
        clickOnEnter(*this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(44);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        row->setSpacing(0);
        icon_ = new terminal::SymbolIcon(QString(), 22, this);
        // The icon, label and arrow ignore the mouse so that a press on them lands on the button
        // itself.
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon_);
        // The gap is a widget, not layout spacing, so that present() can hide it together with the
        // icon. A hidden widget takes no room, so the dash shown without a symbol starts right at
        // the margin.
        iconGap_ = new QWidget(this);
        iconGap_->setFixedWidth(8);
        row->addWidget(iconGap_);
        label_ = new QLabel(this);
        label_->setObjectName(QStringLiteral("phone-symbol-text"));
        // Shows the symbol literally, even if it contains characters that look like markup.
        label_->setTextFormat(Qt::PlainText);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label_);
        arrow_ = new QLabel(QString(QChar(PhoneHeader::kDropDown)), this);
        arrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow_);
    }

    // Without a symbol the label shows a dash and the icon and its gap are hidden; the icon keeps
    // its previous symbol until a new one arrives. Colours are written into the palettes here, so
    // this must run again after a theme change.
    void present(const std::optional<QString>& symbol, const terminal::TerminalTheme& theme) {
        icon_->setVisible(symbol.has_value());
        iconGap_->setVisible(symbol.has_value());
        if (symbol) {
            icon_->setSymbol(*symbol);
        }
        const QString text = symbol.value_or(QStringLiteral("—"));
        label_->setText(text);
        label_->setFont(textFont(this, 15, QFont::Bold));
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, terminal::argb(theme.chrome.text));
        label_->setPalette(palette);
        arrow_->setFont(platform::iconFont(QStringLiteral("Lucide"), 16));
        // Reuses the label's palette copy, changing just the text colour for the arrow.
        palette.setColor(QPalette::WindowText, soft(theme));
        arrow_->setPalette(palette);
        // paintEvent() does not draw the button's own text; the child label shows it.
        setText(text);
        setAccessibleName(text);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Paints just the focus or press highlight. The children draw the content on top of it, so
        // at rest there is nothing to do.
        if (!hasFocus() && !isDown()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        painter.setPen(Qt::NoPen);
        QColor ink = terminal::argb(theme.chrome.accent);
        ink.setAlphaF(isDown() ? 0.2 : 0.12);
        painter.setBrush(ink);
        // The highlight is inset by 4 above and below: at the minimum height of 44 it is 36 high.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 4, -1, -4), 8, 8);
    }

  private:
    terminal::SymbolIcon* icon_ = nullptr;
    QWidget* iconGap_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* arrow_ = nullptr;
};

// The last price and the day's change on one baseline, at the end, shrunk when too wide.
class PriceView final : public QWidget {
  public:
    explicit PriceView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("phone-price"));
        // Takes the width the other items of the row leave over and may shrink to nothing;
        // paintEvent() scales the text to whatever remains.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }
    // An empty block clears both the painted price and the accessible name. With last "100.5" and
    // change "+1%" the name reads "100.5 +1%".
    void present(const std::optional<PriceBlock>& block) {
        block_ = block;
        setAccessibleName(
            block ? block->last + (block->change ? QStringLiteral(" ") + *block->change : QString())
                  : QString());
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!block_) {
            return;
        }
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QFont lastFont(terminal::kNumberFontFamily);
        lastFont.setPixelSize(15);
        lastFont.setWeight(QFont::DemiBold);
        QFont changeFont = lastFont;
        changeFont.setPixelSize(12);
        const QFontMetricsF lastMetrics(lastFont);
        const QFontMetricsF changeMetrics(changeFont);
        const double lastWidth = lastMetrics.horizontalAdvance(block_->last);
        // The 8 is the space between the two texts, counted only when there is a change to show.
        const double changeWidth =
            block_->change ? 8 + changeMetrics.horizontalAdvance(*block_->change) : 0;
        const double total = lastWidth + changeWidth;
        // Shrinks both texts by one factor and never enlarges them. With a last price 120 wide, a
        // change of 72 plus the space of 8 and a widget 150 wide, total is 200 and scale 0.75.
        const double scale = total > width() && total > 0 ? width() / total : 1.0;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the start of the common baseline, before scaling, so these offsets
        // are real widget pixels. The text ends at the right edge, or starts at the left edge in
        // right-to-left layouts. Half the scaled cap height below the middle centres the digits:
        // height 48 and cap height 11 at scale 1 give a baseline at 29.5.
        painter.translate(layoutDirection() == Qt::RightToLeft ? 0 : width() - total * scale,
                          height() / 2.0 + lastMetrics.capHeight() * scale / 2);
        painter.scale(scale, scale);
        painter.setFont(lastFont);
        painter.setPen(strong(theme));
        painter.drawText(QPointF(0, 0), block_->last);
        if (block_->change) {
            painter.setFont(changeFont);
            painter.setPen(terminal::argb(changeColour(block_->changeSign, theme)));
            // The offset is in unscaled units, since the painter's scale already applies to it.
            painter.drawText(QPointF(lastWidth + 8, 0), *block_->change);
        }
    }

  private:
    std::optional<PriceBlock> block_;
};

}  // namespace

// Takes only the path from the bundled star and passes it on with the colour to make a new SVG. No
// bundle, no path in the file or an exception on the way all give nullopt, on which StarGlyph
// draws its font glyph instead.
std::optional<QByteArray> watchStarSvg(std::uint32_t argb, const platform::AssetBundle* assets) {
    if (assets == nullptr) {
        return std::nullopt;
    }
    try {
        const std::optional<QString> path = svgPathOf(assets->read(kStarAsset));
        if (!path) {
            return std::nullopt;
        }
        return filledStarSvg(*path, argb);
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("phone: no star icon: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

// --- ConnectionDot ---

ConnectionDot::ConnectionDot(terminal::SymbolDesk& desk, QWidget* parent)
    : QAbstractButton(parent), desk_(desk) {
    setObjectName(QStringLiteral("phone-connection"));
    clickOnEnter(*this);
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The status of the last refresh; the error as it is now.
        terminal::showToast(this, dotToastText(look_.text, desk_.loadError()), look_.kind);
    });
    // The look depends on both the desk's status and the theme, so both lead to the same
    // refresh(). The call below fills look_ before the first paint or click reads it.
    deskListener_ = desk_.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

// Stores text, kind and colour together, so the dot, its tooltip and the status part of the toast
// come from the same reading of the desk.
void ConnectionDot::refresh() {
    look_ = dotLookOf(desk_.status(), terminal::WindowContext::themeOf(this));
    setAccessibleName(look_.text);
    setToolTip(look_.text);
    update();
}

void ConnectionDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    if (isDown() || hasFocus() || underMouse()) {
        QColor splash = terminal::argb(look_.colour);
        splash.setAlphaF(isDown() ? 0.24 : 0.12);
        painter.setBrush(splash);
        // kSplash is used as a radius, while kDot below is a diameter and is halved.
        painter.drawEllipse(centre, kSplash, kSplash);
    }
    painter.setBrush(terminal::argb(look_.colour));
    painter.drawEllipse(centre, kDot / 2.0, kDot / 2.0);
}

// --- WatchStar ---

WatchStar::WatchStar(terminal::AccountFeed& feed, QWidget* parent)
    : QAbstractButton(parent), feed_(feed) {
    setObjectName(QStringLiteral("phone-watch"));
    clickOnEnter(*this);
    setMinimumSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    star_ = new StarGlyph(this);
    box->addWidget(star_, 0, Qt::AlignCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // No symbol has been set yet, so there is nothing to watch.
        if (symbol_.isEmpty()) {
            return;
        }
        // The state of the last refresh() decides the direction. Afterwards refresh() asks the
        // watchlist again instead of flipping watched_, so the star shows what the list now
        // reports.
        if (watched_) {
            feed_.watchlist().unwatch(symbol_);
        } else {
            feed_.watchlist().watch(symbol_);
        }
        refresh();
    });
    // Tooltip and accessible name are stored strings and must be fetched again in a new language.
    // The colours need no such step, as both paint methods read the theme themselves.
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void WatchStar::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    refresh();
}

void WatchStar::refresh() {
    // An empty symbol counts as unwatched without asking the watchlist.
    watched_ = !symbol_.isEmpty() && feed_.watchlist().isWatched(symbol_);
    static_cast<StarGlyph*>(star_)->setOn(watched_);
    const auto& texts = i18n::t().phone.markets;
    // The text names what a tap will do, not the present state: a watched symbol offers to
    // unwatch.
    const QString tip = watched_ ? texts.unwatch() : texts.watch();
    setToolTip(tip);
    setAccessibleName(tip);
}

void WatchStar::paintEvent(QPaintEvent*) {
    if (!hasFocus() && !isDown()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = terminal::argb(terminal::WindowContext::themeOf(this).chrome.warning);
    ink.setAlphaF(isDown() ? 0.2 : 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The circle keeps the diameter kSize even if the layout makes the button larger.
    painter.drawEllipse(QRectF(rect()).center(), kSize / 2.0, kSize / 2.0);
}

// --- PhoneHeader ---

PhoneHeader::PhoneHeader(terminal::SymbolDesk& desk, terminal::AccountFeed& feed, QWidget* parent)
    : QWidget(parent), desk_(desk), feed_(feed) {
    setObjectName(QStringLiteral("phone-header"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the border line that paintEvent() draws in the
    // last pixel row.
    row->setContentsMargins(kPadding, 0, kPadding, 1);
    row->setSpacing(0);
    symbol_ = new SymbolButton(this);
    connect(symbol_, &QAbstractButton::clicked, this, [this] {
        withNav(this, [](PhoneNav& nav) {
            core::detach(nav.pickSymbol(), QStringLiteral("phone: the pick search failed: "));
        });
    });
    row->addWidget(symbol_);
    star_ = new WatchStar(feed_, this);
    row->addWidget(star_);
    row->addSpacing(4);
    priceView_ = new PriceView(this);
    // The only item with a stretch factor, so it fills the free width and pushes the dot to the
    // far end.
    row->addWidget(priceView_, 1);
    dot_ = new ConnectionDot(desk_, this);
    row->addWidget(dot_);
    // Subscribe only after the children exist, since refresh() uses the symbol button, star and
    // price view without checking them. The desk supplies the contract and last price, the feed
    // the quotes and the watchlist; a change in one of them renews the whole header.
    deskListener_ = desk_.addListener([this] { refresh(); });
    marketListener_ = desk_.market().addListener([this] { refresh(); });
    feedListener_ = feed_.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

PhoneHeader::~PhoneHeader() = default;

// Safe to repeat at any time: it holds no record of what changed and derives everything from the
// desk, the feed and the theme.
void PhoneHeader::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& contract = desk_.contract();
    const std::optional<QString> symbol =
        contract ? std::optional<QString>(contract->symbol) : std::nullopt;
    static_cast<SymbolButton*>(symbol_)->present(symbol, theme);
    star_->setVisible(symbol.has_value());
    // setSymbol() refreshes the star itself, so each path refreshes it once. The else branch
    // matters for an unchanged symbol too: it brings in watchlist changes made elsewhere. With no
    // contract the star is hidden but keeps its last symbol.
    if (symbol && star_->symbol() != *symbol) {
        star_->setSymbol(*symbol);
    } else {
        star_->refresh();
    }
    price_ = priceBlockOf(contract, desk_.last(), feed_.quotes(), i18n::Fmt::current());
    // An absent price is passed on as well, so that the previous contract's price disappears.
    static_cast<PriceView*>(priceView_)->present(price_);
    update();
}

void PhoneHeader::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), terminal::argb(theme.chart->background));
    painter.fillRect(QRect(0, height() - 1, width(), 1), terminal::argb(theme.chrome.border));
}

// --- HomeHeader ---

namespace {

// The identity button: avatar, 10 of space and the name, at least 48 high.
class IdentityButton final : public QAbstractButton {
  public:
    IdentityButton(auth::Identity& identity, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("home-identity"));
        clickOnEnter(*this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(48);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        row->setSpacing(10);
        auto* avatar = new shell::TraderAvatar(identity, 34, {}, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        name_ = new QLabel(this);
        name_->setObjectName(QStringLiteral("home-identity-name"));
        name_->setTextFormat(Qt::PlainText);
        name_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Ignores the text's own width, so a long name cannot widen the header, and the elided
        // text set by elide() does not feed back into the layout.
        name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        keepAtStart(*name_);  // beside the avatar, right to left too
        row->addWidget(name_, 1);
    }
    QLabel* name() const { return name_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus() && !isDown()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = terminal::argb(terminal::WindowContext::themeOf(this).chrome.accent);
        ink.setAlphaF(isDown() ? 0.2 : 0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    void resizeEvent(QResizeEvent* event) override {
        // The name is cut again from full_ for the new width, so it grows back when the button
        // gets wider.
        QAbstractButton::resizeEvent(event);
        elide();
    }

  public:
    // The button's text and accessible name keep the full name; only the visible label is
    // shortened.
    void setName(const QString& full) {
        full_ = full;
        setText(full);
        setAccessibleName(full);
        elide();
    }

  private:
    void elide() {
        name_->setText(QFontMetrics(name_->font())
                           .elidedText(full_, Qt::ElideRight, std::max(0, name_->width())));
    }
    QLabel* name_ = nullptr;
    // The uncut name; the label's text cannot serve as the source, as it may already be elided.
    QString full_;
};

}  // namespace

HomeHeader::HomeHeader(terminal::SymbolDesk& desk, auth::Identity& identity, QWidget* parent)
    : QWidget(parent), identity_(identity) {
    setObjectName(QStringLiteral("home-header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 4, 0);
    row->setSpacing(0);
    auto* button = new IdentityButton(identity_, this);
    identityButton_ = button;
    // The label belongs to the button; the header keeps the pointer to set its font and colour in
    // refresh().
    name_ = button->name();
    connect(button, &QAbstractButton::clicked, this,
            [this] { withNav(this, [](PhoneNav& nav) { nav.showTab(PhoneTab::more); }); });
    row->addWidget(button, 1);
    dot_ = new ConnectionDot(desk, this);
    row->addWidget(dot_);
    // Comes after name_ and identityButton_ are set, because refresh() uses both.
    identityListener_ = identity_.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void HomeHeader::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    // The font must be set before setName(), which measures the name with the label's current font
    // to decide where to cut it.
    name_->setFont(textFont(this, 15, QFont::Bold));
    QPalette palette = name_->palette();
    palette.setColor(QPalette::WindowText, terminal::argb(theme.chrome.text));
    name_->setPalette(palette);
    static_cast<IdentityButton*>(identityButton_)
        ->setName(identityText(identity_.name(), i18n::Fmt::current()));
}

}  // namespace pm::app::phone
