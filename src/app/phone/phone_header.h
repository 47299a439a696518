#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/phone/phone_header_presenter.h"
#include "core/observable.h"

class QLabel;
class QSvgRenderer;

namespace pm::app::auth {
class Identity;
}
namespace pm::app::terminal {
class AccountFeed;
class SymbolDesk;
}  // namespace pm::app::terminal
namespace pm::platform {
class AssetBundle;
}

namespace pm::app::phone {

// The filled star's SVG in that colour, from the icon set's star outline in the assets; none
// when the asset is missing.
std::optional<QByteArray> watchStarSvg(std::uint32_t argb, const platform::AssetBundle* assets);

// The feed's status as a coloured 10-px dot in a 44 × 44 touch area (splash 22), one button
// named by the status text. A tap shows the status as a toast, with the desk's error read then.
class ConnectionDot : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kSize = 44;
    static constexpr int kDot = 10;
    static constexpr int kSplash = 22;

    ConnectionDot(terminal::SymbolDesk& desk, QWidget* parent);

    const DotLook& look() const { return look_; }
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    terminal::SymbolDesk& desk_;
    DotLook look_;
    core::ListenerList<>::Handle deskListener_;
};

// The watch star of a symbol ("phone-watch", 44 × 44): the filled star ("phone-watch-on") when
// watched, the outline glyph ("phone-watch-off") otherwise; a press toggles it on the feed.
class WatchStar : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kSize = 44;
    static constexpr int kStar = 22;
    static constexpr char16_t kGlyph = 57718;

    WatchStar(terminal::AccountFeed& feed, QWidget* parent);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    bool watched() const { return watched_; }
    // The star shown, named "phone-watch-on" or "phone-watch-off".
    QWidget* star() const { return star_; }
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    terminal::AccountFeed& feed_;
    QString symbol_;
    bool watched_ = false;
    QWidget* star_ = nullptr;
};

// The Trade tab's header: 48 high, 8 of padding, the chart background with a bottom border. The
// symbol button ("phone-symbol") opens the pick search; then the watch star, the price block
// and the connection dot. It follows the desk, its market and the feed.
class PhoneHeader : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 48;
    static constexpr int kPadding = 8;
    static constexpr char16_t kDropDown = 57453;

    PhoneHeader(terminal::SymbolDesk& desk, terminal::AccountFeed& feed, QWidget* parent);
    ~PhoneHeader() override;

    QAbstractButton* symbolButton() const { return symbol_; }
    WatchStar* watchStar() const { return star_; }
    ConnectionDot* dot() const { return dot_; }
    // The price block shown, or none.
    const std::optional<PriceBlock>& price() const { return price_; }
    QWidget* priceView() const { return priceView_; }
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    terminal::SymbolDesk& desk_;
    terminal::AccountFeed& feed_;
    QAbstractButton* symbol_ = nullptr;
    WatchStar* star_ = nullptr;
    QWidget* priceView_ = nullptr;
    ConnectionDot* dot_ = nullptr;
    std::optional<PriceBlock> price_;
    core::ListenerList<>::Handle deskListener_;
    core::ListenerList<>::Handle marketListener_;
    core::ListenerList<>::Handle feedListener_;
};

// The Home tab's header: the identity button ("home-identity": avatar 34, 10 of space, the name)
// that opens the More tab, and the connection dot.
class HomeHeader : public QWidget {
    Q_OBJECT

  public:
    HomeHeader(terminal::SymbolDesk& desk, auth::Identity& identity, QWidget* parent);

    QAbstractButton* identityButton() const { return identityButton_; }
    QLabel* nameLabel() const { return name_; }
    ConnectionDot* dot() const { return dot_; }
    void refresh();

  private:
    auth::Identity& identity_;
    QAbstractButton* identityButton_ = nullptr;
    QLabel* name_ = nullptr;
    ConnectionDot* dot_ = nullptr;
    core::ListenerList<>::Handle identityListener_;
};

}  // namespace pm::app::phone
