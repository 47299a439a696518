#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace pm::app::terminal {

// A table model over keyed rows. A new list of rows becomes row removals, one layout change
// when the surviving rows changed order, row inserts and dataChanged for the rows whose shown
// values changed; never a reset, so views keep their scroll position and hover. Row is a value
// type with ==; rows with a repeated key are told apart by their occurrence.
template <typename Row>
class KeyedTableModel : public QAbstractTableModel {
  public:
    using KeyOf = std::function<QString(const Row&)>;

    KeyedTableModel(int columns, KeyOf keyOf, QObject* parent = nullptr)
        : QAbstractTableModel(parent), columns_(columns), keyOf_(std::move(keyOf)) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : columns_;
    }

    const std::vector<Row>& rows() const { return rows_; }
    // Each row's key, a repeated key with its occurrence ("#1", "#2", ...) appended.
    const std::vector<QString>& keys() const { return keys_; }
    const Row* rowAt(int row) const {
        return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[row] : nullptr;
    }

    // Every row's shown texts changed while its values did not (a new formatter).
    void textsChanged() {
        if (!rows_.empty()) {
            emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, columns_ - 1));
        }
    }

    // Replaces the row at an index with one of the same key, signalling only when its values
    // changed: a frame that moves some figures of the same rows skips building the others.
    void setRow(int at, Row row) {
        if (at < 0 || at >= static_cast<int>(rows_.size()) || rows_[at] == row) {
            return;
        }
        rows_[at] = std::move(row);
        emit dataChanged(index(at, 0), index(at, columns_ - 1));
    }

    void setRows(std::vector<Row> next) {
        if (sameKeys(next)) {
            changeRows(next);  // the common frame: the same rows with new values
            return;
        }
        const std::vector<QString> nextKeys = uniqueKeys(next);
        QHash<QString, int> nextAt;
        for (int i = 0; i < static_cast<int>(nextKeys.size()); ++i) {
            nextAt.insert(nextKeys[i], i);
        }
        removeGone(nextAt);
        reorderSurvivors(nextKeys);
        insertNew(next, nextKeys);
        changeRows(next);
    }

  private:
    // The rows have the keys of the shown ones, in their order (a repeated key never matches
    // its "#n" form, so lists with repeats take the full path).
    bool sameKeys(const std::vector<Row>& next) const {
        if (next.size() != rows_.size()) {
            return false;
        }
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (keyOf_(next[i]) != keys_[i]) {
                return false;
            }
        }
        return true;
    }

    void changeRows(std::vector<Row>& next) {
        for (int i = 0; i < static_cast<int>(next.size()); ++i) {
            if (!(rows_[i] == next[i])) {
                rows_[i] = std::move(next[i]);
                emit dataChanged(index(i, 0), index(i, columns_ - 1));
            }
        }
    }

    std::vector<QString> uniqueKeys(const std::vector<Row>& rows) const {
        std::vector<QString> keys;
        keys.reserve(rows.size());
        QHash<QString, int> seen;
        for (const Row& row : rows) {
            QString key = keyOf_(row);
            const int n = seen.value(key, 0);
            seen.insert(key, n + 1);
            keys.push_back(n == 0 ? key : key + QStringLiteral("#") + QString::number(n));
        }
        return keys;
    }

    // Runs of neighbouring rows go in one removal: each signal makes the view lay out its rows
    // and their controls again.
    void removeGone(const QHash<QString, int>& nextAt) {
        int last = static_cast<int>(rows_.size()) - 1;
        while (last >= 0) {
            if (nextAt.contains(keys_[last])) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !nextAt.contains(keys_[first - 1])) {
                --first;
            }
            beginRemoveRows({}, first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
    }

    void reorderSurvivors(const std::vector<QString>& nextKeys) {
        QHash<QString, int> oldAt;
        for (int i = 0; i < static_cast<int>(keys_.size()); ++i) {
            oldAt.insert(keys_[i], i);
        }
        std::vector<int> order;  // old indices in their new order
        order.reserve(keys_.size());
        for (const QString& key : nextKeys) {
            if (const auto it = oldAt.constFind(key); it != oldAt.constEnd()) {
                order.push_back(*it);
            }
        }
        bool same = true;
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            same = same && order[i] == i;
        }
        if (same) {
            return;
        }
        emit layoutAboutToBeChanged();
        std::vector<int> newAt(order.size());
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            newAt[order[i]] = i;
        }
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (const QModelIndex& from : persistent) {
            moved.push_back(index(newAt[from.row()], from.column()));
        }
        std::vector<Row> rows;
        std::vector<QString> keys;
        rows.reserve(order.size());
        keys.reserve(order.size());
        for (const int i : order) {
            rows.push_back(std::move(rows_[i]));
            keys.push_back(std::move(keys_[i]));
        }
        rows_ = std::move(rows);
        keys_ = std::move(keys);
        changePersistentIndexList(persistent, moved);
        emit layoutChanged();
    }

    // The survivors are in order, so each run of new keys goes in as one insert.
    void insertNew(const std::vector<Row>& next, const std::vector<QString>& nextKeys) {
        const int count = static_cast<int>(nextKeys.size());
        int j = 0;
        while (j < count) {
            if (j < static_cast<int>(keys_.size()) && keys_[j] == nextKeys[j]) {
                ++j;
                continue;
            }
            int end = j + 1;
            while (end < count &&
                   !(j < static_cast<int>(keys_.size()) && keys_[j] == nextKeys[end])) {
                ++end;
            }
            beginInsertRows({}, j, end - 1);
            rows_.insert(rows_.begin() + j, next.begin() + j, next.begin() + end);
            keys_.insert(keys_.begin() + j, nextKeys.begin() + j, nextKeys.begin() + end);
            endInsertRows();
            j = end;
        }
    }

    int columns_;
    KeyOf keyOf_;
    std::vector<Row> rows_;
    std::vector<QString> keys_;
};

}  // namespace pm::app::terminal
