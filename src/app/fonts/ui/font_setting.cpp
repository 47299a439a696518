/*
 * Paints the font row of the appearance settings and carries out a change of font. A click runs
 * choose(), which waits for the picker, then for the picked font to load, and only then passes its
 * id to choice_. A notice from choice_ or a change of language leads to refresh(), which sets the
 * texts anew and asks for a new size and a repaint. heightForWidth() and paintEvent() measure with
 * the same fonts and the same textColumn(), so the height asked for fits what is painted.
 */
#include "app/fonts/ui/font_setting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "app/fonts/fonts.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::fonts {
namespace {

constexpr int kSettingPadding = 12;
constexpr int kIconSize = 20;
constexpr int kChevronWidth = 8;
// Lucide's "case-sensitive", a capital and a small letter, at the other settings rows' size.
constexpr char16_t kFontGlyph = 0xE3D9;
constexpr int kGlyphSize = 16;

// A font of `pixels` at the text size of the row's window, as the settings' other rows set
// theirs.
QFont sized(const QWidget& row, double pixels, QFont::Weight weight) {
    QFont font = row.font();
    // Rounded to whole pixels: 13 at a text scale of 1.3 is 16.9 and becomes 17. The floor of 1 is
    // there because QFont refuses a pixel size of zero or less.
    font.setPixelSize(std::max(
        1, static_cast<int>(std::lround(pixels * terminal::WindowContext::textScaleOf(&row)))));
    font.setWeight(weight);
    return font;
}

// The label and the current font's name take text; the icon, the chevron and the hint take soft.
struct RowColours {
    QColor text;
    QColor soft;
};

// The window's theme, as the settings' other rows paint, where the row has a window context: a
// palette can lose the window's colours where the row is made again under a styled window; the
// palette without a context.
RowColours coloursOf(const QWidget& row) {
    if (terminal::WindowContext::find(&row) != nullptr) {
        const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(&row);
        // A theme without a soft text colour draws the soft parts in its chart's plain text
        // colour.
        return {.text = terminal::argb(theme.chrome.text),
                .soft = terminal::argb(theme.chart->textSoft.value_or(theme.chart->text))};
    }
    return {.text = row.palette().color(QPalette::Text),
            .soft = row.palette().color(QPalette::PlaceholderText)};
}

}  // namespace

