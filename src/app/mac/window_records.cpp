/*
 * Turns the stored JSON list of symbol windows into records and writes it back after each change.
 * Loading reads the elements one by one into a shared state, which the list and the chart stores
 * it hands out work on. A change goes to the entries in memory first and then to the preferences,
 * so a failed write loses nothing until the program ends. Chart stores hold the state weakly and
 * name their record by id and serial, so they can neither keep the list alive nor touch a later
 * record.
 */
#include "app/mac/window_records.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/log.h"

namespace pm::app::mac {

using core::Json;

namespace {

// Takes JSON numbers only: a quoted "12" or a true gives none instead of being converted. Integers
// come back as doubles.
std::optional<double> finiteNumber(const Json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// A number of the channel's kinds (never a flag or a text), when finite.
std::optional<double> finiteNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            return std::isfinite(number) ? std::optional(number) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<WindowFrame> frameFrom(const std::optional<double>& x, const std::optional<double>& y,
                                     const std::optional<double>& w,
                                     const std::optional<double>& h) {
    // Position and size are held to different rules: x = -1200 is a fine place, while w = 0 or h =
    // -5 refuses the whole frame. One absent number refuses it too, so no half-filled frame gets
    // out.
    if (!x || !y || !w || !h || !(*w > 0) || !(*h > 0)) {
        return std::nullopt;
    }
    return WindowFrame{.x = *x, .y = *y, .w = *w, .h = *h};
}

// A text member, a missing one (none) or one of another kind (nothing at all).
struct TextMember {
    // The default value stands for a missing member: readable, but without text. screenFrom()
    // needs the difference, since a missing member is allowed and one of the wrong kind is not.
    bool readable = true;
    std::optional<QString> text;
};

TextMember textMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        return {.readable = false};
    }
    return {.text = QString::fromStdString(it->get<std::string>())};
}

TextMember textMember(const QVariantMap& map, const QString& key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->isValid() || it->isNull()) {
        return {};
    }
    if (it->typeId() != QMetaType::QString) {
        return {.readable = false};
    }
    return {.text = it->toString()};
}

std::optional<WindowScreen> screenFrom(const TextMember& id, const TextMember& name) {
    // A name alone is enough, so {"name": "Left"} gives a screen without an id. {"id": 5, "name":
    // "Left"} gives none: the unreadable id spoils the readable name beside it.
    if (!id.readable || !name.readable || (!id.text && !name.text)) {
        return std::nullopt;
    }
    return WindowScreen{.id = id.text, .name = name.text};
}

}  // namespace

// WindowRecord

std::optional<WindowRecord> WindowRecord::fromJson(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto id = value.find("id");
    const auto symbol = value.find("symbol");
    // is_number_integer() also holds for unsigned values, and one above INT64_MAX would wrap to a
    // negative id in the get() below: 9223372036854775808 would turn into the smallest integer. A
    // number written as 3.0 is a floating one and is refused as well.
    if (id == value.end() || !id->is_number_integer() ||
        (id->is_number_unsigned() && id->get<std::uint64_t>() > INT64_MAX) ||
        symbol == value.end() || !symbol->is_string() || symbol->get<std::string>().empty()) {
        return std::nullopt;
    }
    WindowRecord record;
    record.id = id->get<std::int64_t>();
    record.symbol = QString::fromStdString(symbol->get<std::string>());
    if (const auto interval = value.find("interval");
        interval != value.end() && interval->is_string()) {
        record.interval =
            market::Timeframe::parse(QString::fromStdString(interval->get<std::string>()));
    }
    // Checked only for being an object and then copied whole, so members this code knows nothing
    // of survive the next save.
    if (const auto style = value.find("style"); style != value.end() && style->is_object()) {
        record.style = *style;
    }
    if (const auto frame = value.find("frame"); frame != value.end()) {
        record.frame = frameOf(*frame);
    }
    if (const auto screen = value.find("screen"); screen != value.end()) {
        record.screen = screenOf(*screen);
    }
    return record;
}

// Unset members are left out rather than written as null, so fromJson() finds them missing and
// leaves them unset again.
Json WindowRecord::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["symbol"] = symbol.toStdString();
    if (interval) {
        object["interval"] = interval->code().toStdString();
    }
    if (style) {
        object["style"] = *style;
    }
    if (frame) {
        object["frame"] = frameJson(*frame);
    }
    if (screen) {
        object["screen"] = screenJson(*screen);
    }
    return object;
}

