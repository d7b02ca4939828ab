#pragma once
// Decides when the next frame starts. Two ways:
//   grid   frames are due on a steady grid of the period: each is due one period after the
//          previous one was due, so sleeps that overshoot a little do not add up into drift; a
//          frame late by more than a whole period starts a new grid instead of rushing to catch up.
//   cap    a frame starts no sooner than one period after the previous one started (and at once
//          when later): a ceiling for a vsync that may or may not block.
namespace bh::frontend {

class FramePacer {
 public:
  enum class Mode { grid, cap };
  // seconds per frame; 0 or less: no pacing (every frame is due at once)
  void set_period(double seconds, Mode mode) {
    if (seconds != period_ || mode != mode_) started_ = false;
    period_ = seconds;
    mode_ = mode;
  }
  double period() const { return period_; }
  Mode mode() const { return mode_; }

  // Called once per frame, after drawing, at `now` (seconds, any fixed origin): when the next
  // frame is due to start (`now` or later).
  double next_due(double now) {
    if (period_ <= 0) return now;
    if (!started_) {
      started_ = true;
      due_ = now;  // the first frame's start is unknown: take it as now
      return now;
    }
    due_ += period_;
    const double slack = mode_ == Mode::grid ? period_ : 0;
    if (due_ < now - slack) due_ = now;
    return due_ > now ? due_ : now;
  }

 private:
  double period_ = 0;
  Mode mode_ = Mode::grid;
  double due_ = 0;
  bool started_ = false;
};

}  // namespace bh::frontend
