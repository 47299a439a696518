/*
 * Shows the interface fonts as a list of rows and returns the id picked, or none when the picker
 * is dismissed. showFontPicker() chooses between a bottom sheet in a compact window and a modal
 * dialog elsewhere; both build their title, rows and scroll area with the same helpers. Opening
 * either one also starts the loads of the fonts not loaded yet. A row asks the loader at each
 * paint whether it may use its own face, so a finished load needs just a repaint. Picking stores
 * the id before closing, because the result is read as the picker closes.
 */
#include "app/fonts/ui/font_picker.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/fonts/fonts.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/modal_views.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/sheet_drag.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/shared_task.h"

namespace pm::app::fonts {
namespace {

constexpr int kPadding = 16;
constexpr int kRowPadding = 12;
// The sheet's drag handle and the room above it.
constexpr int kHandleWidth = 32;
constexpr int kHandleHeight = 4;
constexpr int kHandleTop = 12;

// Starts from the widget's font and swaps the family when `ownFace` is set; otherwise the base
// families stay, which is how a row looks until its font has loaded.
QFont faceOf(const QFont& base, const UiFont& font, bool ownFace, int pixelSize,
             QFont::Weight weight) {
    QFont face = base;
    if (ownFace) {
        face.setFamilies({font.family});
    }
    face.setPixelSize(pixelSize);
    face.setWeight(weight);
    return face;
}

// Repaints the row when its font has loaded; a failure leaves it in the default face.
QCoro::Task<void> repaintWhenLoaded(QPointer<FontPickerRow> row, core::SharedTask<void> load) {
    try {
        co_await load;
    } catch (...) {
        co_return;
    }
    // The picker may have closed while the font was loading, which deletes the row; the QPointer
    // is then null.
    if (row) {
        row->update();
    }
}

// The picker's title: "Font", 18 pixels, semi-bold.
QLabel* makeTitle(const FontPickerStyle& style, QWidget* parent) {
    auto* title = new QLabel(parent);
    // The translated label is shown literally, never parsed as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setText(i18n::t().appearance.font.label());
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, style.text);
    title->setPalette(titlePalette);
    return title;
}

// One row per font in the list's order, each calling `onPick` with its id when clicked.
QWidget* makeRows(const QString& currentId, FontLoader& loader, const FontPickerStyle& style,
                  std::vector<FontPickerRow*>& rows, std::function<void(const QString&)> onPick) {
    // Made without a parent: makeScroll() hands it to the scroll area, which then owns it and,
    // through it, the rows. The pointers in `rows` do not own anything.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Resolved through the font table, so an unknown stored id marks the first row instead of
    // none.
    const UiFont& current = uiFontFor(currentId);
    for (const UiFont& font : uiFonts()) {
        auto* row = new FontPickerRow(font, font.id == current.id, loader, style, list);
        QObject::connect(row, &QAbstractButton::clicked, list,
                         [onPick, id = font.id] { onPick(id); });
        column->addWidget(row);
        rows.push_back(row);
    }
    // Takes up spare height, so the rows stay together at the top when the view is taller than the
    // list.
    column->addStretch();
    return list;
}

QScrollArea* makeScroll(QWidget* list, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the view. With the horizontal bar off, long texts are elided
    // by the rows rather than scrolled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // After setWidget, which turns the list's own background on: the surface below shows.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    return scroll;
}

// The loads of the fonts not loaded yet, each repainting its row when it ends.
void startMissingLoads(const std::vector<FontPickerRow*>& rows, FontLoader& loader) {
    for (FontPickerRow* row : rows) {
        // Fonts that are ready are skipped. A row whose font is already loading joins that load,
        // since ensureLoaded() shares it.
        if (!loader.isLoaded(row->uiFont().id)) {
            core::detach(repaintWhenLoaded(row, loader.ensureLoaded(row->uiFont().id)),
                         QStringLiteral("fonts: "));
        }
    }
}

}  // namespace

FontPickerStyle FontPickerStyle::fromTheme(const terminal::TerminalTheme& theme) {
    return FontPickerStyle{
        .surface = terminal::argb(theme.panel()),
        .background = terminal::argb(theme.chart->background),
        .border = terminal::argb(theme.chrome.border),
        .highlight = terminal::argb(theme.chrome.highlight),
        .accent = terminal::argb(theme.chrome.accent),
        .text = terminal::argb(theme.chrome.text),
        .muted = terminal::argb(theme.textMuted()),
        .radius = theme.radii().lg,
    };
}

