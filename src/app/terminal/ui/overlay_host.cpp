#include "app/terminal/ui/overlay_host.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"
#include "core/log.h"
#include "platform/font_registrar.h"

namespace pm::app::terminal {

namespace {

// Icon-font glyphs of the three kinds: an alert circle, a check circle, an information circle.
constexpr char16_t kErrorGlyph = 0xE077;
constexpr char16_t kSuccessGlyph = 0xE226;
constexpr char16_t kInfoGlyph = 0xE0F9;

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr int kFadeMs = 180;

char16_t glyphOf(ToastKind kind) {
    switch (kind) {
        case ToastKind::error:
            return kErrorGlyph;
        case ToastKind::success:
            return kSuccessGlyph;
        case ToastKind::info:
            return kInfoGlyph;
    }
    return kInfoGlyph;
}

// The dimming layer; a press on it reports a tap.
class Barrier final : public QWidget {
  public:
    Barrier(QWidget* parent, std::function<void()> onTap)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("modal-barrier"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, OverlayHost::kBarrierAlpha));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (onTap_) {
            // The tap may close the barrier: run it after the event is done with this widget.
            QMetaObject::invokeMethod(
                this, [tap = onTap_] { tap(); }, Qt::QueuedConnection);
        }
    }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

  private:
    std::function<void()> onTap_;
};

}  // namespace

std::chrono::milliseconds toastDuration(ToastKind kind) {
    return kind == ToastKind::error ? std::chrono::milliseconds(6000)
                                    : std::chrono::milliseconds(3000);
}

QString toastText(const QString& message) {
    if (message.isEmpty()) {
        return message;
    }
    const bool pair =
        message.size() >= 2 && message[0].isHighSurrogate() && message[1].isLowSurrogate();
    const qsizetype length = pair ? 2 : 1;
    return message.left(length).toUpper() + message.mid(length);
}

std::uint32_t toastColour(ToastKind kind, const TerminalTheme& theme) {
    switch (kind) {
        case ToastKind::error:
            return theme.chart->down;
        case ToastKind::success:
            return theme.chart->up;
        case ToastKind::info:
            return theme.ask();
    }
    return theme.ask();
}

double sheetHeightCap(double fraction) {
    // A fraction that is not a number, or outside (0, 1], keeps the default of 90 %.
    return fraction > 0 && fraction <= 1 ? fraction : 0.9;
}

ToastMargins toastMargins(double windowWidth) {
    return {.side = std::max(12.0, (windowWidth - Toast::kMaxWidth) / 2.0),
            .bottom = windowWidth >= WindowContext::kCompactWidth ? 36.0 : 12.0};
}

Toast::Toast(const QString& message, ToastKind kind, QWidget* parent)
    : QWidget(parent), text_(toastText(message)), kind_(kind) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(text_);
}

