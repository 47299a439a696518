#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace pm::host {

// The tray menu as data, built from one status update; the tray controller draws it.

struct StatusLabels {
    QString open = QStringLiteral("Open PloverMint");
    QString newWindow = QStringLiteral("New Symbol Window");
    QString quit = QStringLiteral("Quit PloverMint");
    QString equity = QStringLiteral("Equity");
    QString positions = QStringLiteral("Positions");
    QString watchlist = QStringLiteral("Watchlist");

    // Each text entry of `labels` replaces its default; anything else keeps it.
    static StatusLabels parse(const QVariant& labels);
};

enum class StatusCommand { None, OpenMain, OpenSymbol, NewSymbolWindow, Quit };

struct StatusEntry {
    enum class Kind { Row, Header, Separator, Command };

    Kind kind = Kind::Command;
    QString text;                  // a row's symbol, a header's or a command's title
    QString detail;                // rows only
    std::optional<QString> trend;  // rows only
    StatusCommand command = StatusCommand::None;

    bool operator==(const StatusEntry&) const = default;
    // Entries of one shape can take each other's texts in place.
    bool sameShape(const StatusEntry& other) const {
        return kind == other.kind && command == other.command;
    }
};

struct StatusMenu {
    bool signedIn = false;
    QString title;                 // the day's result, signed in only
    std::optional<QString> trend;  // of the title
    std::vector<StatusEntry> entries;

    bool sameShape(const StatusMenu& other) const;
};

StatusMenu buildStatusMenu(const QVariantMap& update);

// The text of a menu action: "&" doubled so it is not a mnemonic; a row's detail after a tab,
// which the menu shows right-aligned.
QString actionText(const StatusEntry& entry);

// With no title beside the icon, the tooltip carries it: the product, the unread count when
// there is one, then the title on a line of its own.
QString statusTooltip(const QString& title, std::int64_t badgeCount);

// The badge count of a "badge" call: a number cut to an integer; anything else counts as 0.
std::int64_t badgeCountArgument(const QVariantMap& arguments);

}  // namespace pm::host
