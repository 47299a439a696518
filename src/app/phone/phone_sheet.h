#pragma once

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace pm::app::shell {
class FloorHostState;
}
namespace pm::app::terminal {
class OverlayHost;
}

namespace pm::app::phone {

// How a phone sheet opens.
struct PhoneSheetOptions {
    // The share of the window's height it may take.
    double maxHeight = 0.9;
    // Whether the barrier, Escape and the handle close it.
    bool dismissible = true;
};

// The frame of a phone sheet: the drag handle on top, then the content, as high as the content
// asks (the overlay host caps it), lifted above the on-screen keyboard while one shows.
class PhoneSheet : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHandleHeight = 20;
    static constexpr int kHandleWidth = 36;
    static constexpr int kHandleThickness = 4;

    explicit PhoneSheet(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The area a press may start a drag in.
    QRect gripArea() const { return {0, 0, width(), kHandleHeight}; }
    int keyboardInset() const { return keyboardInset_; }
    void setKeyboardInset(int inset);
    // Closes the sheet through its overlay host (nothing when not shown).
    void dismiss();
    void setOverlays(terminal::OverlayHost* overlays);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void followKeyboard();

    QWidget* content_;
    int keyboardInset_ = 0;
    QPointer<terminal::OverlayHost> overlays_;
};

// Closes `sheet` (shown by `overlays`) when the floor host disposes, while its services still
// live; the sheet is deleted at once.
void closeWithFloor(QWidget* sheet, shell::FloorHostState& host, terminal::OverlayHost& overlays);

// Shows the sheet in the window of `context` (with the drag handle's dragger, Escape and the
// barrier, and the floor host's end) and completes after it closed. Without a window context the
// sheet is deleted and the task completes at once.
QCoro::Task<void> openPhoneSheet(QWidget* context, PhoneSheet* sheet, PhoneSheetOptions options);

// Shows the content `build` makes as a phone sheet; the content calls `done` with its result,
// which closes the sheet. Completes after the close with that result, or none when the sheet
// was dismissed or went with its floor host.
template <typename T>
QCoro::Task<std::optional<T>> showPhoneSheet(
    QWidget* context, std::function<QWidget*(std::function<void(T)> done)> build,
    PhoneSheetOptions options = {}) {
    auto result = std::make_shared<std::optional<T>>();
    auto holder = std::make_shared<QPointer<PhoneSheet>>();
    QWidget* content = build([result, holder](T value) {
        if (*holder && !result->has_value()) {
            *result = std::move(value);
            (*holder)->dismiss();
        }
    });
    auto* sheet = new PhoneSheet(content);
    *holder = sheet;
    co_await openPhoneSheet(context, sheet, options);
    co_return std::optional<T>(*result);
}

}  // namespace pm::app::phone
