#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pm::core {

// A listener list that calls every listener of a copy taken first: a listener
// removed during a notification still runs in it, and one added during it waits for the next.
// (A Qt signal skips slots disconnected mid-emit.) A listener's exception is logged and the
// others still run. Main thread only.
template <typename... Args>
class ListenerList {
  public:
    using Listener = std::function<void(Args...)>;

    // Removes its listener when destroyed or reset.
    class Handle {
      public:
        Handle() = default;
        Handle(Handle&&) noexcept = default;
        Handle& operator=(Handle&& other) noexcept {
            if (this != &other) {
                reset();
                list_ = std::move(other.list_);
                entry_ = std::move(other.entry_);
            }
            return *this;
        }
        ~Handle() { reset(); }
        void reset() {
            if (const auto list = list_.lock()) {
                std::erase(*list, entry_);
            }
            list_.reset();
            entry_.reset();
        }

      private:
        friend class ListenerList;
        using Entries = std::vector<std::shared_ptr<Listener>>;
        Handle(std::weak_ptr<Entries> list, std::shared_ptr<Listener> entry)
            : list_(std::move(list)), entry_(std::move(entry)) {}
        std::weak_ptr<Entries> list_;
        std::shared_ptr<Listener> entry_;
    };

    [[nodiscard]] Handle add(Listener listener) {
        auto entry = std::make_shared<Listener>(std::move(listener));
        entries_->push_back(entry);
        return Handle(entries_, std::move(entry));
    }

    void notify(Args... args) const {
        const auto snapshot = *entries_;
        for (const auto& listener : snapshot) {
            callGuarded(*listener, args...);
        }
    }

    std::size_t size() const { return entries_->size(); }
    bool empty() const { return entries_->empty(); }

  private:
    static void callGuarded(const Listener& listener, Args... args);

    std::shared_ptr<typename Handle::Entries> entries_ =
        std::make_shared<typename Handle::Entries>();
};

namespace detail {
void logListenerFailure(std::exception_ptr error);
}

template <typename... Args>
void ListenerList<Args...>::callGuarded(const Listener& listener, Args... args) {
    try {
        listener(args...);
    } catch (...) {
        detail::logListenerFailure(std::current_exception());
    }
}

// The base of observable state: notifyListeners() emits changed() and calls the listeners added
// with addListener (each of a copy taken first, see ListenerList). Connect to changed() from Qt
// code; use
// addListener where a listener may remove others during a notification.
class ChangeNotifier : public QObject {
    Q_OBJECT

  public:
    explicit ChangeNotifier(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] ListenerList<>::Handle addListener(std::function<void()> listener) {
        return listeners_.add(std::move(listener));
    }

  signals:
    void changed();

  protected:
    void notifyListeners() {
        listeners_.notify();
        emit changed();
    }

  private:
    ListenerList<> listeners_;
};

// One observable value: set() notifies only when the new value differs.
template <typename T>
class Observable : public ChangeNotifier {
  public:
    explicit Observable(T initial = T{}, QObject* parent = nullptr)
        : ChangeNotifier(parent), value_(std::move(initial)) {}

    const T& value() const { return value_; }

    // Returns whether the value changed (and listeners were told).
    bool set(T value) {
        if (value == value_) {
            return false;
        }
        value_ = std::move(value);
        notifyListeners();
        return true;
    }

  private:
    T value_;
};

}  // namespace pm::core
