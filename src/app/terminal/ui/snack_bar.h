#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

namespace pm::app::terminal {

class OverlayHost;

// A message bar along the window's bottom edge, as plain text. Error bars use the theme's down
// colour.
class SnackBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kDuration{4000};
    static constexpr int kTextSize = 13;

    SnackBar(const QString& text, bool error, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    bool isError() const { return error_; }
    // Colours of the bar's ground and text in place of the theme's.
    void setColours(std::optional<QColor> background, std::optional<QColor> foreground);
    QColor background() const;
    QColor foreground() const;
    // How long it stays.
    std::chrono::milliseconds duration() const { return duration_; }
    void setDuration(std::chrono::milliseconds duration) { duration_ = duration; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Where the bar goes in a window's rectangle: centred, a margin above its bottom edge.
    QRect placeIn(const QRect& window) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect textRect(const QRect& bar) const;

    QString text_;
    // The text as its lines set it: no line parts a figure from its unit.
    bool error_;
    std::optional<QColor> background_;
    std::optional<QColor> foreground_;
    std::chrono::milliseconds duration_ = kDuration;
};

struct SnackBarOptions {
    bool error = false;
    std::chrono::milliseconds duration = SnackBar::kDuration;
    std::optional<QColor> background;
    std::optional<QColor> foreground;
};

// Shows the bar in the host's snack-bar layer: one at a time, a new one replaces the one shown.
// It goes after its duration.
SnackBar* showSnackBar(OverlayHost& host, const QString& text, SnackBarOptions options = {});
// The bar shown, or null.
SnackBar* currentSnackBar(const OverlayHost& host);
// Removes the bar shown.
void clearSnackBars(OverlayHost& host);

}  // namespace pm::app::terminal
