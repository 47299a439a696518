#pragma once

#include <QPixmap>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace pm::app::terminal {

// A theme change shown as a fade: the window's look from before the change lies over the
// window and fades out on a linear curve while the new look shows through it. It takes no
// input (clicks reach the views under it), and a resize of the window or the next theme change
// ends it.
class ThemeFade : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kDuration{200};

    // The window as it looks now, a fade still running over it included; a null pixmap when the
    // window is not shown.
    static QPixmap snapshot(QWidget& window);
    // Lays `before` over the window and starts fading it out, in place of a fade still running.
    static ThemeFade* start(QWidget& window, const QPixmap& before);
    // Ends the fade running over the window, if any: the window shows as it is.
    static void end(QWidget& window);
    // The fade running over the window, or null.
    static ThemeFade* of(const QWidget& window);

    // How much of the old look still shows: 1 at the start, 0 at the end.
    double opacity() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ThemeFade(QWidget& window, QPixmap before);
    void finish();

    QPixmap before_;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace pm::app::terminal