QRect Toast::cardGeometry() const {
    return geometry().adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

QFont Toast::textFont() const {
    QFont f = font();
    f.setPixelSize(kTextSize);
    f.setWeight(QFont::Normal);
    return f;
}

int Toast::cardHeightFor(int cardWidth) const {
    const int textWidth = std::max(1, cardWidth - 2 * kPaddingX - kIconSize - kIconGap);
    const int height =
        static_cast<int>(std::ceil(wrappedTextSize(textFont(), textWidth, text_).height()));
    return std::max(kIconSize, height) + 2 * kPaddingY;
}

QRect Toast::textRect(const QRect& card) const {
    const QRect content = card.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const QRect logical = content.adjusted(kIconSize + kIconGap, 0, 0, 0);
    return QStyle::visualRect(layoutDirection(), content, logical);
}

void Toast::leave() {
    if (leaving_) {
        return;
    }
    leaving_ = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    connect(fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
    fade_->start();
}

void Toast::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const QColor kindColour = argb(toastColour(kind_, theme));
    const double radius = theme.radii().md;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);

    // Elevation: a soft shadow below the card.
    for (int i = kShadow; i > 0; i -= 2) {
        QColor shade(0, 0, 0, 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(card.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i * 0.75), radius + i,
                                radius + i);
    }
    painter.setBrush(argb(theme.chrome.raised));
    painter.setPen(QPen(argb(chart::withOpacity(kindColour.rgba(), 0.7)), 1));
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QRect cardRect = card.toRect();
    const QRect content = cardRect.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const QRect text = textRect(cardRect);
    const int iconTop = content.top() + std::max(0, (text.height() - kIconSize) / 2);
    const QRect icon = QStyle::visualRect(layoutDirection(), content,
                                          QRect(content.left(), iconTop, kIconSize, kIconSize));
    const QFont glyphFont = platform::iconFont(QStringLiteral("Lucide"), kIconSize);
    painter.setPen(kindColour);
    // Without the icon font (it failed to register) a ring stands in for the glyph.
    if (QFontInfo(glyphFont).family() == glyphFont.family()) {
        painter.setFont(glyphFont);
        painter.drawText(icon, Qt::AlignCenter, QString(QChar(glyphOf(kind_))));
    } else {
        painter.setPen(QPen(kindColour, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(icon).adjusted(2, 2, -2, -2));
    }
    painter.setFont(textFont());
    painter.setPen(argb(theme.textPrimary()));
    // Plain text by construction: drawText never reads markup.
    drawWrappedText(painter, text, Qt::AlignLeading | Qt::AlignVCenter, text_);
}

OverlayHost::OverlayHost(WindowContext& context, core::TimerFactory& timers)
    : QObject(&context), context_(context), timers_(timers) {
    context_.window()->installEventFilter(this);
    connect(&context_, &WindowContext::themeChanged, this, [this] {
        paintSheetCanvas();
        updateAll();
    });
}

OverlayHost::~OverlayHost() {
    if (filteringKeys_) {
        qApp->removeEventFilter(this);
    }
}

void OverlayHost::updateAll() {
    for (const Slot& slot : layers_) {
        if (slot.widget) {
            slot.widget->update();
        }
    }
}

QRect OverlayHost::windowRect() const {
    return context_.window()->rect();
}

namespace {

constexpr const char* kKeepClear = "pm-keep-clear-of-notices";
// The room between a notice raised above a part and that part.
constexpr int kNoticeGap = 12;

}  // namespace

void keepClearOfNotices(QWidget& widget) {
    widget.setProperty(kKeepClear, true);
}

std::vector<QRect> keptClearOfNotices(const QWidget& window) {
    std::vector<QRect> parts;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->property(kKeepClear).toBool() || !widget->isVisible() ||
            widget->window() != window.window()) {
            continue;
        }
        const QRect shown = widget->visibleRegion().boundingRect();
        if (!shown.isEmpty()) {
            parts.push_back(shown.translated(widget->mapTo(&window, QPoint(0, 0))));
        }
    }
    return parts;
}

QRect noticePlace(QRect place, const QRect& window, const std::vector<QRect>& clear) {
    // Raising the notice above one part may bring it over another above that: go on until it
    // covers none.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& part : clear) {
            if (place.intersects(part) && place.top() >= window.top()) {
                place.moveBottom(part.top() - 1 - kNoticeGap);
                moved = true;
            }
        }
    }
    if (place.top() < window.top()) {
        place.moveTop(window.top());
    }
    return place;
}

Toast* OverlayHost::showToast(const QString& message, ToastKind kind) {
    dismissToast();
    auto* toast = new Toast(message, kind, context_.window());
    setLayerWidget(Layer::toast, toast, [](const QRect& window, const QWidget& widget) {
        const auto& shown = static_cast<const Toast&>(widget);
        const ToastMargins margins = toastMargins(window.width());
        const int side = static_cast<int>(std::lround(margins.side));
        const int bottom = static_cast<int>(std::lround(margins.bottom));
        const int width = std::max(1, window.width() - 2 * side);
        const int height = shown.cardHeightFor(width);
        QRect card(side, window.height() - bottom - height, width, height);
        // A toast that would lie over the figures a trader reads stands above them.
        if (const QWidget* top = widget.parentWidget()) {
            card = noticePlace(card, window, keptClearOfNotices(*top));
        }
        return card.adjusted(-Toast::kShadow, -Toast::kShadow, Toast::kShadow, Toast::kShadow);
    });
    toast->show();
    toastTimer_ = timers_.singleShot(toastDuration(kind), [this, shown = QPointer(toast)] {
        if (shown && widgetIn(Layer::toast) == shown) {
            dismissToast();
        }
    });
    return toast;
}

