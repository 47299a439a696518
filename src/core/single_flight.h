#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

#include "core/life_token.h"
#include "core/shared_task.h"

namespace pm::core {

// A background synchronisation that several events can trigger, run one pass at a time: a
// trigger that arrives during a pass asks for exactly one more pass after it ("syncing and
// again"), however many triggers came.
//
// A failed pass goes to the error handler and does not swallow a trigger that came during it:
// one more pass follows. When that pass fails too the loop ends and waits for the next trigger,
// so a server that is down is not asked again and again.
//
// The pass is called anew for every pass; make it a plain function that returns a member
// coroutine's task, never a capturing coroutine lambda (its captures would die first).
class SingleFlight {
  public:
    using Pass = std::function<QCoro::Task<void>()>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    SingleFlight(Pass pass, ErrorHandler onError);
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // Starts the loop, or asks the running one for one more pass. The result ends when the loop
    // does (after the extra pass) and never fails.
    SharedTask<void> trigger();

    bool isRunning() const { return running_; }
    // Whether the running loop owes one more pass.
    bool isPassPending() const { return running_ && again_; }
    // The running loop, or a finished task when idle; awaiting it never fails.
    SharedTask<void> current() const;

  private:
    QCoro::Task<void> loop(Completer<void> done);

    Pass pass_;
    ErrorHandler onError_;
    bool running_ = false;
    bool again_ = false;
    Completer<void> done_;
    LifeToken life_;  // last: a loop that resumes after the owner died stops
};

}  // namespace pm::core
