#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <map>

namespace pm::app::mac {

// The views of the program's windows by the ids the host gives them: the main window's view is
// 0, each later one the next number; an id is never given twice, so a late message about a
// closed window can never reach a newer one.
class ViewRegistry : public QObject {
    Q_OBJECT
  public:
    static constexpr std::int64_t kMainViewId = 0;

    explicit ViewRegistry(QObject* parent = nullptr) : QObject(parent) {}

    // Gives `view` the next id. A view destroyed without unregistering leaves on its own.
    std::int64_t registerView(QObject* view);
    void unregisterView(std::int64_t id);

    // The view of `id`, or null when none has it (any more).
    QObject* view(std::int64_t id) const;
    std::vector<std::int64_t> ids() const;

  signals:
    void viewsChanged();

  private:
    std::int64_t nextId_ = kMainViewId;
    std::map<std::int64_t, QPointer<QObject>> views_;
};

}  // namespace pm::app::mac