FontPickerStyle FontPickerStyle::of(const QWidget* widget) {
    // Inside a terminal window the colours follow its theme; without such a context the widget's
    // palette stands in.
    if (const terminal::WindowContext* context = terminal::WindowContext::find(widget)) {
        return fromTheme(context->theme());
    }
    return fromPalette(widget != nullptr ? widget->palette() : QPalette());
}

FontPickerStyle FontPickerStyle::fromPalette(const QPalette& palette) {
    return FontPickerStyle{
        .surface = palette.color(QPalette::Base),
        .background = palette.color(QPalette::Window),
        .border = palette.color(QPalette::Mid),
        .highlight = palette.color(QPalette::AlternateBase),
        .accent = palette.color(QPalette::Highlight),
        .text = palette.color(QPalette::Text),
        .muted = palette.color(QPalette::PlaceholderText),
        .radius = 8,
    };
}

FontPickerRow::FontPickerRow(const UiFont& font, bool current, const FontLoader& loader,
                             const FontPickerStyle& style, QWidget* parent)
    : QAbstractButton(parent), font_(font), loader_(loader), style_(style) {
    setObjectName(QStringLiteral("font-") + font.id);
    // The checked state marks the current font: paintEvent() draws the highlight and the check
    // mark from it.
    setCheckable(true);
    setChecked(current);
    setAutoExclusive(false);
    setText(font.label);
    setAccessibleName(font.label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool FontPickerRow::drawsOwnFace() const {
    // Asked afresh each time rather than stored, so the update() after a load is enough to switch
    // the face.
    return loader_.isLoaded(font_.id);
}

QSize FontPickerRow::sizeHint() const {
    // The dialog's greatest width less the panel's padding on both sides, 2 * 16 = 32 pixels.
    return {FontPickerDialog::kMaxWidth - 2 * kPadding, kHeight};
}

void FontPickerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(style_.highlight);
        painter.drawRoundedRect(area, 6, 6);
    }
    const bool own = drawsOwnFace();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Room for the check mark: 14 pixels for the mark and 10 of gap. In a checked left-to-right
    // row 300 pixels wide, the text area's right edge moves from 287 to 263 and the mark starts at
    // 273.
    const int markWidth = isChecked() ? 24 : 0;
    QRect textArea = area.adjusted(kRowPadding, 8, -kRowPadding, -8);
    if (rtl) {
        textArea.setLeft(textArea.left() + markWidth);
    } else {
        textArea.setRight(textArea.right() - markWidth);
    }
    // The side is already worked out from the direction. Without AlignAbsolute, the painter would
    // mirror left and right once more in a right-to-left row.
    const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);

    // font() is the widget's font and font_ the entry this row offers. Both faces use the same
    // `own` answer, so label and sample switch together.
    const QFont labelFont = faceOf(font(), font_, own, 15, QFont::Medium);
    const QFont sampleFont = faceOf(font(), font_, own, 12, QFont::Normal);
    const int labelHeight = QFontMetrics(labelFont).height();
    painter.setFont(labelFont);
    painter.setPen(style_.text);
    const QRect labelRect(textArea.left(), textArea.top(), textArea.width(), labelHeight);
    painter.drawText(
        labelRect, side | Qt::AlignVCenter,
        QFontMetrics(labelFont).elidedText(font_.label, Qt::ElideRight, labelRect.width()));
    painter.setFont(sampleFont);
    painter.setPen(style_.muted);
    // QRect::bottom() is the last pixel row inside the rectangle, so adding 2 leaves one free row:
    // a label of height 18 at 8 covers 8 to 25, and the sample starts at 27.
    const QRect sampleRect(textArea.left(), labelRect.bottom() + 2, textArea.width(),
                           textArea.bottom() - labelRect.bottom() - 2);
    const QString sample = fontSample(i18n::Fmt::current());
    painter.drawText(
        sampleRect, side | Qt::AlignTop,
        QFontMetrics(sampleFont).elidedText(sample, Qt::ElideRight, sampleRect.width()));
    if (isChecked()) {
        // A check mark at the row's end.
        const int x = rtl ? area.left() + kRowPadding : area.right() - kRowPadding - 14;
        const int y = area.center().y();
        QPainterPath mark;
        // The mark goes 5 pixels right and down, then 9 right and 10 up. With x at 273 it passes
        // 278 and ends at 287, the row's inner padding edge.
        mark.moveTo(x, y);
        mark.lineTo(x + 5, y + 5);
        mark.lineTo(x + 14, y - 5);
        QPen pen(style_.accent, 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }
}