Toast* OverlayHost::currentToast() const {
    return static_cast<Toast*>(widgetIn(Layer::toast));
}

void OverlayHost::dismissToast() {
    toastTimer_.cancel();
    Slot& slot = layers_[static_cast<int>(Layer::toast)];
    if (auto* toast = static_cast<Toast*>(slot.widget.data())) {
        slot.widget.clear();
        // A notice that came after it stands above it while it fades, and goes back down once
        // it has gone.
        leavingToast_ = toast;
        leavingShownAt_ = slot.shownAt;
        connect(toast, &QObject::destroyed, this, [this](QObject* gone) {
            // A widget tells of its end before its guards are cleared.
            if (leavingToast_.data() == gone) {
                leavingToast_.clear();
            }
            relayout();
        });
        toast->leave();
    }
}

void OverlayHost::showBarrier(std::function<void()> onTap) {
    barrierTap_ = std::move(onTap);
    auto* barrier = new Barrier(context_.window(), [this] {
        if (barrierTap_) {
            const std::function<void()> tap = barrierTap_;
            tap();
        }
    });
    setLayerWidget(Layer::barrier, barrier,
                   [](const QRect& window, const QWidget&) { return window; });
    barrier->show();
    if (!filteringKeys_) {
        qApp->installEventFilter(this);
        filteringKeys_ = true;
    }
}

void OverlayHost::hideBarrier() {
    barrierTap_ = nullptr;
    clearLayer(Layer::barrier);
    if (filteringKeys_) {
        qApp->removeEventFilter(this);
        filteringKeys_ = false;
    }
}

bool OverlayHost::inOverlayAboveBarrier(const QWidget* widget) const {
    for (int layer = static_cast<int>(Layer::sheet); layer < kLayerCount; ++layer) {
        const QWidget* overlay = layers_[layer].widget.data();
        if (overlay != nullptr && (widget == overlay || overlay->isAncestorOf(widget))) {
            return true;
        }
    }
    return false;
}

bool OverlayHost::blocksForBarrier(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride && type != QEvent::FocusIn) {
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget == nullptr || widget->window() != context_.window()) {
        return false;
    }
    // Keys an overlay ignores travel on to its parent, the window: they are judged by where
    // they started, the focus widget.
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* origin = type != QEvent::FocusIn && focus != nullptr ? focus : widget;
    if (inOverlayAboveBarrier(origin)) {
        return false;
    }
    if (type == QEvent::FocusIn) {
        // Focus that wanders below the barrier (by Tab) goes back to the sheet.
        if (QWidget* sheetWidget = sheet()) {
            QMetaObject::invokeMethod(
                sheetWidget, [sheetWidget] { sheetWidget->setFocus(Qt::TabFocusReason); },
                Qt::QueuedConnection);
        }
        return false;
    }
    // An accepted override keeps the window's shortcuts from firing; the key itself is eaten.
    event->accept();
    return true;
}

void OverlayHost::paintSheetCanvas() {
    QWidget* sheetWidget = sheet();
    if (sheetWidget == nullptr) {
        return;
    }
    // Sheets are drawn on the theme's canvas colour.
    QPalette palette = sheetWidget->palette();
    palette.setColor(QPalette::Window, argb(context_.theme().panel()));
    sheetWidget->setPalette(palette);
    sheetWidget->setBackgroundRole(QPalette::Window);
    sheetWidget->setAutoFillBackground(true);
}

bool OverlayHost::barrierShown() const {
    return widgetIn(Layer::barrier) != nullptr;
}

