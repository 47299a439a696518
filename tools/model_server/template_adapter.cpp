// How the responder fits a starter to what the trader asked for.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "model_server/responder.h"

namespace pm::models {

namespace {

using Lines = QStringList;

qsizetype lineStarting(const Lines& lines, const QString& keyword) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed == keyword || trimmed.startsWith(keyword + u' ')) {
            return i;
        }
    }
    return -1;
}

// Replaces the line of that statement, or puts it after the strategy line.
void setLine(Lines& lines, const QString& keyword, const QString& line) {
    const qsizetype at = lineStarting(lines, keyword);
    if (at >= 0) {
        lines[at] = line;
    } else {
        lines.insert(std::max<qsizetype>(0, lineStarting(lines, QStringLiteral("strategy"))) + 1,
                     line);
    }
}

bool has(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)
        .match(text)
        .hasMatch();
}

QString universeOf(const QString& userText, const QJsonArray& contracts) {
    QStringList categories;
    QStringList symbols;
    for (const QJsonValue& value : contracts) {
        const QJsonObject contract = value.toObject();
        const QString category = contract.value("category").toString();
        if (!category.isEmpty() && !categories.contains(category) &&
            has(userText, QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(category)))) {
            categories.append(category);
        }
    }
    for (const QJsonValue& value : contracts) {
        const QJsonObject contract = value.toObject();
        const QString symbol = contract.value("symbol").toString();
        const QString name = contract.value("name").toString();
        const bool bySymbol =
            !symbol.isEmpty() &&
            QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(symbol)))
                .match(userText)
                .hasMatch();
        // Short names ("Go") are common words; they count only by their symbol.
        const bool byName =
            name.size() >= 3 &&
            has(userText, QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)));
        if ((bySymbol || byName) && !symbols.contains(symbol) &&
            !categories.contains(contract.value("category").toString())) {
            symbols.append(symbol);
        }
    }
    return (categories + symbols).join(QStringLiteral(", "));
}

std::optional<QString> rebalanceOf(const QString& userText) {
    static const QRegularExpression hours(QStringLiteral("\\bevery\\s+(\\d+)\\s*(?:h\\b|hours?)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto match = hours.match(userText); match.hasMatch()) {
        const int count = match.captured(1).toInt();
        return count == 1 ? QStringLiteral("rebalance hourly")
                          : QStringLiteral("rebalance every %1h").arg(count);
    }
    if (has(userText, QStringLiteral("\\bhourly\\b|\\bevery hour\\b"))) {
        return QStringLiteral("rebalance hourly");
    }
    if (has(userText, QStringLiteral("\\bdaily\\b|\\bevery day\\b|\\bonce a day\\b"))) {
        return QStringLiteral("rebalance daily at 00:00 UTC");
    }
    if (has(userText, QStringLiteral("\\bweekly\\b|\\bevery week\\b|\\bonce a week\\b"))) {
        return QStringLiteral("rebalance weekly on monday at 00:00 UTC");
    }
    return std::nullopt;
}

QString numberText(QString digits) {
    return digits.remove(u',');
}

}  // namespace

QString adaptTemplate(const QString& text, const QString& userText, const QJsonArray& contracts) {
    Lines lines = text.trimmed().split(u'\n');

    static const QRegularExpression quoted(QStringLiteral("\"([^\"\\n]{1,40})\""));
    if (const auto match = quoted.match(userText); match.hasMatch()) {
        setLine(lines, QStringLiteral("strategy"),
                QStringLiteral("strategy \"%1\"").arg(match.captured(1).trimmed()));
    }

    static const QRegularExpression cap(
        QStringLiteral("use at most\\s+([0-9][0-9,]*(?:\\.[0-9]+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = cap.match(userText); match.hasMatch()) {
        setLine(lines, QStringLiteral("cap"),
                QStringLiteral("cap ") + numberText(match.captured(1)));
    }

    if (const QString universe = universeOf(userText, contracts); !universe.isEmpty()) {
        setLine(lines, QStringLiteral("universe"), QStringLiteral("universe ") + universe);
    }

    if (const auto rebalance = rebalanceOf(userText)) {
        setLine(lines, QStringLiteral("rebalance"), *rebalance);
    }

    if (const qsizetype pick = lineStarting(lines, QStringLiteral("pick")); pick >= 0) {
        static const QRegularExpression top(QStringLiteral("pick top (\\d+)"));
        const QString count = top.match(lines[pick]).captured(1);
        if (has(userText,
                QStringLiteral("long/short|long and short|\\bgo short\\b|\\bshort the\\b"))) {
            lines[pick] = QStringLiteral("pick top %1, short bottom %1").arg(count);
        } else if (has(userText, QStringLiteral("\\blong only\\b|\\blong-only\\b"))) {
            lines[pick] = QStringLiteral("pick top ") + count;
        }
    }

    static const QRegularExpression risk(QStringLiteral("risk at most\\s+(\\d+(?:\\.\\d+)?)\\s*%"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const auto match = risk.match(userText); match.hasMatch()) {
        const QString sizing = QStringLiteral("size risk %1% per position").arg(match.captured(1));
        if (const qsizetype weight = lineStarting(lines, QStringLiteral("weight")); weight >= 0) {
            lines[weight] = sizing;
        } else {
            setLine(lines, QStringLiteral("size"), sizing);
        }
        if (lineStarting(lines, QStringLiteral("stop")) < 0) {
            lines.append(QStringLiteral("stop 3 * ta.atr(14) on 1d"));
        }
    }
    return lines.join(u'\n') + u'\n';
}

}  // namespace pm::models
