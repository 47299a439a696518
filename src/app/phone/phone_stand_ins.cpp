/*
 * Shows a plain title where a tab's page would be and records the navigation requests that reach
 * it. Each shell refresh hands over the whole request set; the page picks the kind its tab answers
 * to, and take() drops a request already seen, so repeated refreshes leave the record alone. The
 * newest recorded name becomes part of the title, which is rebuilt after a new request and on a
 * language change.
 */
#include "app/phone/phone_stand_ins.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/phone_header.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::phone {

QString requestName(MarketsView view) {
    switch (view) {
        case MarketsView::watchlist:
            return QStringLiteral("watchlist");
        case MarketsView::all:
            return QStringLiteral("all");
        case MarketsView::heatmap:
            return QStringLiteral("heatmap");
        case MarketsView::rivals:
            return QStringLiteral("rivals");
    }
    // Reached when no case matches; the caller then gets a null string.
    return {};
}

QString requestName(PortfolioView view) {
    switch (view) {
        case PortfolioView::positions:
            return QStringLiteral("positions");
        case PortfolioView::orders:
            return QStringLiteral("orders");
        case PortfolioView::trades:
            return QStringLiteral("trades");
        case PortfolioView::journal:
            return QStringLiteral("journal");
    }
    return {};
}

QString requestName(MoreSection section) {
    switch (section) {
        case MoreSection::ranks:
            return QStringLiteral("ranks");
        case MoreSection::settings:
            return QStringLiteral("settings");
        case MoreSection::bot:
            return QStringLiteral("bot");
    }
    return {};
}

PhoneStandInPage::PhoneStandInPage(PhoneTab tab, auth::Identity& identity, QWidget* parent)
    : PhoneTabPage(parent), tab_(tab), identity_(identity) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("phone-tab-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    // The stretch gives the title the spare height, so a header inserted above it later keeps to
    // its own.
    column_->addWidget(title_, 1);
    // The title is centred in what the margin leaves, so an inset of 80 raises it by 40.
    connect(this, &PhoneTabPage::bottomInsetChanged, this,
            [this](int inset) { column_->setContentsMargins(0, 0, 0, inset); });
    terminal::WindowContext::followLanguage(*this, [this] { retitle(); });
    retitle();
}

std::optional<QString> PhoneStandInPage::requested() const {
    // back() must not be called on an empty list.
    if (obeyed_.isEmpty()) {
        return std::nullopt;
    }
    return obeyed_.back();
}

void PhoneStandInPage::retitle() {
    const PhoneTabLook look = phoneTabLook(tab_);
    const std::optional<QString> page = requested();
    title_->setText(page ? look.label + QStringLiteral(" · ") + *page : look.label);
}

// Acts once per request: seen_ holds the serial of the last one obeyed. Chat requests arrive here
// unchecked, so isNewRequest has to answer false for an empty optional before serial() is read.
template <typename T>
void PhoneStandInPage::take(const std::optional<PageRequest<T>>& request, const QString& name) {
    if (!isNewRequest(request, seen_)) {
        return;
    }
    seen_ = request->serial();
    obeyed_.push_back(name);
    retitle();
}

void PhoneStandInPage::refresh(const PhoneFloor& floor, const PhoneRequests& requests) {
    // The headers need the floor's desk and feed, which first arrive with a refresh; the null
    // check keeps later refreshes from adding a second header.
    if (header_ == nullptr && tab_ == PhoneTab::home) {
        header_ = new HomeHeader(floor.desk, identity_, this);
        column_->insertWidget(0, header_);
    } else if (header_ == nullptr && tab_ == PhoneTab::trade) {
        header_ = new PhoneHeader(floor.desk, floor.feed, this);
        column_->insertWidget(0, header_);
    }
    switch (tab_) {
        case PhoneTab::markets:
            // The name is read from the request before take() can test it, so an empty one must be
            // stopped here.
            if (requests.markets) {
                take(requests.markets, requestName(requests.markets->value()));
            }
            break;
        case PhoneTab::portfolio:
            if (requests.portfolio) {
                take(requests.portfolio, requestName(requests.portfolio->value()));
            }
            break;
        case PhoneTab::more:
            if (requests.more) {
                take(requests.more, requestName(requests.more->value()));
            }
            break;
        case PhoneTab::trade:
            take(requests.chat, QStringLiteral("chat"));
            break;
        case PhoneTab::home:
            break;
    }
}

bool PhoneStandInPage::goBack() {
    ++backs_;
    // False tells the caller that the key was not used up here.
    return false;
}

PhoneTabPage* makeStandIn(PhoneTab tab, auth::Identity& identity, QWidget* parent) {
    return new PhoneStandInPage(tab, identity, parent);
}

}  // namespace pm::app::phone