FontPickerDialog::FontPickerDialog(QWidget* window, const QString& currentId, FontLoader& loader,
                                   const FontPickerStyle& style)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint), style_(style) {
    setObjectName(QStringLiteral("font-picker"));
    // Only the panel's rounded corners are see-through: a window of its own that is translucent
    // all over shows black where no compositor runs.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    // Qt does not pass the layout direction on to a child that is a window, so it is copied here;
    // the rows mirror their text and check mark by it.
    if (window != nullptr) {
        setLayoutDirection(window->layoutDirection());
    }

    // The dialog itself has no layout; resizeEvent() stretches this panel over it. The panel
    // therefore has to exist before placeOver() sets a size.
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("font-picker-panel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(8);
    column->addWidget(makeTitle(style_, panel_));
    QWidget* list = makeRows(currentId, loader, style_, rows_, [this](const QString& id) {
        // Stored before accept(), which emits finished(); showInDialog() reads the choice in that
        // signal.
        picked_ = id;
        accept();
    });
    column->addWidget(makeScroll(list, panel_), 1);

    placeOver(window);
    // Comes after makeRows() has filled rows_, as the loads are started from that list.
    startMissingLoads(rows_, loader);
}

// Matches the exact id: unlike uiFontFor(), an unknown one gives null, not the first font.
FontPickerRow* FontPickerDialog::row(const QString& id) const {
    for (FontPickerRow* row : rows_) {
        if (row->uiFont().id == id) {
            return row;
        }
    }
    return nullptr;
}

void FontPickerDialog::placeOver(const QWidget* window) {
    const int margin = 24;
    if (window == nullptr) {
        resize(kMaxWidth, kMaxHeight);
        return;
    }
    // Leaves 24 pixels free on each side of the window. The lower bound of 1 keeps the size valid
    // in a tiny window: a height of 40 leaves 40 - 48 = -8, which becomes 1.
    const QRect area = window->rect().adjusted(margin, margin, -margin, -margin);
    const QSize size(std::clamp(area.width(), 1, kMaxWidth),
                     std::clamp(area.height(), 1, kMaxHeight));
    // The dialog is a window of its own, so it is placed in screen coordinates, not in those of
    // the window below.
    const QPoint centre = window->mapToGlobal(window->rect().center());
    setGeometry(QRect(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size));
}

void FontPickerDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Keeps the panel, and with it the title and rows, as large as the dialog.
    panel_->setGeometry(rect());
}

void FontPickerDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style_.border, 1));
    painter.setBrush(style_.surface);
    // Moving the edges in by half a pixel puts the one-pixel border line on whole pixels instead
    // of blurring it over two. What lies outside the rounded corners stays unpainted and so
    // see-through.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style_.radius,
                            style_.radius);
}

// --- FontPickerSheet ---

FontPickerSheet::FontPickerSheet(const QString& currentId, FontLoader& loader,
                                 const FontPickerStyle& style, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("font-picker-sheet"));
    auto* handle = new QFrame(this);
    handle->setObjectName(QStringLiteral("font-picker-handle"));
    handle->setFixedSize(kHandleWidth, kHandleHeight);
    QColor grip = style.muted;
    grip.setAlphaF(0.4);
    // The colour is written with its alpha (HexArgb); the default form of name() would drop it and
    // the handle would be opaque.
    handle->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 2px; }")
                              .arg(grip.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kHandleTop, kPadding, kPadding);
    column->setSpacing(8);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    title_ = makeTitle(style, this);
    column->addWidget(title_);
    // The sheet just announces the pick and stays open; whoever shows it has to close it, as
    // showInSheet() does.
    list_ =
        makeRows(currentId, loader, style, rows_, [this](const QString& id) { emit picked(id); });
    column->addWidget(makeScroll(list_, this), 1);
    // The rows must exist by now, since each load repaints the row it belongs to.
    startMissingLoads(rows_, loader);
}

FontPickerRow* FontPickerSheet::row(const QString& id) const {
    for (FontPickerRow* row : rows_) {
        if (row->uiFont().id == id) {
            return row;
        }
    }
    return nullptr;
}

QRect FontPickerSheet::gripArea() const {
    // Covers the full width from the top edge through the title, so a drag that starts on the list
    // can scroll it. The 1 turns the last pixel row into a height: a title from 24 to 47 gives 48.
    return {0, 0, width(), title_->geometry().bottom() + 1};
}

