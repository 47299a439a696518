// The kept chat's decoder: the input is read as a chat file. Bad input may fail with the
// decoder's format errors, never otherwise; a file that decodes is written again and must read
// back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/strategy/assistant/chat_store.h"
#include "core/errors.h"
#include "support/fuzz_check.h"

namespace kept_chat_fuzz {

void roundTrip(const pm::app::strategy::KeptStrategyChat& chat) {
    const QString closed = QStringLiteral("Closed.");
    const std::string text = pm::app::strategy::encodeKeptChat(chat.entries, chat.history,
                                                               chat.rounds, chat.notes, closed);
    const pm::app::strategy::KeptStrategyChat again =
        pm::app::strategy::decodeKeptChat(QString::fromStdString(text));
    if (again.entries.size() != chat.entries.size() || again.history != chat.history ||
        again.rounds != chat.rounds || again.notes != chat.notes ||
        pm::app::strategy::encodeKeptChat(again.entries, again.history, again.rounds, again.notes,
                                          closed) != text) {
        pm::test::fuzzCheckFailed("a kept chat reads back as it was written");
    }
    static_cast<void>(pm::app::strategy::trimHistory(chat.history));
}

}  // namespace kept_chat_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    pm::app::strategy::KeptStrategyChat chat;
    try {
        chat = pm::app::strategy::decodeKeptChat(text);
    } catch (const pm::core::FormatError&) {
        return 0;
    }
    kept_chat_fuzz::roundTrip(chat);
    return 0;
}
