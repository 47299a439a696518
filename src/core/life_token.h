#pragma once

#include <memory>

namespace pm::core {

// Tells a coroutine whether the object that started it still exists once it resumes:
//
//   class Loader { LifeToken life_; ...
//   QCoro::Task<void> Loader::reload() {
//       const LifeGuard guard = life_.guard();
//       auto rows = co_await fetch();
//       if (!guard) co_return;   // the Loader died while we waited: touch nothing
//       rows_ = rows; }
//
// For QObjects a QPointer does the same; this serves plain classes. Make the token the last
// member, so it dies first and no member is reached through a guard mid-destruction.
class LifeGuard {
  public:
    LifeGuard() = default;
    bool alive() const { return !life_.expired(); }
    explicit operator bool() const { return alive(); }

  private:
    friend class LifeToken;
    explicit LifeGuard(std::weak_ptr<const bool> life) : life_(std::move(life)) {}
    std::weak_ptr<const bool> life_;
};

class LifeToken {
  public:
    LifeToken() : life_(std::make_shared<const bool>(true)) {}
    // A copied or assigned owner is a new life: guards of the original do not follow it.
    LifeToken(const LifeToken&) : LifeToken() {}
    LifeToken& operator=(const LifeToken&) { return *this; }

    LifeGuard guard() const { return LifeGuard(life_); }

    // Ends this life early (a reset owner): guards taken so far report dead.
    void renew() { life_ = std::make_shared<const bool>(true); }

  private:
    std::shared_ptr<const bool> life_;
};

}  // namespace pm::core
