#pragma once

#include <QWidget>

#include "app/strategy/assistant/chat_session.h"

namespace pm::app::strategy::ui {

// What keys an entry's row: the entry itself, whatever it holds now.
const void* entryIdentity(const StrategyChatEntry& entry);

// The view of one chat entry, made once per entry.
QWidget* makeEntryView(const StrategyChatEntry& entry, StrategyChatSession& session,
                       QWidget* parent);
// Shows the entry's present state in a view made for it (a reply grows while it streams).
void refreshEntryView(QWidget& view, const StrategyChatEntry& entry);

}  // namespace pm::app::strategy::ui
