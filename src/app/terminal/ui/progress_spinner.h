#pragma once

#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "app/terminal/ui/icon_label_button.h"

namespace pm::app::terminal::ui {

// Draws the turning arc of a progress spinner at `angle` degrees inside `box`.
void paintProgressArc(QPainter& painter, const QRectF& box, int angle, const QColor& color);

// A small turning arc that shows work under way; it turns only while shown. Without a colour of
// its own it takes the text colour of the widget it stands on.
class ProgressSpinner : public QWidget {
    Q_OBJECT

  public:
    explicit ProgressSpinner(int size, QWidget* parent = nullptr);
    void setColor(std::optional<QColor> color);
    QColor shownColor() const;
    bool turning() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {size_, size_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int size_;
    QTimer timer_;
    int angle_ = 0;
    std::optional<QColor> color_;
};

// A push button that shows a spinner while its action is under way: where its icon stands, or
// in place of its label. The spinner is drawn in the button's own text colour.
class BusyButton : public IconLabelButton {
    Q_OBJECT

  public:
    enum class SpinnerAt { icon, label };
    static constexpr int kSpinnerSize = 14;

    explicit BusyButton(SpinnerAt at, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setIdleIcon(const QIcon& icon);
    void setBusy(bool busy);
    bool isBusy() const { return timer_.isActive(); }
    const QString& label() const { return label_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void display(bool busy);
    QIcon spinnerIcon() const;

    SpinnerAt at_;
    QString label_;
    QIcon idleIcon_;
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace pm::app::terminal::ui
