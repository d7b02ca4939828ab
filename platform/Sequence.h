#pragma once
// Timed sequences: C++20 coroutines owned by a component.
//
//   Sequence Door::open_slowly() {
//     co_await wait_seconds(2);   // scaled game time; a paused game holds it
//     co_await next_frame();      // the next frame, whatever the time scale
//   }
//   start_sequence(open_slowly());
//
// Starting one runs its body at once up to its first wait. A sequence ends, without running
// further, when its owner's object is deactivated or destroyed. A sequence cannot be awaited.
#include <coroutine>
#include <exception>
#include <utility>

namespace bh {

namespace detail {
struct SequenceState;  // engine-side bookkeeping of a started sequence
}

class Sequence {
 public:
  struct promise_type {
    detail::SequenceState* state = nullptr;  // set when the owner starts the sequence
    Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();  // never started
  }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Sequence(Handle h) : handle_(h) {}
  Handle handle_;
};

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;  // engine: schedules the resume
  void await_resume() const noexcept {}
};
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

// Due once the scaled game time accumulated since the wait began reaches `seconds`, checked on
// the frames after the one in which the wait began.
inline WaitSeconds wait_seconds(double seconds) { return {seconds}; }
// Resumes on the next frame, also while the time scale is 0.
inline NextFrame next_frame() { return {}; }

}  // namespace bh
