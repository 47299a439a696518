#pragma once

#include <QHashFunctions>
#include <cstddef>
#include <functional>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pm::core {

// std::hash where the standard library has one, otherwise Qt's qHash (QString in Qt 6.4).
struct KeyHash {
    template <typename Key>
    std::size_t operator()(const Key& key) const noexcept {
        if constexpr (requires { std::hash<Key>{}(key); }) {
            return std::hash<Key>{}(key);
        } else {
            return static_cast<std::size_t>(qHash(key));
        }
    }
};

// A map that iterates in the order keys were first inserted: assigning
// to an existing key keeps its place, removing and re-inserting moves it to the end. Lookups are
// hashed; iterators and references stay valid until their entry is removed.
template <typename Key, typename Value, typename Hash = KeyHash>
class InsertionOrderedMap {
  public:
    using Entry = std::pair<const Key, Value>;
    using iterator = typename std::list<Entry>::iterator;
    using const_iterator = typename std::list<Entry>::const_iterator;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(std::initializer_list<std::pair<Key, Value>> entries) {
        for (const auto& [key, value] : entries) {
            insertOrAssign(key, value);
        }
    }
    InsertionOrderedMap(const InsertionOrderedMap& other) : entries_(other.entries_) { reindex(); }
    InsertionOrderedMap(InsertionOrderedMap&&) noexcept = default;
    InsertionOrderedMap& operator=(const InsertionOrderedMap& other) {
        if (this != &other) {
            InsertionOrderedMap copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    InsertionOrderedMap& operator=(InsertionOrderedMap&&) noexcept = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(const Key& key) const { return index_.contains(key); }

    // The value of a key, or nullptr when it is absent.
    Value* find(const Key& key) {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }
    const Value* find(const Key& key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }

    // The value of a key; throws std::out_of_range when it is absent.
    const Value& at(const Key& key) const {
        if (const Value* value = find(key)) {
            return *value;
        }
        throw std::out_of_range("InsertionOrderedMap: key not found");
    }
    Value& at(const Key& key) { return const_cast<Value&>(std::as_const(*this).at(key)); }

    // Sets the value of a key, appending the key when it is new.
    Value& insertOrAssign(const Key& key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        return append(key, std::move(value));
    }

    // The value of a key, appending `make()` first when the key is absent.
    template <typename Make>
    Value& putIfAbsent(const Key& key, Make&& make) {
        if (Value* existing = find(key)) {
            return *existing;
        }
        return append(key, std::forward<Make>(make)());
    }

    Value& operator[](const Key& key) {
        return putIfAbsent(key, [] { return Value{}; });
    }

    // Removes a key; returns whether it was there.
    bool remove(const Key& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) {
            return false;
        }
        entries_.erase(it->second);
        index_.erase(it);
        return true;
    }

    void clear() {
        index_.clear();
        entries_.clear();
    }

    std::vector<Key> keys() const {
        std::vector<Key> out;
        out.reserve(entries_.size());
        for (const auto& entry : entries_) {
            out.push_back(entry.first);
        }
        return out;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Equal when both hold the same entries in the same order.
    bool operator==(const InsertionOrderedMap& other) const { return entries_ == other.entries_; }

  private:
    Value& append(const Key& key, Value value) {
        entries_.emplace_back(key, std::move(value));
        try {
            index_.emplace(key, std::prev(entries_.end()));
        } catch (...) {
            entries_.pop_back();
            throw;
        }
        return entries_.back().second;
    }

    void reindex() {
        index_.clear();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            index_.emplace(it->first, it);
        }
    }

    std::list<Entry> entries_;
    std::unordered_map<Key, iterator, Hash> index_;
};

}  // namespace pm::core
