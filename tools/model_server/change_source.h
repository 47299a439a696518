#pragma once

// Which strategy text a change request edits, read from the conversation the app sends: the
// proposal the talk is on, else the editor's text as the system message quotes it; and how a
// reply names that text, so that the trader knows which one it read.

#include <QJsonArray>
#include <QString>

#include <optional>

namespace pm::models {

struct ChangeSource {
    enum class Kind {
        editor,    // the text in the trader's editor
        saved,     // the editor's text, which is the proposal the trader saved just now
        proposal,  // the assistant's newest proposal, neither saved nor discarded
    };
    Kind kind = Kind::editor;
    QString text;
    // The editor's text as the system message quotes it (the card shows a proposal against it).
    std::optional<QString> editor;
    int version = 0;  // the saved version's number, for `saved`
};

// None where there is neither a proposal nor a text in the editor.
std::optional<ChangeSource> changeSource(const QJsonArray& messages);

// The text as a reply names it: "your Daily trend in the editor", "Daily trend as you saved it
// (version 4)", "my unsaved proposal on the card (Daily trend)".
QString sourceWords(const ChangeSource& source);

// The strategy's name; none for a text without a name line.
std::optional<QString> nameOf(const QString& text);

// Whether the trader asks for another strategy in place of theirs ("a momentum bot", "a new
// strategy", "start over"), not for a change to the one there is.
bool asksForNewStrategy(const QString& userText);

}  // namespace pm::models
