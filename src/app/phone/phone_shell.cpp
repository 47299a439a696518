#include "app/phone/phone_shell.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/router.h"
#include "app/shell/ui/floor_host_view.h"

namespace pm::app::phone {

PhoneShell::PhoneShell(shell::Router& router, std::optional<QString> symbol, QWidget* parent)
    : QWidget(parent), router_(router) {
    setObjectName(QStringLiteral("phone-shell"));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("phone-shell-page"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    if (shell::FloorHostState* host = shell::FloorHost::find(this)) {
        host_ = host;
        host->setPhoneShell(this);
    }
    const auto branch = router_.currentBranch();
    if (branch == shell::kBotBranch) {
        tab_ = push::PhoneTab::more;
        more_ = push::MoreSection::bot;
    } else if (branch == shell::kFloorBranch && symbol) {
        tab_ = push::PhoneTab::trade;
    }
    routerListener_ = router_.addListener([this] { refresh(); });
    refresh();
}

PhoneShell::~PhoneShell() {
    if (host_) {
        host_->clearPhoneShell(this);
    }
}

void PhoneShell::showTab(push::PhoneTab tab) {
    if (tab == tab_) {
        return;
    }
    tab_ = tab;
    refresh();
}

void PhoneShell::showMore(push::MoreSection section) {
    tab_ = push::PhoneTab::more;
    more_ = section;
    refresh();
}

void PhoneShell::openChat() {
    tab_ = push::PhoneTab::trade;
    chatRequested_ = true;
    refresh();
}

void PhoneShell::openChart(const QString& symbol) {
    if (host_) {
        host_->selectSymbol(symbol);
    }
    showTab(push::PhoneTab::trade);
}

void PhoneShell::setSymbol(const std::optional<QString>& symbol) {
    if (symbol) {
        showTab(push::PhoneTab::trade);
    }
}

void PhoneShell::refresh() {
    const auto branch = router_.currentBranch();
    const QString path =
        branch ? shell::branchPaths()[static_cast<std::size_t>(*branch)] : router_.path();
    label_->setText(path);
}

}  // namespace pm::app::phone
