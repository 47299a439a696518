#include "model_server/change_source.h"

#include <QJsonObject>
#include <QRegularExpression>

#include "model_server/responder.h"

namespace pm::models {

namespace {

QString messageText(const QJsonObject& message) {
    return messageContentText(message.value("content"));
}

// The last ```strategy block of a text, or none.
std::optional<QString> lastBlock(const QString& text) {
    static const QRegularExpression fence(QStringLiteral("```strategy\\n([\\s\\S]*?)\\n```"));
    std::optional<QString> last;
    for (auto it = fence.globalMatch(text); it.hasNext();) {
        last = it.next().captured(1);
    }
    return last;
}

// The editor's text as the app's system message quotes it; none when it is empty or not there.
std::optional<QString> editorText(const QString& system) {
    const qsizetype at = system.indexOf(QStringLiteral("The strategy text in the editor now"));
    if (at < 0) {
        return std::nullopt;
    }
    static const QRegularExpression fence(
        QStringLiteral("^[^\\n]*\\n```strategy\\n([\\s\\S]*?)\\n```"));
    const auto match = fence.match(system.mid(at));
    return match.hasMatch() && !match.captured(1).trimmed().isEmpty()
               ? std::optional(match.captured(1))
               : std::nullopt;
}

// What the trader did with a proposal, as the app's note in a later message says.
struct Settled {
    bool discarded = false;
    std::optional<int> savedAs;
    bool any() const { return discarded || savedAs; }
};

Settled settledIn(const QString& userMessage) {
    static const QRegularExpression saved(
        QStringLiteral("\\[The trader saved your proposal as version (\\d+)\\.\\]"));
    Settled out;
    out.discarded = userMessage.contains(QStringLiteral("[The trader discarded your proposal.]"));
    if (const auto match = saved.match(userMessage); match.hasMatch()) {
        out.savedAs = match.captured(1).toInt();
    }
    return out;
}

}  // namespace

std::optional<ChangeSource> changeSource(const QJsonArray& messages) {
    qsizetype lastUser = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].toObject().value("role").toString() == u"user") {
            lastUser = i;
        }
    }
    std::optional<QString> editor, proposal;
    Settled settled;  // by the user messages since the newest proposal
    for (qsizetype i = 0; i <= lastUser; ++i) {
        const QJsonObject message = messages[i].toObject();
        const QString role = message.value("role").toString();
        if (role == u"system") {
            editor = editorText(messageText(message));
        } else if (role == u"assistant" && i < lastUser) {
            if (const auto block = lastBlock(messageText(message))) {
                proposal = block;
                settled = {};
            }
        } else if (role == u"user" && proposal) {
            const Settled here = settledIn(messageText(message));
            settled.discarded = settled.discarded || here.discarded;
            settled.savedAs = here.savedAs ? here.savedAs : settled.savedAs;
        }
    }
    if (proposal && !settled.any()) {
        return ChangeSource{
            .kind = ChangeSource::Kind::proposal, .text = *proposal, .editor = editor};
    }
    if (!editor && !proposal) {
        return std::nullopt;
    }
    // A proposal the trader saved or discarded is no longer what the talk is about: the editor
    // holds what the trader kept, and it is the saved version while it reads as that proposal.
    if (editor && proposal && settled.savedAs && editor->trimmed() == proposal->trimmed()) {
        return ChangeSource{.kind = ChangeSource::Kind::saved,
                            .text = *editor,
                            .editor = editor,
                            .version = *settled.savedAs};
    }
    const QString text = editor ? *editor : *proposal;
    return ChangeSource{.kind = ChangeSource::Kind::editor, .text = text, .editor = editor};
}

std::optional<QString> nameOf(const QString& text) {
    static const QRegularExpression name(QStringLiteral("^\\s*strategy\\s+\"([^\"]*)\""),
                                         QRegularExpression::MultilineOption);
    const auto match = name.match(text);
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

QString sourceWords(const ChangeSource& source) {
    const std::optional<QString> name = nameOf(source.text);
    switch (source.kind) {
        case ChangeSource::Kind::saved:
            return QStringLiteral("%1 as you saved it (version %2)")
                .arg(name.value_or(QStringLiteral("the text")))
                .arg(source.version);
        case ChangeSource::Kind::proposal:
            return name ? QStringLiteral("my unsaved proposal on the card (%1)").arg(*name)
                        : QStringLiteral("my unsaved proposal on the card");
        case ChangeSource::Kind::editor:
            break;
    }
    return name ? QStringLiteral("your %1 in the editor").arg(*name)
                : QStringLiteral("your text in the editor");
}

bool asksForNewStrategy(const QString& userText) {
    // "A momentum bot", "a new strategy", "another one": the words between the article and the
    // noun describe the strategy ("a slow momentum bot"); "a stop to my bot" and "make it a
    // long/short strategy" speak of the one there is.
    static const QRegularExpression another(
        QStringLiteral(
            "(?<!\\bit\\s)(?<!\\bthis\\s)(?<!\\bthat\\s)(?<!\\bis\\s)"
            "\\b(?:a|an|new|another|different|fresh|second)\\s+"
            "(?:(?!(?:to|my|the|this|that|your|our|its|of|for|in|on|from|into|with|at|by)\\b)"
            "[\\w/-]+\\s+){0,3}(?:bot|strategy)\\b|"
            "\\b(?:new|another|different|fresh)\\s+one\\b|"
            "\\bstart\\s+(?:over|again|afresh)\\b|\\bfrom\\s+scratch\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return another.match(userText).hasMatch();
}

}  // namespace pm::models
