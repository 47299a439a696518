/*
 * Paints the top bar's search field and opens the symbol search on a click. The shape, desktop or
 * compact, is not stored: size hints, size limits and painting each ask compact(), which looks up
 * the window context. refresh() sets the texts and size limits, first at construction and later
 * through the callbacks handed to WindowContext. Painting reads the theme by itself and takes the
 * label from the text that refresh() set.
 */
#include <QPainter>
#include <QStyle>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/symbol_search_parts.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::terminal {
namespace {

constexpr int kButtonPaddingX = 10;
constexpr int kIconGap = 8;

struct ButtonLook {
    int icon;
    int label;
};

ButtonLook lookOf(bool compact) {
    return compact ? ButtonLook{20, 13} : ButtonLook{15, 12};
}

}  // namespace

SymbolSearchButton::SymbolSearchButton(AccountFeed& feed, std::function<void(QString)> onSymbol,
                                       std::function<void(QString)> onPick, QWidget* parent)
    : QAbstractButton(parent),
      feed_(feed),
      onSymbol_(std::move(onSymbol)),
      onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("symbol-search-button"));
    setCursor(Qt::PointingHandCursor);
    // The callbacks are copied into the arguments, so the move below empties the copy and the
    // button can open the search again. The feed goes in by reference and must outlive both. The
    // click does not wait for the task, which completes when the search closes.
    connect(this, &QAbstractButton::clicked, this, [this] {
        SymbolSearchArgs args{
            .feed = feed_, .onSymbol = onSymbol_, .onPick = onPick_, .clock = nullptr};
        core::detach(showSymbolSearch(this, std::move(args)),
                     QStringLiteral("symbol search failed: "));
    });
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

SymbolSearchButton::~SymbolSearchButton() = default;

// Without a context the button takes the desktop shape, so compact() can be called before the
// button is in a window.
bool SymbolSearchButton::compact() const {
    const auto* context = WindowContext::find(this);
    return context != nullptr && context->isCompact();
}

QString SymbolSearchButton::shortcutText() const {
    // No Command key here: the shortcut names Ctrl.
    return i18n::t().search.shortcut({.modifier = i18n::t().search.ctrlKey() + u'+'});
}

QSize SymbolSearchButton::sizeHint() const {
    return compact() ? QSize(kWidth, kCompactHeight) : QSize(kWidth, kHeight);
}

// The compact field may shrink to no width, while the desktop one keeps its 300.
QSize SymbolSearchButton::minimumSizeHint() const {
    return compact() ? QSize(0, kCompactHeight) : QSize(kWidth, kHeight);
}

void SymbolSearchButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    followWindow();
}

// Runs on each show, because the window may not be known yet when the constructor calls refresh().
void SymbolSearchButton::followWindow() {
    if (WindowContext::follow(*this, context_, [this] { refresh(); })) {
        refresh();
    }
}

void SymbolSearchButton::refresh() {
    const auto& t = i18n::t();
    setText(t.search.button());
    setAccessibleName(t.search.button());
    if (compact()) {
        setToolTip(QString());
        // These limits undo the setFixedSize of the desktop branch; without them a button that
        // turned compact would stay 300 wide.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(kCompactHeight);
    } else {
        setToolTip(t.search.buttonTooltip({.modifier = t.search.ctrlKey() + u'+'}));
        setFixedSize(kWidth, kHeight);
    }
    updateGeometry();
    update();
}

void SymbolSearchButton::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const bool small = !compact();
    const ButtonLook look = lookOf(!small);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(argb(theme.chrome.border), 1));
    painter.setBrush(argb(theme.chrome.sunken));
    const double r = TerminalRadius::sm();
    // The half-pixel inset centres the 1-wide border on pixels: at 300 × 28 it runs from 0.5 to
    // 299.5 across.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);

    const QColor dim = argb(theme.chrome.textSecondary);
    const QRect icon =
        QStyle::visualRect(layoutDirection(), rect(),
                           QRect(kButtonPaddingX, (height() - look.icon) / 2, look.icon, look.icon));
    ui::drawGlyph(painter, icon, search_detail::kSearchGlyph, dim, look.icon);

    // Right end of the label, counted left to right. On desktop the shortcut takes its part first:
    // with a 36-wide key, 290 becomes 246, and the label gets 246 - 33 = 213.
    int end = width() - kButtonPaddingX;
    if (small) {
        const QFont keyFont = search_detail::searchFont(10, QFont::Medium);
        const QString key = shortcutText();
        const int keyWidth = QFontMetrics(keyFont).horizontalAdvance(key);
        painter.setFont(keyFont);
        painter.setPen(dim);
        painter.drawText(QStyle::visualRect(layoutDirection(), rect(),
                                            QRect(end - keyWidth, 0, keyWidth, height())),
                         Qt::AlignCenter, key);
        end -= keyWidth + kIconGap;
    }
    const int left = kButtonPaddingX + look.icon + kIconGap;
    const QFont labelFont = search_detail::searchFont(look.label, QFont::Normal);
    painter.setFont(labelFont);
    painter.setPen(dim);
    // The box is worked out left to right, then mirrored by visualRect. A negative width is held
    // at 0.
    const QRect label = QStyle::visualRect(layoutDirection(), rect(),
                                           QRect(left, 0, std::max(0, end - left), height()));
    painter.drawText(label, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, label.width()));
}

}  // namespace pm::app::terminal
