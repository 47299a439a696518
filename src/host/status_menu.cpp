/*
 * Builds the tray menu as plain data from the app's loosely typed update, and formats its texts
 * for Qt. Values of the wrong type count as missing, so a malformed update still gives a menu with
 * its open and quit commands. buildStatusMenu reads the labels first, then adds the signed-in
 * parts around those commands. Each call starts from an empty menu and keeps no state, so two
 * results can be compared to see what changed.
 */
#include "host/status_menu.h"

#include <QLocale>
#include <cmath>

namespace pm::host {
namespace {

// Strict about the type: a number is not turned into text. An empty string still counts as
// present.
std::optional<QString> textOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return std::nullopt;
}

// Drops elements that are not maps or have no symbol text and keeps the rest in order. A missing
// detail becomes empty, while a missing trend stays unset.
std::vector<StatusEntry> rowsOf(const QVariant& list) {
    std::vector<StatusEntry> rows;
    if (list.typeId() != QMetaType::QVariantList) {
        return rows;
    }
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap row = element.toMap();
        const auto symbol = textOf(row.value(QStringLiteral("symbol")));
        if (!symbol) {
            continue;
        }
        rows.push_back({.kind = StatusEntry::Kind::Row,
                        .text = *symbol,
                        .detail = textOf(row.value(QStringLiteral("detail"))).value_or(QString()),
                        .trend = textOf(row.value(QStringLiteral("trend"))),
                        .command = StatusCommand::OpenSymbol});
    }
    return rows;
}

StatusEntry separator() {
    return {.kind = StatusEntry::Kind::Separator};
}

StatusEntry command(const QString& text, StatusCommand command) {
    return {.kind = StatusEntry::Kind::Command, .text = text, .command = command};
}

}  // namespace

StatusLabels StatusLabels::parse(const QVariant& labels) {
    StatusLabels result;
    if (labels.typeId() != QMetaType::QVariantMap) {
        return result;
    }
    const QVariantMap map = labels.toMap();
    const auto take = [&](const char* key, QString& field) {
        // Each label is replaced on its own, so a partial map leaves the other defaults in place.
        if (const auto text = textOf(map.value(QString::fromLatin1(key)))) {
            field = *text;
        }
    };
    take("open", result.open);
    take("newWindow", result.newWindow);
    take("quit", result.quit);
    take("equity", result.equity);
    take("positions", result.positions);
    take("watchlist", result.watchlist);
    return result;
}

bool StatusMenu::sameShape(const StatusMenu& other) const {
    // The sizes are compared first because std::equal here reads as many entries from the other
    // menu as this one has.
    return entries.size() == other.entries.size() &&
           std::equal(entries.begin(), entries.end(), other.entries.begin(),
                      [](const StatusEntry& a, const StatusEntry& b) { return a.sameShape(b); });
}

StatusMenu buildStatusMenu(const QVariantMap& update) {
    StatusMenu menu;
    const QVariant signedIn = update.value(QStringLiteral("signedIn"));
    // Only a real boolean true signs in; the number 1 or the text "true" gives the signed-out menu
    // of open, separator and quit.
    menu.signedIn = signedIn.typeId() == QMetaType::Bool && signedIn.toBool();
    const StatusLabels labels = StatusLabels::parse(update.value(QStringLiteral("labels")));
    auto& entries = menu.entries;
    if (menu.signedIn) {
        menu.title = textOf(update.value(QStringLiteral("title"))).value_or(QString());
        menu.trend = textOf(update.value(QStringLiteral("trend")));
        entries.push_back(
            {.kind = StatusEntry::Kind::Row,
             .text = labels.equity,
             .detail = textOf(update.value(QStringLiteral("equity"))).value_or(QString()),
             .command = StatusCommand::OpenMain});
        const std::pair<QString, QString> sections[] = {
            {labels.positions, QStringLiteral("positions")},
            {labels.watchlist, QStringLiteral("watchlist")}};
        for (const auto& [title, key] : sections) {
            const auto rows = rowsOf(update.value(key));
            // An empty section leaves out its separator and header as well, so no two separators
            // meet. One position and no watchlist give nine entries: equity, separator, header,
            // row, separator, open, new window, separator, quit.
            if (rows.empty()) {
                continue;
            }
            entries.push_back(separator());
            entries.push_back({.kind = StatusEntry::Kind::Header, .text = title});
            entries.insert(entries.end(), rows.begin(), rows.end());
        }
        entries.push_back(separator());
    }
    entries.push_back(command(labels.open, StatusCommand::OpenMain));
    if (menu.signedIn) {
        entries.push_back(command(labels.newWindow, StatusCommand::NewSymbolWindow));
    }
    entries.push_back(separator());
    entries.push_back(command(labels.quit, StatusCommand::Quit));
    return menu;
}

QString actionText(const StatusEntry& entry) {
    QString text = entry.text;
    // Qt takes a single ampersand as the mark of a shortcut key, so "A&B" has to be passed as
    // "A&&B" to show as written.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (entry.kind != StatusEntry::Kind::Row) {
        return text;
    }
    QString detail = entry.detail;
    detail.replace(QLatin1Char('&'), QLatin1String("&&"));
    // QMenu sets what follows a tab in a column of its own, where shortcuts usually stand.
    return text + QLatin1Char('\t') + detail;
}

QString statusTooltip(const QString& title, std::int64_t badgeCount) {
    QString tooltip = QStringLiteral("PloverMint");
    if (badgeCount >= 1) {
        QLocale locale;
        // Uses the locale's digits without grouping, so 1234 does not show as "1,234" in an
        // English locale. A count of zero adds no brackets at all.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        tooltip += QStringLiteral(" (%1)").arg(locale.toString(qint64(badgeCount)));
    }
    if (!title.isEmpty()) {
        tooltip += QLatin1Char('\n') + title;
    }
    return tooltip;
}

std::int64_t badgeCountArgument(const QVariantMap& arguments) {
    const QVariant count = arguments.value(QStringLiteral("count"));
    switch (count.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            return count.toLongLong();
        case QMetaType::Double: {
            // Fractions are cut towards zero, so 3.9 counts as 3.
            const double number = std::trunc(count.toDouble());
            constexpr double kLimit = 9.2233720368547758e18;
            // Casting a double outside the range of int64 is undefined, so it is tested first. The
            // upper limit is 2^63, which no longer fits, hence the strict comparison; -2^63 does
            // fit. NaN and the infinities give 0.
            return std::isfinite(number) && number < kLimit && number >= -kLimit
                       ? static_cast<std::int64_t>(number)
                       : 0;
        }
        default:
            return 0;
    }
}

}  // namespace pm::host