// The row keeps a reference to the loader, so one passed in must outlive the row; without one the
// shared instance is used. The default picker gets that same loader, so a font loaded for its
// sample is already there for the row.
FontSetting::FontSetting(FontChoice choice, FontLoader* loader, QWidget* parent)
    : QAbstractButton(parent),
      choice_(std::move(choice)),
      loader_(loader != nullptr ? *loader : FontLoader::instance()),
      picker_([this](QWidget* context, QString current) {
          return showFontPicker(context, std::move(current), {.loader = &loader_});
      }) {
    setObjectName(QStringLiteral("appearance.font"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A choice may come without a change notifier; the row then hears only of language changes.
    if (choice_.changes != nullptr) {
        listening_ = choice_.changes->addListener([this] { refresh(); });
    }
    // Nothing waits for a click's coroutine, so it runs detached, with the text as the start of
    // its failure message.
    connect(this, &QAbstractButton::clicked, this,
            [this] { core::detach(choose(), QStringLiteral("fonts: choosing failed: ")); });
    // Fills in the texts before the first measuring or painting, since both read them back from
    // the widget.
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

QString FontSetting::currentLabel() const {
    return uiFontFor(choice_.fontId()).label;
}

bool FontSetting::drawsCurrentInOwnFace() const {
    return loader_.isLoaded(choice_.fontId());
}

QSize FontSetting::sizeHint() const {
    // 360 is only a nominal width; the height is the one the hint needs when wrapped to it.
    return {360, heightForWidth(360)};
}

QRect FontSetting::textColumn(int width, int height) {
    // A row 360 wide has an area from 12 to 347, as QRect's right edge is left + width - 1. The
    // value then starts at 347 - 8 - 8 - 112 = 219 and the text at 12 + 20 + 12 = 44, which leaves
    // a column 219 - 44 - 8 = 167 wide. The clamps keep a very narrow row from getting negative
    // sizes.
    const QRect area(kSettingPadding, 0, std::max(0, width - 2 * kSettingPadding), height);
    const int valueLeft = area.right() - kChevronWidth - 8 - area.width() / 3;
    const int textLeft = area.left() + kIconSize + 12;
    return {textLeft, 8, std::max(0, valueLeft - textLeft - 8), std::max(0, height - 16)};
}

int FontSetting::heightForWidth(int width) const {
    // Only the column's width matters here, so the height passed in is just a filler.
    const QRect column = textColumn(width, kHeight);
    const int hint = static_cast<int>(
        std::ceil(terminal::wrappedTextSize(sized(*this, 11, QFont::Normal), column.width(),
                                            accessibleDescription())
                      .height()));
    const int text = QFontMetrics(sized(*this, 13, QFont::Medium)).height() + 2 + hint;
    // The 16 are the 8 pixels textColumn() leaves above and below. A label of 16 with a hint of 28
    // gives 16 + 2 + 28 + 16 = 62; with a one-line hint of 14 it is 48, and the row stays at
    // kHeight.
    return std::max(kHeight, text + 16);
}

// The button's text and accessible description are also what is painted and measured as label and
// hint, so screen readers and the eye get the same words.
void FontSetting::refresh() {
    setText(i18n::t().appearance.font.label());
    setAccessibleName(text());
    setAccessibleDescription(i18n::t().appearance.font.hint());
    updateGeometry();  // the hint's lines follow the language
    update();
}

QCoro::Task<void> FontSetting::choose() {
    // The row can be destroyed while the coroutine is suspended, so self is tested after a wait
    // before members are used again.
    QPointer<FontSetting> self(this);
    const QString current = choice_.fontId();
    const std::optional<QString> picked = co_await picker_(this, current);
    // Both ids go through uiFontFor(), so two ids that resolve to the same font count as no
    // change.
    if (!self || !picked || uiFontFor(*picked).id == uiFontFor(current).id) {
        co_return;
    }
    const UiFont& font = uiFontFor(*picked);
    try {
        const core::SharedTask<void> load = loader_.ensureLoaded(font.id);
        co_await load;
    } catch (...) {
        // A failed load is logged even if the row is gone; the signal needs a living row.
        // Returning here leaves the stored choice untouched.
        core::logDebug(QStringLiteral("fonts: loading ") + font.id + QStringLiteral(" failed: ") +
                       core::errorMessage(std::current_exception()));
        if (self) {
            emit self->loadFailed(i18n::t().appearance.font.loadFailed({.font = font.label}));
        }
        co_return;
    }
    // The load was another wait, and choice_ belongs to the row.
    if (!self) {
        co_return;
    }
    co_await choice_.setFontId(font.id);
}

// Lays the row out from left to right and mirrors each box through place(), so both directions
// share one set of numbers.
void FontSetting::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RowColours colours = coloursOf(*this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect area = rect().adjusted(kSettingPadding, 0, -kSettingPadding, 0);
    // Mirrors a rectangle of the left-to-right layout for right-to-left languages.
    const auto place = [&](QRect box) {
        if (rtl) {
            // With an area from 12 to 347, the icon's box from 12 to 31 moves to 12 + 347 - 31 =
            // 328 and ends at 347.
            box.moveLeft(area.left() + area.right() - box.right());
        }
        return box;
    };
    // AlignAbsolute keeps Qt from swapping left and right a second time in a right-to-left layout.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);

    // The icon: a letter pair, the usual sign of a typeface, as the other rows draw theirs.
    const QRect icon = place(QRect(area.left(), (height() - kIconSize) / 2, kIconSize, kIconSize));
    terminal::ui::drawGlyph(painter, QRectF(icon), kFontGlyph, colours.soft, kGlyphSize);

    // The chevron at the end side.
    const int chevronWidth = kChevronWidth;
    const QRect chevron =
        place(QRect(area.right() - chevronWidth, height() / 2 - 6, chevronWidth, 12));
    QPainterPath path;
    // place() moves the box but does not flip what is drawn in it, so the tip changes sides here.
    const qreal tip = rtl ? chevron.left() : chevron.right();
    const qreal back = rtl ? chevron.right() : chevron.left();
    path.moveTo(back, chevron.top());
    path.lineTo(tip, chevron.center().y());
    path.lineTo(back, chevron.bottom());
    QPen pen(colours.soft, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);

    // The current font's label, in its face once it is loaded, at most a third of the row.
    const UiFont& current = uiFontFor(choice_.fontId());
    QFont valueFont = sized(*this, 13, QFont::Medium);
    // Until the face is loaded the name is drawn in the row's own family.
    if (drawsCurrentInOwnFace()) {
        valueFont.setFamilies({current.family});
    }
    // The same third and gaps as in textColumn(): at a width of 360 this box starts at 219 and the
    // text column ends at 210. Change both together, or the label runs into the value.
    const int valueWidth = area.width() / 3;
    const QRect valueBox(area.right() - chevronWidth - 8 - valueWidth, 0, valueWidth, height());
    const QRect value = place(valueBox);
    painter.setFont(valueFont);
    painter.setPen(colours.text);
    painter.drawText(
        value, end | Qt::AlignVCenter,
        QFontMetrics(valueFont).elidedText(current.label, Qt::ElideRight, value.width()));

    // The label and the hint below it.
    const QRect textArea = place(textColumn(width(), height()));
    const QFont labelFont = sized(*this, 13, QFont::Medium);
    const QFont hintFont = sized(*this, 11, QFont::Normal);
    // The label's height plus a gap of 2 is also what heightForWidth() counts; if they differ, the
    // wrapped hint is cut off or leaves a hole.
    const int labelHeight = QFontMetrics(labelFont).height();
    painter.setFont(labelFont);
    painter.setPen(colours.text);
    painter.drawText(QRect(textArea.left(), textArea.top(), textArea.width(), labelHeight),
                     start | Qt::AlignVCenter, text());
    painter.setFont(hintFont);
    painter.setPen(colours.soft);
    terminal::drawWrappedText(painter,
                              QRect(textArea.left(), textArea.top() + labelHeight + 2,
                                    textArea.width(), textArea.height() - labelHeight - 2),
                              start | Qt::AlignTop, accessibleDescription());
}

}  // namespace pm::app::fonts
