#pragma once

#include <QUrl>

namespace pm::app::strategy {

// Whether `address` is the AI gateway's return from its key exchange: its "state" (empty when
// absent) begins with "or." and it carries "code" or "error". Only the prefix is tested here;
// the assistant checks the whole state before it uses the code.
bool isOpenRouterReturn(const QUrl& address);

}  // namespace pm::app::strategy
