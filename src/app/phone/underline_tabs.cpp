#include "app/phone/underline_tabs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/phone/phone_animations.h"
#include "app/terminal/ui/window_context.h"
#include "platform/animation_setting.h"
#include "platform/font_registrar.h"

namespace pm::app::phone {

namespace underline_tabs {

constexpr int kDragThreshold = 8;

QColor softColour(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QColor strongColour(const terminal::TerminalTheme& theme) {
    return terminal::argb(theme.chart->textStrong.value_or(theme.chart->text));
}

QString badgeText(int count) {
    return i18n::Fmt::current().number(count, 0);
}

// One tab for assistive technology: a button named by its label, checked while selected; its
// press action taps it.
class TabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    TabAccessible(UnderlineTabs* strip, int index) : strip_(strip), index_(index) {}

    bool isValid() const override { return strip_ != nullptr && index_ < strip_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return strip_ != nullptr ? strip_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return strip_ != nullptr ? QAccessible::queryAccessibleInterface(strip_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || kind != QAccessible::Name) {
            return {};
        }
        const std::optional<int> count = strip_->badge(index_);
        const QString& label = strip_->option(index_).label;
        return count ? label + QStringLiteral(" ") + badgeText(*count) : label;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect local = strip_->tabRect(index_);
        return {strip_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.checkable = true;
        state.checked = strip_->selected() == index_;
        state.selected = state.checked;
        state.invisible = !strip_->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) {
            strip_->tap(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<UnderlineTabs> strip_;
    int index_;
};

// The strip as a list of tabs, one child per tab.
class StripAccessible final : public QAccessibleWidget {
  public:
    explicit StripAccessible(UnderlineTabs* strip)
        : QAccessibleWidget(strip, QAccessible::PageTabList) {}
    ~StripAccessible() override {
        for (const QAccessible::Id id : tabs_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return strip()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        while (static_cast<int>(tabs_.size()) <= index) {
            tabs_.push_back(QAccessible::registerAccessibleInterface(
                new TabAccessible(strip(), static_cast<int>(tabs_.size()))));
        }
        return QAccessible::accessibleInterface(tabs_[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < tabs_.size(); ++i) {
            if (QAccessible::accessibleInterface(tabs_[i]) == child) {
                return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = strip()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (strip()->tabRect(i).contains(local)) {
                return child(i);
            }
        }
        return nullptr;
    }

  private:
    UnderlineTabs* strip() const { return static_cast<UnderlineTabs*>(widget()); }
    mutable std::vector<QAccessible::Id> tabs_;
};

QAccessibleInterface* stripAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(UnderlineTabs::staticMetaObject.className())) {
        if (auto* strip = qobject_cast<UnderlineTabs*>(object)) {
            return new StripAccessible(strip);
        }
    }
    return nullptr;
}

}  // namespace underline_tabs

double UnderlineTabs::Metrics::content() const {
    return icon + label + badge;
}

UnderlineTabs::UnderlineTabs(Options options, QWidget* parent)
    : QWidget(parent), behaviour_(std::move(options)) {
    setObjectName(QStringLiteral("underline-tabs"));
    static const bool accessibleTabs = [] {
        QAccessible::installFactory(underline_tabs::stripAccessible);
        return true;
    }();
    Q_UNUSED(accessibleTabs);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMinimumHeight(kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    revealAnimation_ = new QVariantAnimation(this);
    revealAnimation_->setDuration(kRevealMs);
    revealAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(revealAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(value.toInt()); });
    terminal::WindowContext::keepFollowing(*this, [this] { updateGeometry(), update(); });
}

UnderlineTabs::~UnderlineTabs() = default;

void UnderlineTabs::setOptions(std::vector<Option> options) {
    // The tabs' owners set them on every frame: the same tabs are neither laid out nor painted.
    if (options == options_) {
        return;
    }
    options_ = std::move(options);
    selected_ = std::clamp(selected_, 0, std::max(0, count() - 1));
    setOffset(offset_);
    updateGeometry();
    update();
}

void UnderlineTabs::setSelected(int index) {
    if (index == selected_) {
        return;
    }
    selected_ = index;
    update();
    if (shownOnce_) {
        reveal(true);
    }
}

void UnderlineTabs::setCounts(QHash<int, int> counts) {
    if (counts == counts_) {
        return;
    }
    counts_ = std::move(counts);
    updateGeometry();
    update();
}

std::optional<int> UnderlineTabs::badge(int index) const {
    const int shown = counts_.value(index, 0);
    return shown != 0 ? std::optional(shown) : std::nullopt;
}

QFont UnderlineTabs::labelFont(bool selected) const {
    QFont font = this->font();
    font.setPixelSize(kLabelSize);
    font.setWeight(selected ? QFont::Bold : QFont::Medium);
    return font;
}

QFont UnderlineTabs::badgeFont() {
    QFont font(terminal::kNumberFontFamily);
    font.setPixelSize(kBadgeTextSize);
    font.setWeight(QFont::Bold);
    return font;
}

UnderlineTabs::Metrics UnderlineTabs::metricsOf(int index) const {
    const Option& shown = options_.at(index);
    Metrics metrics;
    if (shown.icon) {
        metrics.icon = kIconSize + kIconGap;
    }
    // The selected weight is the wider one: a tab does not change width as it is chosen.
    metrics.label = QFontMetricsF(labelFont(true)).horizontalAdvance(shown.label);
    if (const auto number = badge(index)) {
        const double text =
            QFontMetricsF(badgeFont()).horizontalAdvance(underline_tabs::badgeText(*number));
        metrics.badge = kBadgeGap + std::max<double>(kBadgeMinWidth, text + 2 * kBadgePaddingX);
    }
    return metrics;
}

std::vector<QRect> UnderlineTabs::layoutTabs() const {
    std::vector<QRect> rects = layoutFromStart();
    if (layoutDirection() == Qt::RightToLeft) {
        // Right to left the first tab stands at the right and the row scrolls the other way.
        for (QRect& rect : rects) {
            rect.moveLeft(width() - 1 - rect.right());
        }
    }
    return rects;
}

std::vector<QRect> UnderlineTabs::layoutFromStart() const {
    std::vector<QRect> rects;
    const int n = count();
    if (n == 0) {
        return rects;
    }
    const int h = height() - 1;
    if (behaviour_.scrollable) {
        const int padding = paddingX();
        int x = kEndPadding - offset_;
        for (int i = 0; i < n; ++i) {
            const int w = static_cast<int>(std::ceil(metricsOf(i).content())) + 2 * padding;
            rects.emplace_back(x, 0, w, h);
            x += w;
        }
        return rects;
    }
    for (int i = 0; i < n; ++i) {
        const int left = width() * i / n;
        const int right = width() * (i + 1) / n;
        rects.emplace_back(left, 0, right - left, h);
    }
    return rects;
}

int UnderlineTabs::paddingX() const {
    const int n = count();
    if (!behaviour_.scrollable || n == 0) {
        return kPaddingX;
    }
    int contents = 0;
    for (int i = 0; i < n; ++i) {
        contents += static_cast<int>(std::ceil(metricsOf(i).content()));
    }
    const int room = width() - 2 * kEndPadding - contents;
    if (room >= 2 * n * kPaddingX) {
        return kPaddingX;
    }
    // Narrower padding where that lets the tabs fit; else they scroll at their full padding.
    const int narrowed = room / (2 * n);
    return narrowed >= kMinPaddingX ? narrowed : kPaddingX;
}

QRect UnderlineTabs::tabRect(int index) const {
    const std::vector<QRect> rects = layoutTabs();
    return index >= 0 && index < static_cast<int>(rects.size()) ? rects[index] : QRect();
}

int UnderlineTabs::maxScroll() const {
    if (!behaviour_.scrollable || count() == 0) {
        return 0;
    }
    const QRect last = layoutFromStart().back();
    const int contentWidth = last.right() + 1 + offset_ + kEndPadding;
    return std::max(0, contentWidth - width());
}

void UnderlineTabs::setOffset(int offset) {
    const int clamped = std::clamp(offset, 0, maxScroll());
    if (clamped != offset_) {
        offset_ = clamped;
        update();
    }
}

bool UnderlineTabs::revealing() const {
    return revealAnimation_->state() == QAbstractAnimation::Running;
}

void UnderlineTabs::reveal(bool animated) {
    if (!behaviour_.scrollable || count() == 0) {
        return;
    }
    const std::vector<QRect> rects = layoutFromStart();
    const QRect tab = rects.at(static_cast<std::size_t>(std::clamp(selected_, 0, count() - 1)));
    // Centred in the strip, as far as the scroll extent allows.
    const int wanted = std::clamp(tab.center().x() + offset_ - width() / 2, 0, maxScroll());
    revealAnimation_->stop();
    if (!animated || wanted == offset_ || !phoneAnimations(this).enabled()) {
        setOffset(wanted);
        return;
    }
    revealAnimation_->setStartValue(offset_);
    revealAnimation_->setEndValue(wanted);
    revealAnimation_->start();
}

void UnderlineTabs::tap(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    if (behaviour_.onSelect) {
        behaviour_.onSelect(index);
    }
}

std::optional<int> UnderlineTabs::tabAt(QPoint at) const {
    const std::vector<QRect> rects = layoutTabs();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(at)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

QSize UnderlineTabs::sizeHint() const {
    int w = 0;
    for (int i = 0; i < count(); ++i) {
        w += static_cast<int>(std::ceil(metricsOf(i).content())) + 2 * kPaddingX;
    }
    return {w + (behaviour_.scrollable ? 2 * kEndPadding : 0), kMinHeight + 1};
}

QSize UnderlineTabs::minimumSizeHint() const {
    return {0, kMinHeight + 1};
}

void UnderlineTabs::paintTab(QPainter& painter, int index, const QRect& rect) const {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const bool isSelected = index == selected_;
    const Option& shown = options_.at(index);
    const QColor colour =
        isSelected ? terminal::argb(theme.chrome.text) : underline_tabs::softColour(theme);
    const Metrics metrics = metricsOf(index);
    const double room = std::max(1, rect.width() - 2 * paddingX());
    // Shared tabs shrink their content to their share; a scrolling one never needs to.
    const double scale = std::min(1.0, room / std::max(1.0, metrics.content()));
    painter.save();
    const QPointF centre = QRectF(rect).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    // Icon, label and badge from the start of the reading direction, around the centre.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto place = [rtl](double x, double y, double w, double h) {
        return rtl ? QRectF(-x - w, y, w, h) : QRectF(x, y, w, h);
    };
    double x = -metrics.content() / 2;
    if (shown.icon) {
        painter.setPen(colour);
        painter.setFont(platform::iconFont(QStringLiteral("Lucide"), kIconSize));
        painter.drawText(place(x, -kIconSize / 2.0, kIconSize, kIconSize), Qt::AlignCenter,
                         QString(QChar(*shown.icon)));
        x += kIconSize + kIconGap;
    }
    const QFont label = labelFont(isSelected);
    painter.setFont(label);
    painter.setPen(colour);
    const double lineHeight = QFontMetricsF(label).height();
    painter.drawText(place(x, -lineHeight / 2, metrics.label + 1, lineHeight),
                     (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
                     shown.label);
    x += metrics.label;
    if (const auto number = badge(index)) {
        x += kBadgeGap;
        const double w = metrics.badge - kBadgeGap;
        const double h = kBadgeTextSize * 1.5;
        const QRectF pill = place(x, -h / 2, w, h);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isSelected ? terminal::argb(theme.chrome.accent)
                                    : terminal::argb(theme.chrome.raised));
        painter.drawRoundedRect(pill, kBadgeRadius, kBadgeRadius);
        painter.setFont(badgeFont());
        painter.setPen(isSelected ? terminal::argb(theme.chrome.onAccent)
                                  : underline_tabs::strongColour(theme));
        painter.drawText(pill, Qt::AlignCenter, underline_tabs::badgeText(*number));
    }
    painter.restore();
    if (isSelected) {
        painter.fillRect(
            QRect(rect.left(), rect.bottom() + 1 - kUnderline, rect.width(), kUnderline),
            terminal::argb(theme.chrome.accent));
    }
}

void UnderlineTabs::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, height() - 1, width(), 1), terminal::argb(theme.chrome.border));
    const std::vector<QRect> rects = layoutTabs();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].intersects(rect())) {
            paintTab(painter, static_cast<int>(i), rects[i]);
        }
    }
}

void UnderlineTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setOffset(offset_);
}

void UnderlineTabs::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    // After the first frame, when the strip has its width.
    QTimer::singleShot(0, this, [this] { reveal(false); });
}

void UnderlineTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt_ = event->position().toPoint();
    pressOffset_ = offset_;
    dragging_ = false;
}

void UnderlineTabs::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_ || !behaviour_.scrollable) {
        return;
    }
    const int dx = event->position().toPoint().x() - pressAt_->x();
    if (!dragging_ && std::abs(dx) >= underline_tabs::kDragThreshold) {
        dragging_ = true;
        revealAnimation_->stop();
    }
    if (dragging_) {
        // The content follows the pointer: right to left, a drag to the right shows later tabs.
        setOffset(layoutDirection() == Qt::RightToLeft ? pressOffset_ + dx : pressOffset_ - dx);
    }
}

void UnderlineTabs::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressAt_ || event->button() != Qt::LeftButton) {
        return;
    }
    const bool dragged = dragging_;
    const std::optional<int> pressed = tabAt(*pressAt_);
    pressAt_.reset();
    dragging_ = false;
    if (!dragged && pressed && tabAt(event->position().toPoint()) == pressed) {
        tap(*pressed);
    }
}

void UnderlineTabs::wheelEvent(QWheelEvent* event) {
    if (!behaviour_.scrollable) {
        event->ignore();
        return;
    }
    const QPoint delta =
        event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    revealAnimation_->stop();
    setOffset(layoutDirection() == Qt::RightToLeft ? offset_ + step : offset_ - step);
    event->accept();
}

}  // namespace pm::app::phone
