#pragma once

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace pm::api {

// How the floor chat writes a mention, the same for the terminal (which counts and colours
// them) and the server (which tells the mentioned trader): an "@" that follows no letter,
// digit, "_", ".", "@" or "-", then a handle of 3 to 39 ASCII letters, digits, "_" or "-" that
// starts with a letter or digit and is not followed by another handle character. Group 1 is
// the handle without the "@". Case-sensitive.
const QRegularExpression& mentionPattern();

// Whether some mention in `text` names `handle`, ignoring case.
bool mentions(const QString& text, const QString& handle);

// The handles that `text` mentions, lower-cased, each once, in the order they first appear.
std::vector<QString> mentionedHandles(const QString& text);

}  // namespace pm::api
