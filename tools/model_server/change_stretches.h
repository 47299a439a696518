#pragma once

// How the responder splits the words of a change request into stretches, each with the line it
// names: the clauses, the mentions of kinds of line in them, and the words that go with each.

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "model_server/change_words.h"

namespace pm::models {

// One stretch of the words and what it names; none for a clause that names no kind of line.
struct Stretch {
    std::optional<Named> named;
    Said said;
};

// The request read for a change: "keep everything else" dropped, the rest in normal words
// (change_tokens.h), split into clauses, each clause into the stretches its mentions begin (the
// first with the words before it; the words of its own that stand after an "and" before a
// mention, as in "and 4 picks" or "and double the target", with that mention), and a clause
// without a mention as one stretch of its own,
// or, where it gives a value, as more of the clause before when that named a line and no value
// for it ("make the stop tighter, like 1.5 ATR"). Mentions joined by "and" or a comma alone ("the
// skip and the exit rule to 50") share the value one of them gives.
std::vector<Stretch> stretchesOf(const QString& request, const QStringList& inputs,
                                 const QJsonArray& contracts);

}  // namespace pm::models