void OverlayHost::showSheet(QWidget* sheet, SheetOptions options) {
    closeSheet();
    sheetOptions_ = std::move(options);
    showBarrier([this] {
        if (sheetOptions_.dismissible) {
            closeSheet();
        }
    });
    sheet->setParent(context_.window());
    sheetHeight_.reset();
    setLayerWidget(Layer::sheet, sheet, [this](const QRect& window, const QWidget& widget) {
        return sheetPlace(window, widget);
    });
    // Its content's height as it changes.
    sheet->installEventFilter(this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), sheet);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (sheetOptions_.dismissible) {
            closeSheet();
        }
    });
    paintSheetCanvas();
    sheet->show();
    sheet->setFocus(Qt::OtherFocusReason);
}

int OverlayHost::ownHeightIn(const QRect& window, const QWidget& sheet) const {
    const int width = std::min(window.width(), std::max(1, sheetOptions_.maxWidth));
    const int wanted =
        sheet.hasHeightForWidth() ? sheet.heightForWidth(width) : sheet.sizeHint().height();
    const double share = sheetHeightCap(sheetOptions_.maxHeight);
    const int cap = static_cast<int>(std::floor(window.height() * share));
    return std::clamp(wanted, 1, std::max(1, cap));
}

QRect OverlayHost::sheetPlace(const QRect& window, const QWidget& sheet) const {
    const int width = std::min(window.width(), std::max(1, sheetOptions_.maxWidth));
    const int own = ownHeightIn(window, sheet);
    const int height =
        std::clamp(std::max(own, sheetHeight_.value_or(0)), 1, std::max(1, window.height()));
    return QRect(window.left() + (window.width() - width) / 2, window.bottom() + 1 - height, width,
                 height);
}

int OverlayHost::sheetOwnHeight() const {
    const QWidget* shown = sheet();
    return shown != nullptr ? ownHeightIn(windowRect(), *shown) : 0;
}

void OverlayHost::setSheetHeight(std::optional<int> height) {
    sheetHeight_ = height;
    placeSheet();
}

void OverlayHost::placeSheet() {
    const Slot& slot = layers_[static_cast<int>(Layer::sheet)];
    if (slot.widget && slot.placement) {
        slot.widget->setGeometry(placed(Layer::sheet, windowRect()));
    }
}

void OverlayHost::closeSheet() {
    if (widgetIn(Layer::sheet) == nullptr) {
        return;
    }
    const std::function<void()> closed = std::move(sheetOptions_.onClosed);
    sheetOptions_ = {};
    sheetHeight_.reset();
    clearLayer(Layer::sheet);
    hideBarrier();
    if (closed) {
        closed();
    }
}

void OverlayHost::setLayerWidget(Layer layer, QWidget* widget, Placement placement) {
    Slot& slot = layers_[static_cast<int>(layer)];
    if (slot.widget && slot.widget != widget) {
        slot.widget->hide();
        slot.widget->deleteLater();
    }
    slot.widget = widget;
    slot.placement = std::move(placement);
    slot.shownAt = ++shown_;
    if (widget != nullptr) {
        if (widget->parentWidget() != context_.window()) {
            widget->setParent(context_.window());
        }
        widget->setGeometry(placed(layer, windowRect()));
    }
    raiseAll();
}

namespace {

bool isNotice(OverlayHost::Layer layer) {
    return layer == OverlayHost::Layer::snackBar || layer == OverlayHost::Layer::toast;
}

// What of a notice's geometry shows: a toast's card inside its shadow.
QRect noticeBody(const QWidget& notice, const QRect& geometry) {
    return qobject_cast<const Toast*>(&notice) != nullptr
               ? geometry.adjusted(Toast::kShadow, Toast::kShadow, -Toast::kShadow, -Toast::kShadow)
               : geometry;
}

}  // namespace

