#pragma once

#include <QRegularExpression>
#include <QString>

#include <exception>
#include <optional>

namespace pm::app::strategy {

// A code block of a reply: three backticks, an info word (group 1), the body (group 2, as short
// as it can be) and three backticks. The reply view cuts code blocks with it too.
const QRegularExpression& strategyFence();

struct SplitProposal {
    std::optional<QString> strategy;  // the body, trailing white space cut, with one "\n"
    QString prose;                    // the reply without that block
};

// The last block of the reply that holds a strategy (info word "strategy", or a `strategy "`
// name line), and the prose around it.
SplitProposal splitProposal(const QString& reply);

// The first paragraph of the prose, without markdown marks, on one line, at most 200 characters.
QString noteOf(const QString& prose);

// The formatter's layout of a text that parses, else the text itself; trimmed.
QString canonicalStrategy(const QString& text);

// The trader's text for a failed strategy action (a refusal by its code).
QString refusalText(const std::exception_ptr& error);

}  // namespace pm::app::strategy
