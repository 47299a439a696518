#include "app/screens/landing_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/appearance.h"
#include "app/settings/theme_resolver.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/asset_bundle.h"
#include "platform/font_registrar.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

namespace pm::app::screens {

namespace {

// The product logo's drawing is 52 × 16; the maker's mark is square.
constexpr double kProductAspect = 52.0 / 16.0;
constexpr double kMakerAspect = 1.0;

double aspectOf(const QSvgRenderer& renderer, double fallback) {
    if (!renderer.isValid()) {
        return fallback;
    }
    const QRectF box = renderer.viewBoxF();
    return box.height() > 0 ? box.width() / box.height() : fallback;
}

QFont smallBody(const QWidget* widget) {
    QFont font = widget->font();
    font.setPixelSize(12);
    return font;
}

QColor variantOr(const terminal::AppStyle& scheme) {
    return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

}  // namespace

terminal::AppStyle entrySchemeOf(const QWidget* widget) {
    const terminal::WindowContext* context = terminal::WindowContext::find(widget);
    const terminal::TerminalTheme theme =
        context != nullptr ? context->theme() : terminal::TerminalTheme::builtInDark();
    const QString family = context != nullptr && context->appearance() != nullptr
                               ? shell::ThemeResolver::uiFontFamily(*context->appearance())
                               : widget->font().family();
    return terminal::toMaterialTheme(theme, {.fontFamily = family});
}

QByteArray brandArt(const QString& name) {
    const platform::AssetBundle* assets = platform::PlatformServices::instance().assets.get();
    if (assets == nullptr) {
        return {};
    }
    try {
        return assets->read(QStringLiteral("brand/") + name + QStringLiteral(".svg"));
    } catch (const std::exception& e) {
        // Drawn without the art rather than not at all.
        core::logDebug(QStringLiteral("landing: no brand art: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

void paintTintedSvg(QPainter& painter, QSvgRenderer& renderer, const QRectF& box,
                    const QColor& colour) {
    if (!renderer.isValid() || box.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter art(&image);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&art, QRectF(QPointF(0, 0), box.size()));
        // The drawing's own shades become shades of the current colour.
        art.setCompositionMode(QPainter::CompositionMode_SourceIn);
        art.fillRect(QRectF(QPointF(0, 0), box.size()), colour);
    }
    painter.drawImage(box.topLeft(), image);
}

// ---- BrandLogo

BrandLogo::BrandLogo(const QByteArray& svg, double maxWidth, QWidget* parent)
    : QWidget(parent),
      renderer_(svg),
      aspect_(aspectOf(renderer_, kProductAspect)),
      maxWidth_(maxWidth) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int BrandLogo::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(std::min<double>(width, maxWidth_) / aspect_));
}

QSize BrandLogo::sizeHint() const {
    return {static_cast<int>(maxWidth_), heightForWidth(static_cast<int>(maxWidth_))};
}

QRectF BrandLogo::logoRect() const {
    const double w = std::min<double>(width(), maxWidth_);
    const double h = w / aspect_;
    return {(width() - w) / 2.0, 0, w, h};
}

void BrandLogo::setColour(const QColor& colour) {
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

void BrandLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintTintedSvg(painter, renderer_, logoRect(), colour_);
}

// ---- BrandHeader

BrandHeader::BrandHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("landing-brand"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    logo_ = new BrandLogo(brandArt(QStringLiteral("plovermint-logo")), kLogoMaxWidth, this);
    logo_->setObjectName(QStringLiteral("landing-logo"));
    logo_->setAccessibleName(QStringLiteral("plovermint"));
    column->addWidget(logo_);
    column->addSpacing(kGap);
    slogan_ = new terminal::WrappedLabel(this);
    slogan_->setObjectName(QStringLiteral("landing-slogan"));
    slogan_->setTextFormat(Qt::PlainText);
    slogan_->setAlignment(Qt::AlignHCenter);
    slogan_->setWordWrap(true);
    column->addWidget(slogan_);
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void BrandHeader::refresh() {
    terminal::WindowContext::follow(*this, context_, [this] { refresh(); });
    const terminal::AppStyle scheme = entrySchemeOf(this);
    logo_->setColour(scheme.onSurface);
    slogan_->setText(i18n::t().landing.slogan());
    QFont font = smallBody(slogan_);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    slogan_->setFont(font);
    QPalette palette = slogan_->palette();
    palette.setColor(QPalette::WindowText, variantOr(scheme));
    slogan_->setPalette(palette);
}

void BrandHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// ---- ThemeChip

ThemeChip::ThemeChip(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("landing-theme"));
    setFont(platform::iconFont(QStringLiteral("Lucide"), kIconSize));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] { toggle(); });
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void ThemeChip::refresh() {
    terminal::WindowContext::follow(*this, context_, [this] { refresh(); });
    const terminal::WindowContext* context = context_.data();
    const bool dark = context == nullptr || context->brightness() == terminal::Brightness::dark;
    const auto& texts = i18n::t().landing;
    setText(QString(QChar(dark ? kDarkIcon : kLightIcon)));
    const QString tip = dark ? texts.themeDark() : texts.themeLight();
    setToolTip(tip);
    setAccessibleName(tip);
    const int side = context != nullptr && context->isCompact() ? kCompactSize : kSize;
    setFixedSize(side, side);
}

void ThemeChip::toggle() {
    const terminal::WindowContext* context = context_.data();
    shell::Appearance* appearance = context != nullptr && context->appearance() != nullptr
                                        ? context->appearance()
                                        : &shell::Appearance::instance();
    const bool dark = context == nullptr || context->brightness() == terminal::Brightness::dark;
    core::detach(appearance->setMode(dark ? shell::ThemeMode::light : shell::ThemeMode::dark),
                 QStringLiteral("landing: switching the theme: "));
}

void ThemeChip::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    refresh();
}

// ---- MadeBy

const QUrl& MadeBy::site() {
    static const QUrl address(QStringLiteral("https://kestravon.com/"));
    return address;
}

MadeBy::MadeBy(QWidget* parent)
    : QAbstractButton(parent),
      renderer_(brandArt(QStringLiteral("kestravon-logo"))),
      aspect_(aspectOf(renderer_, kMakerAspect)) {
    setObjectName(QStringLiteral("made-by"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(site().toString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [] {
        // A failure to open is not this screen's to report.
        platform::PlatformServices::instance().urlLauncher->open(site());
    });
    setText(i18n::t().landing.madeBy());
    setAccessibleName(text() + QStringLiteral(" kestravon"));
    terminal::WindowContext::followLanguage(*this, [this] {
        setText(i18n::t().landing.madeBy());
        updateGeometry();
    });
}

QFont MadeBy::textFont() const {
    return smallBody(this);
}

double MadeBy::logoWidth() const {
    return kLogoHeight * aspect_;
}

QSize MadeBy::sizeHint() const {
    const QFontMetrics metrics(textFont());
    const int width =
        kPadding + metrics.horizontalAdvance(text()) + kGap + qCeil(logoWidth()) + kPadding;
    return {width, std::max(kMinHeight, metrics.height())};
}

QRect MadeBy::textRect() const {
    const QFontMetrics metrics(textFont());
    const int rowWidth = metrics.horizontalAdvance(text()) + kGap + qCeil(logoWidth());
    const int left = (width() - rowWidth) / 2;
    const int textWidth = metrics.horizontalAdvance(text());
    const QRect box(left, (height() - metrics.height()) / 2, textWidth, metrics.height());
    return QStyle::visualRect(layoutDirection(), rect(), box);
}

QRectF MadeBy::logoRect() const {
    const QFontMetrics metrics(textFont());
    const int rowWidth = metrics.horizontalAdvance(text()) + kGap + qCeil(logoWidth());
    const double left = (width() - rowWidth) / 2 + metrics.horizontalAdvance(text()) + kGap;
    const QRectF box(left, (height() - kLogoHeight) / 2.0, logoWidth(), kLogoHeight);
    if (layoutDirection() == Qt::RightToLeft) {
        return {width() - box.right(), box.top(), box.width(), box.height()};
    }
    return box;
}

void MadeBy::paintEvent(QPaintEvent*) {
    const terminal::AppStyle scheme = entrySchemeOf(this);
    const QColor colour = variantOr(scheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        const double radius = terminal::WindowContext::themeOf(this).radii().sm;
        QColor wash = colour;
        wash.setAlphaF(hasFocus() ? 0.12 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    painter.setFont(textFont());
    painter.setPen(colour);
    painter.drawText(textRect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    paintTintedSvg(painter, renderer_, logoRect(), colour);
}

void MadeBy::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    terminal::WindowContext::follow(*this, context_, [this] { update(); });
}

// ---- LandingCard

LandingCard::LandingCard(QWidget* content, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("landing-card"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    if (content != nullptr) {
        layout->addWidget(content);
    }
    refresh();
}

QRectF LandingCard::face() const {
    // A raised card keeps a pixel under it for its shadow.
    return outlined_ ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)
                     : QRectF(rect()).adjusted(0, 0, 0, -2);
}

void LandingCard::refresh() {
    terminal::WindowContext::follow(*this, context_, [this] { refresh(); });
    outlined_ = terminal::WindowContext::themeOf(this).style == terminal::ThemeStyle::ink;
    // The content keeps 16 from the face on every side.
    const int bottom = outlined_ ? kPadding : kPadding + 2;
    layout()->setContentsMargins(kPadding, kPadding, kPadding, bottom);
    update();
}

void LandingCard::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = terminal::argb(theme.panel());
    if (outlined_) {
        const double radius = theme.radii().sm;
        painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
        painter.setBrush(ground);
        painter.drawRoundedRect(face(), radius, radius);
        return;
    }
    // Elevation 2: a soft shadow below the face.
    painter.setPen(Qt::NoPen);
    for (int step = 2; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 30 * (3 - step)));
        painter.drawRoundedRect(face().translated(0, step), kClassicRadius, kClassicRadius);
    }
    painter.setBrush(ground);
    painter.drawRoundedRect(face(), kClassicRadius, kClassicRadius);
}

void LandingCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        refresh();
    }
}

void LandingCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// ---- LandingPage

LandingPage::LandingPage(QWidget* child, QWidget* footer, QWidget* parent)
    : LandingPage(child, footer, MarketRain::Options{}, parent) {}

LandingPage::LandingPage(QWidget* child, QWidget* footer, MarketRain::Options rain, QWidget* parent)
    : QWidget(parent), child_(child), footer_(footer) {
    setObjectName(QStringLiteral("landing-page"));
    if (!rain.theme) {
        // The rain is drawn in its window's theme.
        rain.theme = [this] { return terminal::WindowContext::themeOf(this); };
    }
    rain_ = new MarketRain(std::move(rain), this);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("landing-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rain shows through.
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("landing-content"));
    // Padding 24 and 64; a content shorter than the view is centred between the stretches.
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(kSidePadding, kEndPadding, kSidePadding, kEndPadding);
    rows->setSpacing(0);
    rows->addStretch(1);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    column_ = new QWidget(content);
    column_->setObjectName(QStringLiteral("landing-column"));
    column_->setMaximumWidth(kColumnMaxWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column takes what it can up to its maximum; the stretches share the rest.
    row->addStretch(1);
    row->addWidget(column_, 100000);
    row->addStretch(1);
    rows->addLayout(row);
    rows->addStretch(1);

    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    brand_ = new BrandHeader(column_);
    stack->addWidget(brand_);
    stack->addSpacing(20);
    card_ = new LandingCard(child, column_);
    stack->addWidget(card_);
    stack->addSpacing(12);
    if (footer != nullptr) {
        stack->addWidget(footer);
    }
    stack->addSpacing(28);
    madeBy_ = new MadeBy(column_);
    stack->addWidget(madeBy_, 0, Qt::AlignHCenter);
    scroll_->setWidget(content);
    // After setWidget, which turns the widget's background filling on.
    content->setAutoFillBackground(false);

    chip_ = new ThemeChip(this);
    // The chip grows to the padded tap target in a compact window.
    chip_->installEventFilter(this);
    place();
}

void LandingPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    terminal::WindowContext::follow(*this, context_, [this] { rain_->update(); });
}

void LandingPage::place() {
    rain_->setGeometry(rect());
    scroll_->setGeometry(rect());
    const QSize chip = chip_->size();
    const int x =
        layoutDirection() == Qt::RightToLeft ? kChipInset : width() - kChipInset - chip.width();
    chip_->move(x, kChipInset);
    rain_->lower();
    chip_->raise();
}

void LandingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool LandingPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chip_ && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void LandingPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        place();
    }
}

}  // namespace pm::app::screens
