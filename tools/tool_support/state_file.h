#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "core/json.h"

namespace pm::tools {

// One named part of a server's state file, owned by one store: the store writes its whole state
// as one JSON value and takes it back at start. restore() throws std::exception, and should
// change nothing, when the value is not what save() writes.
class StateSection {
  public:
    virtual ~StateSection() = default;
    virtual core::Json save() const = 0;
    virtual void restore(const core::Json& json) = 0;
};

// A local server's whole state as one JSON file:
//   {"format": "<format>", "version": N, "savedAtMs": ..., "sections": {...}}
// with one entry per registered section, in registration order. It is written atomically (a
// temporary file in the same folder, synced, then a rename), so that a crash or a full disk
// leaves the old file or the new one, never half of one, and readable by its owner only: the
// servers keep refresh-token digests, API keys and push secrets in it. A section the file lacks
// stays as it started (empty); a section of the file that no store claims is kept and written back,
// so that a server without some store does not lose its state. It reads no deeper than
// core::kMaxJsonDepth levels.
class StateFile {
  public:
    struct Format {
        const char* name;  // the "format" field
        int version;
        const char* owner;  // for the reason a foreign file gives: "not a state file of <owner>"
    };
    StateFile(QString path, Format format);

    const QString& path() const { return path_; }
    // Registers a section; the name is its key in the file. The section must outlive this.
    void add(const QString& name, StateSection& section);

    enum class Loaded { none, restored, setAside };
    struct LoadResult {
        Loaded outcome = Loaded::none;
        QString setAsideAs;  // Loaded::setAside: where the file that did not read went
        QString reason;      // Loaded::setAside: why it did not read
    };
    // Restores every section from the file. A file that does not read as a state file (also one
    // that cannot be opened), or a section that its store refuses, is moved to
    // "<path>.corrupt-<time>" (`timeMs`, UTC) and the caller must start empty: sections restored
    // before the fault may hold part of it. Throws when such a file cannot be moved away, so that
    // it is never written over.
    LoadResult load(std::int64_t timeMs);
    // Writes every section now; false with `error` set to the system's reason ("No space left on
    // device") when the file could not be written, which then is as it was.
    bool save(std::int64_t timeMs, QString* error = nullptr) const;

  private:
    struct Entry {
        QString name;
        StateSection* section = nullptr;
    };
    QString path_;
    Format format_;
    std::vector<Entry> sections_;
    core::Json unclaimed_ = core::Json::object();
};

}  // namespace pm::tools