std::vector<const QWidget*> OverlayHost::noticesBefore(Layer layer) const {
    const Slot& slot = layers_[static_cast<int>(layer)];
    std::vector<const QWidget*> before;
    for (const Layer other : {Layer::snackBar, Layer::toast}) {
        const Slot& shown = layers_[static_cast<int>(other)];
        if (other != layer && shown.widget && !shown.widget->isHidden() &&
            shown.shownAt < slot.shownAt) {
            before.push_back(shown.widget);
        }
    }
    // A new toast takes the place of the one leaving.
    if (layer != Layer::toast && leavingToast_ && !leavingToast_->isHidden() &&
        leavingShownAt_ < slot.shownAt) {
        before.push_back(leavingToast_);
    }
    return before;
}

QRect OverlayHost::placed(Layer layer, const QRect& window) const {
    const Slot& slot = layers_[static_cast<int>(layer)];
    QRect place = slot.placement(window, *slot.widget);
    if (!isNotice(layer)) {
        return place;
    }
    // Above the notices before it; raised there, clear again of the parts no notice covers.
    const std::vector<const QWidget*> before = noticesBefore(layer);
    for (bool moved = !before.empty(); moved;) {
        moved = false;
        for (const QWidget* notice : before) {
            const QRect body = noticeBody(*slot.widget, place);
            const QRect under = noticeBody(*notice, notice->geometry());
            if (body.intersects(under.adjusted(0, -kNoticeGap, 0, 0)) &&
                body.top() > window.top()) {
                place.translate(0, under.top() - kNoticeGap - 1 - body.bottom());
                moved = true;
            }
        }
        if (moved) {
            const QRect body = noticeBody(*slot.widget, place);
            const QRect clear = noticePlace(body, window, keptClearOfNotices(*context_.window()));
            place.translate(0, clear.top() - body.top());
        }
    }
    // Never above the window's top.
    const int over = window.top() - noticeBody(*slot.widget, place).top();
    return over > 0 ? place.translated(0, over) : place;
}

QWidget* OverlayHost::widgetIn(Layer layer) const {
    return layers_[static_cast<int>(layer)].widget.data();
}

void OverlayHost::clearLayer(Layer layer) {
    Slot& slot = layers_[static_cast<int>(layer)];
    if (QWidget* widget = slot.widget.data()) {
        slot.widget.clear();
        widget->hide();
        widget->deleteLater();
    }
    slot.placement = nullptr;
    // A notice that stood above this one goes back to its own place.
    if (isNotice(layer)) {
        relayout();
    }
}

void OverlayHost::relayout() {
    const QRect window = windowRect();
    // The notices last, the earlier first: a later one stands above where the earlier is now.
    std::array<Layer, kLayerCount> order{Layer::barrier, Layer::sheet, Layer::snackBar,
                                         Layer::toast};
    if (layers_[static_cast<int>(Layer::toast)].shownAt <
        layers_[static_cast<int>(Layer::snackBar)].shownAt) {
        std::swap(order[2], order[3]);
    }
    for (const Layer layer : order) {
        const Slot& slot = layers_[static_cast<int>(layer)];
        if (slot.widget && slot.placement) {
            slot.widget->setGeometry(placed(layer, window));
        }
    }
}

void OverlayHost::raiseAll() {
    for (const Slot& slot : layers_) {
        if (slot.widget) {
            slot.widget->raise();
        }
    }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (filteringKeys_ && blocksForBarrier(watched, event)) {
        return true;
    }
    if (event->type() == QEvent::LayoutRequest && watched == sheet()) {
        // Placed again as its content asks (the application's filter and the sheet's own may
        // both see it: placing twice puts it in the same place).
        placeSheet();
    }
    if (watched == context_.window()) {
        switch (event->type()) {
            case QEvent::Resize:
                relayout();
                break;
            case QEvent::LayoutDirectionChange:
                relayout();
                updateAll();
                break;
            case QEvent::ChildAdded:
                // New content is stacked on top: the overlays go back above it.
                raiseAll();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void showToast(const QWidget* context, const QString& message, ToastKind kind) {
    WindowContext* window = WindowContext::find(context);
    if (window == nullptr) {
        core::logDebug(QStringLiteral("toast without a window: ") + message);
        return;
    }
    window->overlays().showToast(message, kind);
}

}  // namespace pm::app::terminal
