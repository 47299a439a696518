/*
 * Frames content as a bottom sheet and ties its life to the overlay host, the on-screen keyboard
 * and the floor host. Opening hands the sheet to the window's overlay host, adds the drag and
 * floor-host hooks, then suspends until the sheet is closed or destroyed. Meanwhile keyboard
 * changes become a bottom inset, which feeds both the layout margin and the reported height.
 * Dismissal goes back through the overlay host, so that host must be set before the sheet can
 * close itself.
 */
#include "app/phone/phone_sheet.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "app/phone/phone_shell.h"
#include "app/shell/floor_host.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/sheet_drag.h"
#include "app/terminal/ui/window_context.h"
#include "core/shared_task.h"
#include "platform/animation_setting.h"

namespace pm::app::phone {

// Reparenting makes the sheet own the content, so deleting the sheet deletes both. The top margin
// keeps the handle's strip clear of it.
PhoneSheet::PhoneSheet(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("phone-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kHandleHeight, 0, 0);
    column->setSpacing(0);
    if (content_ != nullptr) {
        content_->setParent(this);
        column->addWidget(content_);
    }
    QInputMethod* input = QGuiApplication::inputMethod();
    connect(input, &QInputMethod::keyboardRectangleChanged, this, [this] { followKeyboard(); });
    connect(input, &QInputMethod::visibleChanged, this, [this] { followKeyboard(); });
}

// A hidden keyboard counts as height 0 whatever rectangle it last reported, so both signals lead
// here.
void PhoneSheet::followKeyboard() {
    QInputMethod* input = QGuiApplication::inputMethod();
    const QRectF keyboard = input->isVisible() ? input->keyboardRectangle() : QRectF();
    setKeyboardInset(static_cast<int>(keyboard.height()));
}

void PhoneSheet::setKeyboardInset(int inset) {
    inset = std::max(0, inset);
    if (inset == keyboardInset_) {
        return;
    }
    keyboardInset_ = inset;
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        column->setContentsMargins(0, kHandleHeight, 0, keyboardInset_);
    }
    // The inset changes the wanted height, so the host has to lay the sheet out again; before it
    // is shown there is no host to ask.
    if (overlays_) {
        overlays_->relayout();
    }
}

void PhoneSheet::setOverlays(terminal::OverlayHost* overlays) {
    overlays_ = overlays;
}

void PhoneSheet::dismiss() {
    // The host may be showing another sheet by now, and that one must stay open.
    if (overlays_ && overlays_->sheet() == this) {
        overlays_->closeSheet();
    }
}

int PhoneSheet::heightForWidth(int width) const {
    int wanted = 0;
    if (content_ != nullptr) {
        wanted = content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                               : content_->sizeHint().height();
    }
    // A plain widget without a layout hints a height of -1, hence the floor at 0. Content of 400
    // over a 300 keyboard gives 20 + 400 + 300 = 720.
    return kHandleHeight + std::max(0, wanted) + keyboardInset_;
}

QSize PhoneSheet::sizeHint() const {
    const int width = content_ != nullptr ? content_->sizeHint().width() : 0;
    return {width, heightForWidth(width)};
}

void PhoneSheet::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred in the top strip: a 360 wide sheet puts it at x = 162, y = 8.
    const QRectF handle((width() - kHandleWidth) / 2.0, (kHandleHeight - kHandleThickness) / 2.0,
                        kHandleWidth, kHandleThickness);
    painter.setPen(Qt::NoPen);
    painter.setBrush(terminal::argb(theme.chrome.border));
    painter.drawRoundedRect(handle, kHandleThickness / 2.0, kHandleThickness / 2.0);
}

void closeWithFloor(QWidget* sheet, shell::FloorHostState& host, terminal::OverlayHost& overlays) {
    const QPointer<QWidget> shown(sheet);
    const QPointer<terminal::OverlayHost> host_overlays(&overlays);
    // With the sheet as context, the connection ends when the sheet does. The guarded pointer
    // covers a sheet already deleted by the close, as deleting null does nothing.
    QObject::connect(&host, &shell::FloorHostState::disposing, sheet, [shown, host_overlays] {
        if (host_overlays && host_overlays->sheet() == shown) {
            host_overlays->closeSheet();
        }
        // At once: the sheet's content reads the services that are about to go.
        delete shown.data();
    });
}

QCoro::Task<void> openPhoneSheet(QWidget* context, PhoneSheet* sheet, PhoneSheetOptions options) {
    terminal::WindowContext* window = terminal::WindowContext::find(context);
    if (window == nullptr) {
        delete sheet;
        co_return;
    }
    terminal::OverlayHost& overlays = window->overlays();
    core::Completer<void> closed;
    // Either the host's close callback or the sheet's destruction may come first, and both can
    // happen for one sheet, hence tryComplete in each.
    QObject::connect(sheet, &QObject::destroyed, [closed]() mutable { closed.tryComplete(); });
    sheet->setOverlays(&overlays);
    overlays.showSheet(sheet, {.maxWidth = 640,
                               .maxHeight = options.maxHeight,
                               .dismissible = options.dismissible,
                               .onClosed = [closed]() mutable { closed.tryComplete(); }});
    if (options.dismissible) {
        const QPointer<PhoneSheet> shown(sheet);
        new terminal::SheetDragger(
            *sheet,
            {.grip = [shown](const QPoint& at) { return shown && shown->gripArea().contains(at); },
             .onDismiss =
                 [shown] {
                     if (shown) {
                         shown->dismiss();
                     }
                 },
             .animations = &phoneAnimations(context)});
    }
    if (shell::FloorHostState* host = shell::FloorHost::find(context)) {
        closeWithFloor(sheet, *host, overlays);
    }
    const core::SharedTask<void> done = closed.future();
    // Nothing after this touches the sheet or the context, since either may be gone on resuming.
    co_await done;
}

}  // namespace pm::app::phone
