#pragma once

// A question about the strategy ("how many picks does it have?", "what's the stop?", "does it
// have a trail?"): answered from the text it names, never with a change. A question asks what a
// value is; it gives no value with a verb that changes one ("could the stop be 3 ATR?" and "what
// if the stop were 2 ATR?" ask for a change).

#include <QJsonArray>
#include <QString>

#include <optional>

namespace pm::models {

// Whether the words ask what a line has rather than for a change.
bool asksAQuestion(const QString& userText);

// Which text a question names, where a proposal is open beside the editor's text: "the saved
// version", "my text", "in the editor" name the editor's; "your proposal", "the card" the
// proposal; none where it names neither.
enum class AskedOf { either, editor, proposal };
AskedOf questionAskedOf(const QString& userText);

// The lines the question names, as they stand in the text: "the pick `pick top 4`", "no trail";
// none where the words name no line of it.
std::optional<QString> linesAskedAbout(const QString& text, const QString& userText,
                                       const QJsonArray& contracts);

}  // namespace pm::models
