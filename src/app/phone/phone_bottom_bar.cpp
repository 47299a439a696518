#include "app/phone/phone_bottom_bar.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextOption>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_animations.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/terminal/ui/box_blur.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_theme.h"
#include "platform/animation_setting.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace {

// The focus ring shows for focus that came by the keyboard, not for the window's first focus.
bool isKeyboardFocus(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

QColor barSoftText(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

}  // namespace

PhoneTabLook phoneTabLook(PhoneTab tab) {
    const auto& nav = i18n::t().phone.nav;
    switch (tab) {
        case PhoneTab::home:
            return {57589, nav.home()};
        case PhoneTab::markets:
            return {57448, nav.markets()};
        case PhoneTab::trade:
            return {57930, nav.trade()};
        case PhoneTab::portfolio:
            return {57860, nav.portfolio()};
        case PhoneTab::more:
            return {57526, nav.more()};
    }
    return {57589, nav.home()};
}

// --- PhoneBarItem ---

PhoneBarItem::PhoneBarItem(PhoneTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    setObjectName(QStringLiteral("phone-nav-") + phoneTabName(tab));
    clickOnEnter(*this);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A click takes the focus (without a ring), so the ring of an item reached by the Tab key
    // does not stay on it once another item is chosen by pointer.
    setFocusPolicy(Qt::StrongFocus);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selection_ = value.toDouble();
        update();
    });
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void PhoneBarItem::setSelected(bool selected) {
    if (isChecked() == selected) {
        return;
    }
    setChecked(selected);
    fade_->stop();
    fade_->setStartValue(selection_);
    fade_->setEndValue(selected ? 1.0 : 0.0);
    if (isVisible() && phoneAnimations(this).enabled()) {
        fade_->start();
    } else {
        selection_ = selected ? 1.0 : 0.0;
    }
    refont();
}

void PhoneBarItem::refresh() {
    const PhoneTabLook look = phoneTabLook(tab_);
    setText(look.label);
    setAccessibleName(look.label);
    glyph_ = QString(QChar(look.icon));
    refont();
}

void PhoneBarItem::refont() {
    // Fonts are resolved here, not in every paint.
    label_ = labelFont();
    icon_ = platform::iconFont(isChecked() ? QStringLiteral("Lucide600") : QStringLiteral("Lucide"),
                               kIconSize);
    const QFontMetricsF labelMetrics(label_);
    const QFontMetricsF iconMetrics(icon_);
    glyphText_ = QStaticText(glyph_);
    glyphText_.setTextFormat(Qt::PlainText);
    glyphText_.prepare(QTransform(), icon_);
    labelText_ = QStaticText(text());
    labelText_.setTextFormat(Qt::PlainText);
    labelText_.prepare(QTransform(), label_);
    // A label too wide for the item even at the smallest size takes a second line, between its
    // words where it has more than one.
    const int room = labelRoom();
    wraps_ = labelMetrics.horizontalAdvance(text()) > room;
    if (wraps_) {
        wrappedLabel_.set(text(), label_, layoutDirection(),
                          i18n::LocaleSettings::instance().currentLocale());
    }
    // Icon over label, 2 apart, the pair centred in the item.
    const double labelHeight = wraps_ ? wrappedLabel_.sizeAt(room).height : labelMetrics.height();
    const double top = (height() - kIconSize - kGap - labelHeight) / 2;
    glyphAt_ = QPointF((width() - iconMetrics.horizontalAdvance(glyph_)) / 2,
                       top + (kIconSize - iconMetrics.height()) / 2);
    labelAt_ = QPointF(
        wraps_ ? (width() - room) / 2.0 : (width() - labelMetrics.horizontalAdvance(text())) / 2,
        top + kIconSize + kGap);
    update();
}

int PhoneBarItem::labelRoom() const {
    return std::max(1, width() - 4);
}

void PhoneBarItem::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    refont();
}

QFont PhoneBarItem::labelFont() const {
    QFont font = this->font();
    font.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
    const int room = labelRoom();
    // Shrunk to fit, never below the smallest size; then narrowed, down to four fifths of its
    // width, as one word ("ポートフォリオ") is better narrow than broken; a label still too wide
    // takes two lines.
    for (int size = kLabelPixelSize; size >= static_cast<int>(terminal::kSmallestTextPixels);
         --size) {
        font.setPixelSize(size);
        font = terminal::heldFont(font);
        if (QFontMetrics(font).horizontalAdvance(text()) <= room) {
            return font;
        }
    }
    for (int stretch = 95; stretch >= kLeastStretch; stretch -= 5) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(text()) <= room) {
            break;
        }
    }
    return terminal::heldFont(font);
}

