#pragma once

#include <QPointer>
#include <QWidget>

#include "core/observable.h"

class QLabel;
class QPushButton;

namespace pm::app::shell {
class Analytics;
}
namespace pm::app::terminal {
class WindowContext;
class WrappedLabel;
}

namespace pm::app::screens {

// The consent card ("consent-banner"): the question, a link to the privacy policy and the two
// answers ("consent-decline", "consent-allow"). Its buttons take no keyboard focus until its
// first frame has been drawn.
class Banner : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 536;
    static constexpr int kMargin = 12;
    static constexpr int kPadding = 16;
    static constexpr int kElevation = 6;
    static constexpr double kBodyLineHeight = 1.4;

    explicit Banner(shell::Analytics& analytics, QWidget* parent = nullptr);

    bool ready() const { return ready_; }
    QLabel* title() const { return title_; }
    terminal::WrappedLabel* body() const { return body_; }
    QPushButton* decline() const { return decline_; }
    QPushButton* allow() const { return allow_; }
    // The surface inside the room kept for its shadow.
    QRect face() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void setReady();

    shell::Analytics& analytics_;
    QLabel* title_ = nullptr;
    terminal::WrappedLabel* body_ = nullptr;
    QPushButton* decline_ = nullptr;
    QPushButton* allow_ = nullptr;
    bool ready_ = false;
    bool readyPending_ = false;
    QPointer<terminal::WindowContext> context_;
};

// Wraps a page of the main window: while the analytics consent is pending, the banner lies over
// the page's bottom edge, 536 wide and centred, or the full width less 12 on each side in a
// narrower window. Any other consent shows the page alone.
class ConsentBanner : public QWidget {
    Q_OBJECT

  public:
    ConsentBanner(QWidget* page, shell::Analytics& analytics, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }
    // The banner while it is shown, else null.
    Banner* banner() const { return banner_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void place();

    shell::Analytics& analytics_;
    QPointer<QWidget> page_;
    QPointer<Banner> banner_;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::screens
