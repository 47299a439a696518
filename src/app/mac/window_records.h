#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/terminal/symbol_desk/desk_chart_link.h"
#include "core/json.h"
#include "market/timeframe.h"
#include "platform/preferences_store.h"

namespace pm::app::mac {

// Where a symbol window lies, in the host's coordinates; w and h are above 0.
struct WindowFrame {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// The screen a symbol window was on, as the host names it; at least one of the two is set.
struct WindowScreen {
    std::optional<QString> id;
    std::optional<QString> name;
    friend bool operator==(const WindowScreen&, const WindowScreen&) = default;
};

// One stored symbol window: its contract, chart interval and style, frame and screen.
class WindowRecord {
  public:
    std::int64_t id = 0;
    QString symbol;
    std::optional<market::Timeframe> interval;
    std::optional<core::Json> style;  // an object, kept as the chart wrote it
    std::optional<WindowFrame> frame;
    std::optional<WindowScreen> screen;

    // A record from one stored element, or none when its id or symbol does not read. Optional
    // members that do not read are left unset.
    static std::optional<WindowRecord> fromJson(const core::Json& value);
    // The stored object: "id", "symbol", then the members that are set.
    core::Json toJson() const;

    // The members to replace; one left empty keeps the old value (nothing is cleared here).
    struct Changes {
        std::optional<QString> symbol;
        std::optional<market::Timeframe> interval;
        std::optional<core::Json> style;
        std::optional<WindowFrame> frame;
        std::optional<WindowScreen> screen;
    };
    WindowRecord copyWith(const Changes& changes) const;

    // The "frame" and "screen" objects of the stored form and of the host's "open" call.
    static core::Json frameJson(const WindowFrame& frame);
    static core::Json screenJson(const WindowScreen& screen);
    // A frame of four finite numbers with w and h above 0, else none.
    static std::optional<WindowFrame> frameOf(const core::Json& value);
    // A screen whose "id" and "name" are texts or missing, at least one a text, else none.
    static std::optional<WindowScreen> screenOf(const core::Json& value);
    // The same readings of the host's call arguments.
    static std::optional<WindowFrame> frameOf(const QVariant& value);
    static std::optional<WindowScreen> screenOf(const QVariant& value);

    friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

// The stored symbol windows, under "pm.symbolWindows" as one compact JSON array. Every change
// rewrites the whole entry at once. A stored text that does not read in full is kept aside once,
// under "pm.symbolWindows.unreadable", before the first write replaces it. Main thread only.
class WindowRecords {
  public:
    static inline const QString kKey = QStringLiteral("pm.symbolWindows");
    static inline const QString kUnreadableKey = QStringLiteral("pm.symbolWindows.unreadable");

    // What a stored text reads as, and whether anything in it was left out.
    struct Reading {
        std::vector<WindowRecord> records;
        bool complete = true;
    };
    static Reading read(const std::optional<QString>& text);
    // The records of a stored text: none for no text, malformed JSON or a non-array; elements
    // that do not read are skipped.
    static std::vector<WindowRecord> parse(const std::optional<QString>& text);

    // The records stored in `preferences`, which must outlive the instance. Elements with one
    // id collapse into the first one's place with the last one's content.
    static std::unique_ptr<WindowRecords> load(platform::PreferencesStore& preferences);

    ~WindowRecords();
    WindowRecords(const WindowRecords&) = delete;
    WindowRecords& operator=(const WindowRecords&) = delete;

    std::vector<WindowRecord> records() const;
    std::optional<WindowRecord> find(std::int64_t id) const;

    // A new record with the next id (one above the largest held, 1 for none), appended and saved.
    WindowRecord add(const QString& symbol);
    // Replaces the record in its place and saves; a missing id writes nothing. The id stays.
    void update(std::int64_t id, const std::function<WindowRecord(const WindowRecord&)>& change);
    void remove(std::int64_t id);

    // A chart store of the record that has this id now. It stays with that very record: once it
    // is removed, the store reads nothing and saves nothing, even when a later record gets the
    // same id. It may outlive the records.
    std::unique_ptr<terminal::DeskChartStore> chartStore(std::int64_t id) const;

    struct State;

  private:
    explicit WindowRecords(std::shared_ptr<State> state);
    std::int64_t freeId() const;
    std::shared_ptr<State> state_;
};

// The records in list order whose id is not the record of an open window.
std::vector<WindowRecord> recordsToRestore(const std::vector<WindowRecord>& records,
                                           const std::set<std::int64_t>& openIds);

}  // namespace pm::app::mac
