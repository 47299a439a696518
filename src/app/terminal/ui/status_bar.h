#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "app/settings/terminal_theme.h"
#include "core/clock.h"
#include "core/observable.h"
#include "market/market_records.h"

namespace pm::app::terminal {

class AccountFeed;
class AccountStrip;
class SymbolDesk;

// How long ago the last market data came: "just now" under 2 s (also for a negative age),
// whole seconds below 120 s, else whole minutes.
QString lastDataAgoText(std::chrono::microseconds age);

// The host, and the port when the address names one.
QString serverAuthorityOf(const QUrl& address);

// What the status line shows, texts and colours.
struct FloorStatusView {
    QString state;
    QColor stateColor;  // the dot and the error
    std::optional<QString> lastData;
    std::optional<QString> error;
    QString authority;
    QColor strong;
    QColor soft;

    friend bool operator==(const FloorStatusView&, const FloorStatusView&) = default;
};

FloorStatusView floorStatusView(market::FeedStatus status, const std::optional<QString>& loadError,
                                std::optional<std::chrono::microseconds> age, QString authority,
                                const TerminalTheme& theme);

// Where each part of the line lies in a bar of the given size; the error text elided to at
// most half of the width the fixed parts leave free.
struct FloorStatusLine {
    QRectF dot;
    QRectF state;
    std::optional<QRectF> lastData;
    std::optional<QRectF> error;
    QString errorText;
    QRectF authority;
};

struct FloorStatusFonts {
    QFont state;  // 11, semibold
    QFont text;   // 11

    static FloorStatusFonts of(const QString& family);
};

FloorStatusLine layoutFloorStatus(const FloorStatusView& view, QSizeF size,
                                  const FloorStatusFonts& fonts);

// The trading screen's bottom bar: the desk's market feed state as a dot and a word, the age
// of the last market data, the desk's load error and the server's address. Rebuilds on every
// desk notification and once a second; the age is measured on the monotonic clock.
class FloorStatusBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 24;
    static constexpr std::chrono::seconds kTick{1};

    struct Options {
        SymbolDesk& desk;
        core::Clock& clock = core::Clock::system();
        // The server the program talks to; the app's client's address when none.
        std::function<QUrl()> serverAddress;
    };

    explicit FloorStatusBar(Options options, QWidget* parent = nullptr);
    ~FloorStatusBar() override;

    const FloorStatusView& view() const { return view_; }
    FloorStatusLine line() const;
    bool ticking() const { return tick_.isActive(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    QString authority() const;

    Options options_;
    FloorStatusView view_;
    core::Timer tick_;
    core::ListenerList<>::Handle deskListener_;
};

// The trading screen's top bar: the symbol search button at the start (picking through onPick,
// in the search's watchlist mode), 10 points, the account strip taking the rest (its figures at
// the end), 6 points.
class TopBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 40;
    static constexpr int kInset = 6;
    static constexpr int kGap = 10;
    static constexpr int kEndGap = 6;

    using SearchButtonMaker = std::function<QWidget*(
        AccountFeed& feed, std::function<void(const QString&)> onPick, QWidget* parent)>;

    struct Options {
        SymbolDesk& desk;
        AccountFeed& feed;
        std::function<void(const QString&)> onPick;
        // Makes the search button instead of the symbol search's own (a symbol window's bar,
        // tests); a maker that returns null leaves the start empty.
        SearchButtonMaker makeSearchButton;
    };

    explicit TopBar(Options options, QWidget* parent = nullptr);
    ~TopBar() override;

    QWidget* searchButton() const { return search_; }
    AccountStrip* strip() const { return strip_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Options options_;
    QWidget* search_ = nullptr;
    AccountStrip* strip_;
};

}  // namespace pm::app::terminal