void PhoneBarItem::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const QColor accent = terminal::argb(theme.chrome.accent);
    QPainter painter(this);
    if (selection_ > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent;
        fill.setAlphaF(accent.alphaF() * 0.14 * selection_);
        const QRectF box = QRectF(rect());
        const double radius = std::min<double>(kRadius, box.height() / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
    }
    // The texts were laid out when their font or size last changed.
    painter.setPen(isChecked() ? accent : barSoftText(theme));
    painter.setFont(icon_);
    painter.drawStaticText(glyphAt_, glyphText_);
    painter.setFont(label_);
    if (wraps_) {
        wrappedLabel_.draw(painter, labelAt_, labelRoom(), Qt::AlignHCenter);
    } else {
        painter.drawStaticText(labelAt_, labelText_);
    }
    if (focusRing()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }
}

void PhoneBarItem::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = isKeyboardFocus(event->reason());
    QAbstractButton::focusInEvent(event);
}

void PhoneSearchButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = isKeyboardFocus(event->reason());
    QAbstractButton::focusInEvent(event);
}

// --- PhoneGlass ---

void PhoneGlass::prepare(QSize size, double radius, double dpr) {
    if (shadowSize_ == size && shadowDpr_ == dpr && !shadow_.isNull()) {
        return;
    }
    // The panel's shape in black, blurred at a quarter of the resolution.
    shadow_ = terminal::softShadow(
        size, radius, kShadowBlur,
        QColor(0, 0, 0, static_cast<int>(std::lround(255 * kShadowOpacity))), dpr, 0.25);
    // The cut-out panel: its coverage, antialiased, at the full resolution.
    mask_ = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
    mask_.setDevicePixelRatio(dpr);
    mask_.fill(Qt::transparent);
    {
        QPainter p(&mask_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(), QSizeF(size)), radius, radius);
    }
    // Opaque, so that its straight middle is copied rather than blended.
    panel_ = QImage(size * dpr, QImage::Format_RGB32);
    panel_.setDevicePixelRatio(dpr);
    const int capPixels = std::min(panel_.width() / 2, static_cast<int>(std::ceil(radius * dpr)));
    cap_ = QImage(capPixels, panel_.height(), QImage::Format_ARGB32_Premultiplied);
    shadowSize_ = size;
    shadowDpr_ = dpr;
}

void PhoneGlass::paintShadow(QPainter& painter, const QRectF& panel, double dpr) const {
    // Only the ring around the panel is seen: its two ends in full, and above and below the
    // straight middle.
    const double margin = std::ceil(kShadowBlur);
    const QPointF origin(panel.left() - margin, panel.top() - margin + kShadowOffset);
    const int w = shadow_.width();
    const int h = shadow_.height();
    const int end = std::min(w / 2, cap_.width() + static_cast<int>(std::ceil(margin * dpr)));
    const int above = std::max(0, static_cast<int>(std::floor((margin - kShadowOffset) * dpr)));
    const int below =
        std::min(h, static_cast<int>(std::ceil((margin - kShadowOffset + panel.height()) * dpr)));
    const auto piece = [&](int x, int y, int pw, int ph) {
        if (pw <= 0 || ph <= 0) {
            return;
        }
        painter.drawImage(QRectF(origin + QPointF(x / dpr, y / dpr), QSizeF(pw / dpr, ph / dpr)),
                          shadow_, QRectF(x, y, pw, ph));
    };
    piece(0, 0, end, h);
    piece(w - end, 0, end, h);
    piece(end, 0, w - 2 * end, above);
    piece(end, below, w - 2 * end, h - below);
}

void PhoneGlass::paintPanel(QPainter& painter, const QRectF& panel, double dpr) {
    // The straight middle is a plain copy; the rounded ends are cut by the mask.
    const int capWidth = cap_.width();
    const int w = panel_.width();
    const int h = panel_.height();
    const auto at = [&](int x) { return QPointF(panel.left() + x / dpr, panel.top()); };
    if (w > 2 * capWidth) {
        painter.drawImage(QRectF(at(capWidth), QSizeF((w - 2 * capWidth) / dpr, h / dpr)), panel_,
                          QRectF(capWidth, 0, w - 2 * capWidth, h));
    }
    for (const int x : {0, w - capWidth}) {
        {
            QPainter c(&cap_);
            c.setCompositionMode(QPainter::CompositionMode_Source);
            c.drawImage(QPoint(), panel_, QRect(x, 0, capWidth, h));
            c.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            c.drawImage(QPoint(), mask_, QRect(x, 0, capWidth, h));
        }
        painter.drawImage(QRectF(at(x), QSizeF(capWidth / dpr, h / dpr)), cap_);
    }
}