// Starts from a full copy and lays the set members over it. Changes has no id, so the copy keeps
// the identity of the record it came from.
WindowRecord WindowRecord::copyWith(const Changes& changes) const {
    WindowRecord record = *this;
    if (changes.symbol) {
        record.symbol = *changes.symbol;
    }
    if (changes.interval) {
        record.interval = changes.interval;
    }
    if (changes.style) {
        record.style = changes.style;
    }
    if (changes.frame) {
        record.frame = changes.frame;
    }
    if (changes.screen) {
        record.screen = changes.screen;
    }
    return record;
}

Json WindowRecord::frameJson(const WindowFrame& frame) {
    Json object = Json::object();
    object["x"] = frame.x;
    object["y"] = frame.y;
    object["w"] = frame.w;
    object["h"] = frame.h;
    return object;
}

Json WindowRecord::screenJson(const WindowScreen& screen) {
    Json object = Json::object();
    if (screen.id) {
        object["id"] = screen.id->toStdString();
    }
    if (screen.name) {
        object["name"] = screen.name->toStdString();
    }
    return object;
}

std::optional<WindowFrame> WindowRecord::frameOf(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    // A missing key and a value that is no finite number both come back as none, and frameFrom()
    // then refuses the frame: {"x": 10, "y": 20, "w": 800} has no h and gives nothing.
    const auto member = [&value](const char* key) -> std::optional<double> {
        const auto it = value.find(key);
        return it == value.end() ? std::nullopt : finiteNumber(*it);
    };
    return frameFrom(member("x"), member("y"), member("w"), member("h"));
}

std::optional<WindowScreen> WindowRecord::screenOf(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    return screenFrom(textMember(value, "id"), textMember(value, "name"));
}

std::optional<WindowFrame> WindowRecord::frameOf(const QVariant& value) {
    // The variant has to hold a map already; toMap() alone would turn other kinds into an empty
    // map without a word.
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    const auto member = [&map](const QString& key) -> std::optional<double> {
        const auto it = map.find(key);
        return it == map.end() ? std::nullopt : finiteNumber(*it);
    };
    return frameFrom(member(QStringLiteral("x")), member(QStringLiteral("y")),
                     member(QStringLiteral("w")), member(QStringLiteral("h")));
}

std::optional<WindowScreen> WindowRecord::screenOf(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    return screenFrom(textMember(map, QStringLiteral("id")),
                      textMember(map, QStringLiteral("name")));
}

// WindowRecords

struct WindowRecords::State {
    // A record with the serial of its insertion: a record that replaces a removed one of the
    // same id has another serial.
    struct Entry {
        WindowRecord record;
        std::uint64_t serial;
    };

    explicit State(platform::PreferencesStore& store) : preferences(store) {}

    // The pointer leads into the vector, so it holds only until the next record is added or
    // removed. Null when no entry has the id.
    Entry* find(std::int64_t id) {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [id](const Entry& entry) { return entry.record.id == id; });
        return it == entries.end() ? nullptr : &*it;
    }

    // A known id keeps its place and its serial and gets only new content. Loading relies on this
    // for repeated ids: stored ids 3, 5, 3 become two entries, 3 with the content of the last
    // element and then 5.
    void put(WindowRecord record) {
        if (Entry* entry = find(record.id)) {
            entry->record = std::move(record);
        } else {
            entries.push_back({.record = std::move(record), .serial = nextSerial++});
        }
    }

    // The serial guards the binding of a chart store; 0 accepts the record of any serial.
    bool update(std::int64_t id, std::uint64_t serial,
                const std::function<WindowRecord(const WindowRecord&)>& change) {
        Entry* entry = find(id);
        if (!entry || (serial != 0 && entry->serial != serial)) {
            return false;
        }
        // The change gets the old record to read and returns the new one. It must not add or
        // remove records itself, because entry points into the vector and is used again
        // afterwards.
        WindowRecord next = change(entry->record);
        // Put back whatever the change returned, so that no update can move a record onto the id
        // of another one.
        next.id = id;
        entry->record = std::move(next);
        save();
        return true;
    }

    // Never throws: a store that cannot be written is logged, and the records in memory stay
    // the truth until the next write.
    void save() {
        try {
            // The unread value goes aside before the main entry is overwritten. If that write
            // throws, the catch below skips the rest: the main entry stays as it was, and
            // unreadable is still set, so the next save tries again.
            if (unreadable) {
                preferences.set(kUnreadableKey, *unreadable);
                unreadable.reset();
                core::logDebug(QStringLiteral("windows: the stored symbol windows did not read in "
                                              "full; kept them under ") +
                               kUnreadableKey);
            }
            Json list = Json::array();
            for (const Entry& entry : entries) {
                list.push_back(entry.record.toJson());
            }
            preferences.setString(kKey, core::writeJsonQString(list));
        } catch (const std::exception& error) {
            core::logDebug(QStringLiteral("windows: saving the symbol windows failed: ") +
                           QString::fromUtf8(error.what()));
        }
    }

    platform::PreferencesStore& preferences;
    std::vector<Entry> entries;
    // Starts at 1 and only rises, which leaves 0 free to mean "any record" in update() and "no
    // record" in a chart store.
    std::uint64_t nextSerial = 1;
    // The stored value as it was, while it did not read in full and is not yet kept aside.
    std::optional<platform::PreferenceValue> unreadable;
};

