#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.h"

namespace pm::floor {

// One named part of the state file, owned by one store: the store writes its whole state as one
// JSON value and takes it back at start. restore() throws std::exception, and should change
// nothing, when the value is not what save() writes.
class StateSection {
  public:
    virtual ~StateSection() = default;
    virtual core::Json save() const = 0;
    virtual void restore(const core::Json& json) = 0;
};

// The server's whole state as one JSON file:
//   {"format": "plovermint-floor-state", "version": 1, "savedAtMs": ..., "sections": {...}}
// with one entry per registered section, in registration order. It is written atomically (a
// temporary file in the same folder, then a rename), so that a crash leaves the old file or the
// new one, never half of one. A section the file lacks stays as it started (empty); a section of
// the file that no store claims is kept and written back, so that a server without some store
// does not lose its state.
class StateFile {
  public:
    explicit StateFile(QString path);

    const QString& path() const { return path_; }
    // Registers a section; the name is its key in the file. The section must outlive this.
    void add(const QString& name, StateSection& section);

    enum class Loaded { none, restored, setAside };
    struct LoadResult {
        Loaded outcome = Loaded::none;
        QString setAsideAs;  // Loaded::setAside: where the corrupt file went
        QString reason;      // Loaded::setAside: why it did not read
    };
    // Restores every section from the file. A file that does not read as a state file, or a
    // section that its store refuses, is moved to "<path>.corrupt-<time>" (`timeMs`, UTC) and
    // the caller must start empty: sections restored before the fault may hold part of it.
    LoadResult load(std::int64_t timeMs);
    // Writes every section now; false with `error` set when the file could not be written.
    bool save(std::int64_t timeMs, QString* error = nullptr) const;

    static constexpr int kVersion = 1;

  private:
    struct Entry {
        QString name;
        StateSection* section = nullptr;
    };
    QString path_;
    std::vector<Entry> sections_;
    core::Json unclaimed_ = core::Json::object();
};

}  // namespace pm::floor
