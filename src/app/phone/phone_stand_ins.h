#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/phone/phone_shell.h"

class QLabel;
class QVBoxLayout;

namespace pm::app::auth {
class Identity;
}

namespace pm::app::phone {

// A tab whose own page is not built yet: its title, under the tab's header where the tab has
// one, and the requests it was given, so navigation can be followed and tested.
class PhoneStandInPage : public PhoneTabPage {
    Q_OBJECT

  public:
    PhoneStandInPage(PhoneTab tab, auth::Identity& identity, QWidget* parent);

    PhoneTab tab() const { return tab_; }
    // The requests this tab obeyed, oldest first ("heatmap", "ranks", "chat", ...).
    const QStringList& obeyed() const { return obeyed_; }
    // The tab's header (Home and Trade), made at the first refresh; null before and elsewhere.
    QWidget* header() const { return header_; }
    // The page the last obeyed request asked for, if any.
    std::optional<QString> requested() const;

    void refresh(const PhoneFloor& floor, const PhoneRequests& requests) override;
    // Counts the back keys it heard; it has nothing to step back from.
    bool goBack() override;
    int backs() const { return backs_; }

  private:
    void retitle();
    template <typename T>
    void take(const std::optional<PageRequest<T>>& request, const QString& name);

    PhoneTab tab_;
    auth::Identity& identity_;
    QVBoxLayout* column_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* header_ = nullptr;
    QStringList obeyed_;
    std::optional<std::uint64_t> seen_;
    int backs_ = 0;
};

// The page of a tab in today's build.
PhoneTabPage* makeStandIn(PhoneTab tab, auth::Identity& identity, QWidget* parent);

// "watchlist", "heatmap", "ranks", "journal", ...
QString requestName(MarketsView view);
QString requestName(PortfolioView view);
QString requestName(MoreSection section);

}  // namespace pm::app::phone