namespace {

// Keeps no copy of the interval or style. Each call locks the state and looks the record up again,
// so it sees changes made through WindowRecords::update() in the meantime.
class RecordChartStore final : public terminal::DeskChartStore {
  public:
    RecordChartStore(std::weak_ptr<WindowRecords::State> state, std::int64_t id,
                     std::uint64_t serial)
        : state_(std::move(state)), id_(id), serial_(serial) {}

    std::optional<market::Timeframe> interval() const override {
        const WindowRecord* record = bound();
        return record ? record->interval : std::nullopt;
    }
    std::optional<Json> style() const override {
        const WindowRecord* record = bound();
        return record ? record->style : std::nullopt;
    }
    void save(std::optional<market::Timeframe> interval, std::optional<Json> style) override {
        const auto state = state_.lock();
        // The check for 0 has to come before update(), which takes serial 0 as a match for any
        // record: a store made for an unknown id would otherwise write into whichever record got
        // that id later.
        if (!state || serial_ == 0) {
            return;
        }
        state->update(id_, serial_, [&](const WindowRecord& record) {
            // copyWith() skips empty members, so saving an interval with no style leaves the
            // stored style in place.
            return record.copyWith({.interval = interval, .style = style});
        });
    }

  private:
    // The shared pointer taken here is gone on return, so the result relies on the owning
    // WindowRecords to keep the state alive. Callers copy what they need at once and do not hold
    // the pointer across a change of the list.
    const WindowRecord* bound() const {
        const auto state = state_.lock();
        if (!state || serial_ == 0) {
            return nullptr;
        }
        const auto* entry = state->find(id_);
        // The id alone is not enough: add() can give the id of a removed record to a new one, and
        // only the serial tells the two apart.
        return entry && entry->serial == serial_ ? &entry->record : nullptr;
    }

    std::weak_ptr<WindowRecords::State> state_;
    std::int64_t id_;
    std::uint64_t serial_;
};

}  // namespace

WindowRecords::WindowRecords(std::shared_ptr<State> state) : state_(std::move(state)) {}

WindowRecords::~WindowRecords() = default;

WindowRecords::Reading WindowRecords::read(const std::optional<QString>& text) {
    // No text at all is a complete reading of nothing. Text that is malformed or not an array also
    // yields no records, but is marked incomplete so that load() keeps the original.
    if (!text) {
        return {};
    }
    Json document;
    try {
        document = core::parseJson(*text);
    } catch (const core::JsonFormatError&) {
        return {.complete = false};
    }
    if (!document.is_array()) {
        return {.complete = false};
    }
    Reading reading;
    // One bad element costs only itself: [{"id": 1, "symbol": "ES"}, {"id": 2}] gives the first
    // record and complete = false, as the second has no symbol.
    for (const Json& element : document) {
        if (auto record = WindowRecord::fromJson(element)) {
            reading.records.push_back(std::move(*record));
        } else {
            reading.complete = false;
        }
    }
    return reading;
}

std::vector<WindowRecord> WindowRecords::parse(const std::optional<QString>& text) {
    return read(text).records;
}