QSize FontPickerSheet::sizeHint() const {
    // As tall as every row asks; the overlay host caps it and the list scrolls.
    const QMargins margins = layout()->contentsMargins();
    // Added up by hand from the list's own hint, because a scroll area limits the size it asks
    // for. Besides the title and the list this comes to 12 + 4 + 8 + 8 + 16 = 48 pixels.
    const int spacing = layout()->spacing();
    const int height = margins.top() + kHandleHeight + spacing + title_->sizeHint().height() +
                       spacing + list_->sizeHint().height() + margins.bottom();
    return {list_->sizeHint().width() + margins.left() + margins.right(), height};
}

namespace {

QCoro::Task<std::optional<QString>> showInSheet(terminal::WindowContext& context, QWidget* window,
                                                const QString& currentId, FontLoader& loader,
                                                const FontPickerStyle& style) {
    QPointer<terminal::OverlayHost> overlays(&context.overlays());
    auto* sheet = new FontPickerSheet(currentId, loader, style);
    core::Completer<std::optional<QString>> closed;
    // Shared between the callbacks, which can run after one another or after the sheet is gone. It
    // stays empty unless a row is picked, so a dismissed sheet gives none.
    auto kept = std::make_shared<std::optional<QString>>();
    QObject::connect(sheet, &FontPickerSheet::picked, sheet, [kept, overlays](const QString& id) {
        *kept = id;
        if (overlays) {
            overlays->closeSheet();  // the sheet goes later, not inside its own signal
        }
    });
    // Ends the wait even if the sheet is destroyed without onClosed having run. Both paths use
    // tryComplete(), so whichever comes second changes nothing.
    QObject::connect(sheet, &QObject::destroyed,
                     [closed, kept]() mutable { closed.tryComplete(*kept); });
    overlays->showSheet(sheet,
                        {.maxWidth = window->width(),
                         .maxHeight = FontPickerSheet::kMaxHeight,
                         .dismissible = true,
                         .onClosed = [closed, kept]() mutable { closed.tryComplete(*kept); }});
    // This sheet sits on the chart's background rather than the host's panel colour.
    QPalette canvas = sheet->palette();
    canvas.setColor(QPalette::Window, style.background);
    sheet->setPalette(canvas);
    // The callbacks below hold guarded pointers, so a drag handled after the sheet or the host has
    // gone does nothing.
    QPointer<FontPickerSheet> shown(sheet);
    new terminal::SheetDragger(
        *sheet,
        {.grip = [shown](const QPoint& at) { return shown && shown->gripArea().contains(at); },
         .onDismiss =
             [overlays] {
                 if (overlays) {
                     overlays->closeSheet();
                 }
             }});
    const core::SharedTask<std::optional<QString>> result = closed.future();
    co_return co_await result;
}

QCoro::Task<std::optional<QString>> showInDialog(QWidget* window, const QString& currentId,
                                                 FontLoader& loader, const FontPickerStyle& style) {
    auto* dialog = new FontPickerDialog(window, currentId, loader, style);
    QPointer<FontPickerDialog> shown(dialog);
    auto picked = std::make_shared<std::optional<QString>>();
    // The choice is copied out on finishing, so the code after the wait need not touch the dialog,
    // which may be deleted by then. Closing without a pick leaves it empty.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [picked, shown] { *picked = shown ? shown->picked() : std::nullopt; });
    // The window's own barrier dims it below the dialog, and a press on it dismisses the picker.
    co_await terminal::showClosingOnAPressOutside(window, dialog);
    co_return *picked;
}

}  // namespace

// The id and the options are taken by value because the coroutine outlives the caller's
// expression. The helpers receive references into this frame, which stays alive while they are
// awaited; a loader given in the options must live as long.
QCoro::Task<std::optional<QString>> showFontPicker(QWidget* context, QString currentId,
                                                   FontPickerOptions options) {
    QWidget* window = context != nullptr ? context->window() : nullptr;
    FontLoader& loader = options.loader != nullptr ? *options.loader : FontLoader::instance();
    const FontPickerStyle style = options.style ? *options.style : FontPickerStyle::of(window);
    terminal::WindowContext* windowContext = terminal::WindowContext::find(window);
    // The sheet needs the window context's overlay host, so a window without a context gets the
    // dialog whatever its size.
    if (windowContext != nullptr && windowContext->isCompact()) {
        co_return co_await showInSheet(*windowContext, window, currentId, loader, style);
    }
    co_return co_await showInDialog(window, currentId, loader, style);
}

}  // namespace pm::app::fonts
