#pragma once
// Decides when the next frame starts. Two ways:
//   grid   frames are due on a steady grid of the period: each is due one period after the
//          previous one was due, so sleeps that overshoot a little do not add up into drift; a
//          frame late by more than a whole period starts a new grid instead of rushing to catch up.
//   vsync  the swap is meant to wait for the display: a frame may start as soon as the previous
//          one ends, but no sooner than 0.9 periods after the previous start. A blocking vsync never
//          meets that limit; when frames keep running into it, the swap does not wait (offscreen
//          and some drivers accept vsync and ignore it), and the pacer keeps the grid instead.
namespace bh::frontend {

class FramePacer {
 public:
  enum class Mode { grid, vsync };
  static constexpr int kEarlyFramesBeforeGrid = 3;

  // seconds per frame; 0 or less: no pacing (every frame is due at once)
  void set_period(double seconds, Mode mode) {
    if (seconds != period_ || mode != mode_) {
      started_ = false;
      early_ = 0;
      grid_ = mode == Mode::grid;
    }
    period_ = seconds;
    mode_ = mode;
  }
  double period() const { return period_; }
  // Whether frames are kept on the grid (always in grid mode; in vsync mode once it did not wait).
  bool on_grid() const { return grid_; }

  // Called once per frame, after drawing, at `now` (seconds, any fixed origin): when the next
  // frame is due to start (`now` or later).
  double next_due(double now) {
    if (period_ <= 0) return now;
    if (!started_) {
      started_ = true;
      due_ = now;  // the first frame's start is unknown: take it as now
      return now;
    }
    if (grid_) {
      due_ += period_;
      if (due_ < now - period_) due_ = now;
      return due_ > now ? due_ : now;
    }
    due_ += 0.9 * period_;
    if (due_ <= now) {
      due_ = now;
      early_ = 0;
      return now;
    }
    if (++early_ >= kEarlyFramesBeforeGrid) grid_ = true;
    return due_;
  }

 private:
  double period_ = 0;
  Mode mode_ = Mode::grid;
  double due_ = 0;
  int early_ = 0;
  bool started_ = false;
  bool grid_ = true;
};

}  // namespace bh::frontend