void PhoneGlass::paint(QPainter& painter, const QWidget& target, const QRectF& panel, double radius,
                       const QWidget* backdrop, const terminal::TerminalTheme& theme, double dpr) {
    const QSize size = panel.size().toSize();
    if (size.isEmpty()) {
        return;
    }
    prepare(size, radius, dpr);
    paintShadow(painter, panel, dpr);

    // The panel: the blurred backdrop scaled up, the fill over it, cut to the rounded shape.
    QColor fill = terminal::argb(theme.chrome.raised);
    fill.setAlphaF(fill.alphaF() * kFillOpacity);
    panel_.fill(terminal::argb(theme.chart->background));
    {
        QPainter p(&panel_);
        if (backdrop != nullptr && backdrop->isVisible()) {
            // The strip of the backdrop under the panel, in the backdrop's coordinates, at a
            // quarter of the resolution.
            const QPoint offset = target.mapTo(target.window(), QPoint()) -
                                  backdrop->mapTo(backdrop->window(), QPoint());
            const QRect source = panel.toAlignedRect().translated(offset);
            const double scale = dpr / 4;
            const QSize small(std::max(1, static_cast<int>(std::ceil(source.width() * scale))),
                              std::max(1, static_cast<int>(std::ceil(source.height() * scale))));
            if (backdrop_.size() != small) {
                backdrop_ = QImage(small, QImage::Format_ARGB32_Premultiplied);
            }
            backdrop_.fill(terminal::argb(theme.chart->background));
            {
                QPainter b(&backdrop_);
                b.scale(scale, scale);
                const_cast<QWidget*>(backdrop)->render(
                    &b, QPoint(), QRegion(source),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
            }
            terminal::boxBlur(backdrop_, kBlurSigma * scale);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(), QSizeF(size)), backdrop_);
        }
        p.fillRect(QRectF(QPointF(), QSizeF(size)), fill);
    }
    paintPanel(painter, panel, dpr);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

// --- PhoneBottomBar ---

PhoneBottomBar::PhoneBottomBar(PhoneTab tab, std::function<void(PhoneTab)> onTab, QWidget* parent)
    : QWidget(parent), tab_(tab), onTab_(std::move(onTab)) {
    setObjectName(QStringLiteral("phone-bottom-bar"));
    for (PhoneTab each : kPhoneTabs) {
        auto* made = new PhoneBarItem(each, this);
        made->setSelected(each == tab_);
        connect(made, &PhoneBarItem::clicked, this, [this, each] {
            if (onTab_) {
                onTab_(each);
            }
        });
        items_[static_cast<std::size_t>(each)] = made;
    }
    setFixedHeight(kHeight);
    terminal::WindowContext::keepFollowing(*this, [this] { update(); }, {.language = false});
}

void PhoneBottomBar::setTab(PhoneTab tab) {
    tab_ = tab;
    for (PhoneBarItem* each : items_) {
        each->setSelected(each->tab() == tab);
    }
}

QRect PhoneBottomBar::panelRect() const {
    return {kSide, kAbove, std::max(1, width() - 2 * kSide), kRowHeight};
}

void PhoneBottomBar::placeItems() {
    const QRect row = panelRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const int count = static_cast<int>(items_.size());
    for (int i = 0; i < count; ++i) {
        // Equal widths; the first item sits at the start side.
        const int left = row.left() + row.width() * i / count;
        const int right = row.left() + row.width() * (i + 1) / count;
        const int slot = layoutDirection() == Qt::RightToLeft ? count - 1 - i : i;
        const int x = row.left() + row.width() * slot / count;
        items_[static_cast<std::size_t>(i)]->setGeometry(x, row.top(), right - left, row.height());
    }
}

void PhoneBottomBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeItems();
}

void PhoneBottomBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A change of language into or out of a right-to-left one keeps the bar's size: the items
    // change sides then, Home at the start.
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeItems();
    }
}

void PhoneBottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    glass_.paint(painter, *this, QRectF(panelRect()), kRadius, backdrop_,
                 terminal::WindowContext::themeOf(this), devicePixelRatioF());
}

// --- PhoneSearchButton ---

PhoneSearchButton::PhoneSearchButton(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("phone-search"));
    clickOnEnter(*this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(kSize, kSize);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

void PhoneSearchButton::refresh() {
    const QString text = i18n::t().phone.nav.searchMarkets();
    setToolTip(text);
    setAccessibleName(text);
    update();
}

void PhoneSearchButton::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawEllipse(circle.translated(0, 1));
    QColor fill = terminal::argb(theme.chrome.accent);
    if (isDown()) {
        fill = fill.darker(115);
    }
    painter.setBrush(fill);
    painter.drawEllipse(circle.adjusted(0, 0, 0, -1));
    painter.setPen(terminal::argb(theme.chrome.onAccent));
    painter.setFont(platform::iconFont(QStringLiteral("Lucide"), kIconSize));
    painter.drawText(rect(), Qt::AlignCenter, QString(QChar(kGlyph)));
    if (hasFocus() && keyboardFocus_) {
        painter.setPen(QPen(terminal::argb(theme.chrome.onAccent), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(3, 3, -3, -4));
    }
}

}  // namespace pm::app::phone