std::unique_ptr<WindowRecords> WindowRecords::load(platform::PreferencesStore& preferences) {
    auto state = std::make_shared<State>(preferences);
    std::optional<platform::PreferenceValue> stored;
    try {
        stored = preferences.get(kKey);
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("windows: reading the symbol windows failed: ") +
                       QString::fromUtf8(error.what()));
    }
    if (stored) {
        // A stored value of another kind than text counts as an incomplete reading, so it too is
        // kept aside before it is replaced.
        const QString* text = std::get_if<QString>(&*stored);
        Reading reading = text ? read(*text) : Reading{.complete = false};
        for (WindowRecord& record : reading.records) {
            state->put(std::move(record));
        }
        if (!reading.complete) {
            // The whole preference value is kept, with its own type, not just the text. It may be
            // moved only now, because text points into it. Loading writes nothing; the copy is
            // made by the first save.
            state->unreadable = std::move(stored);
        }
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<WindowRecords>(new WindowRecords(std::move(state)));
}

// The result is a copy in list order, so callers may add or remove records while they walk through
// it.
std::vector<WindowRecord> WindowRecords::records() const {
    std::vector<WindowRecord> list;
    list.reserve(state_->entries.size());
    for (const State::Entry& entry : state_->entries) {
        list.push_back(entry.record);
    }
    return list;
}

std::optional<WindowRecord> WindowRecords::find(std::int64_t id) const {
    const State::Entry* entry = state_->find(id);
    return entry ? std::optional(entry->record) : std::nullopt;
}

// The smallest positive id no record holds: only wanted once a stored id is the largest integer.
std::int64_t WindowRecords::freeId() const {
    // The search always ends, as the set is finite: with 1, 2 and the largest integer held, the
    // loop stops at 3.
    std::set<std::int64_t> held;
    for (const State::Entry& entry : state_->entries) {
        held.insert(entry.record.id);
    }
    std::int64_t id = 1;
    while (held.contains(id)) {
        ++id;
    }
    return id;
}

WindowRecord WindowRecords::add(const QString& symbol) {
    // Starting from 0 gives the first record id 1 and ignores negative ids from the store: held
    // ids 2 and 7 lead to 8, a lone -4 leads to 1. Once 7 is removed, 7 does not count any more
    // and 3 comes next.
    std::int64_t largest = 0;
    for (const State::Entry& entry : state_->entries) {
        largest = std::max(largest, entry.record.id);
    }
    WindowRecord record;
    // Adding 1 to the largest integer would overflow, so only then is a gap looked for lower down.
    record.id = largest < std::numeric_limits<std::int64_t>::max() ? largest + 1 : freeId();
    record.symbol = symbol;
    state_->put(record);
    state_->save();
    // Handed back even when the write failed, since save() only logs; the record is in memory by
    // then.
    return record;
}

void WindowRecords::update(std::int64_t id,
                           const std::function<WindowRecord(const WindowRecord&)>& change) {
    // Serial 0 skips the serial check: callers here mean whichever record has the id now.
    state_->update(id, 0, change);
}

void WindowRecords::remove(std::int64_t id) {
    auto& entries = state_->entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [id](const State::Entry& entry) { return entry.record.id == id; });
    if (it == entries.end()) {
        return;
    }
    // Later entries move up by one. Chart stores are not upset by this, as they search by id and
    // serial and hold no position.
    entries.erase(it);
    state_->save();
}

// For an id no record has, the store is still made, with serial 0: it reads nothing and ignores
// every save, so callers need no null check.
std::unique_ptr<terminal::DeskChartStore> WindowRecords::chartStore(std::int64_t id) const {
    const State::Entry* entry = state_->find(id);
    return std::make_unique<RecordChartStore>(state_, id, entry ? entry->serial : 0);
}

// openIds holds record ids, not the ids of views. The order of the records is kept, so windows can
// be brought back in the order they were added.
std::vector<WindowRecord> recordsToRestore(const std::vector<WindowRecord>& records,
                                           const std::set<std::int64_t>& openIds) {
    std::vector<WindowRecord> list;
    for (const WindowRecord& record : records) {
        if (!openIds.contains(record.id)) {
            list.push_back(record);
        }
    }
    return list;
}

}  // namespace pm::app::mac
