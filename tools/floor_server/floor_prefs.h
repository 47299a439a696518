#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

#include "core/json.h"

#include "floor_server/floor_state_file.h"
namespace pm::floor {

// Each trader's preferences document: one JSON object of named sections that the terminal reads
// and writes whole. The server checks that it is an object and keeps the text exactly as it was
// sent, so sections come back byte for byte in the order they were written. The one section it
// reads is the chat's list of muted traders: a muted trader's mentions are not pushed.
class FloorPrefs final : public StateSection {
  public:
    // Larger documents are refused; the terminal's sections are a few kilobytes.
    static constexpr qsizetype kMaxDocumentBytes = 256 * 1024;

    // The trader's document, or none before the first save.
    std::optional<QString> document(const QUuid& trader) const;
    // Replaces the document; throws a Refusal ("PrefsInvalid", "PrefsTooLarge") when the text is
    // not a JSON object with text keys or is too large, and then keeps the old one.
    void save(const QUuid& trader, const QString& doc);
    void forget(const QUuid& trader) { documents_.remove(trader); }
    // Whether the trader muted the one with the chat user id: the "chat" section's "muted"
    // object maps user ids to handles, and entries whose handle is not a text do not count.
    bool hasMuted(const QUuid& trader, const QString& userId) const;

    // The state file's part: {"<trader id>": "<document text>", ...}, in no set order of
    // traders; each document is kept as its text so that nothing in it is re-encoded.
    core::Json save() const override;
    // Replaces every document; throws core::JsonFormatError when `state` is not of that form.
    void restore(const core::Json& state) override;

  private:
    QHash<QUuid, QString> documents_;
};

}  // namespace pm::floor
