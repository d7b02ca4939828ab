#pragma once
// Comparing drawn frames with reference pictures, for the frontend tests.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "frontend/image.h"
#include "frontend/shader.h"
#include "platform/UI.h"

namespace bh::frontend {

// The test list names a GL path by its name, not its bytes.
inline void PrintTo(GlDialect d, std::ostream* out) { *out << (d == GlDialect::es30 ? "es30" : "gl33"); }

struct Difference {
  double fraction = 1;  // of pixels off by more than the tolerance in some channel
  int largest = 255;
};

// `masked`: rectangles (pixels, origin top-left) left out of the comparison, for what changes
// from run to run.
inline Difference compare(const Image& a, const Image& b, int tolerance, const std::vector<Rect>& masked = {}) {
  if (a.width != b.width || a.height != b.height) return {};
  Difference d{0, 0};
  size_t off = 0, counted = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const Vec2 p{static_cast<float>(x), static_cast<float>(y)};
      if (std::any_of(masked.begin(), masked.end(), [&](const Rect& r) { return r.contains(p); })) continue;
      ++counted;
      const uint8_t *pa = a.pixel(x, y), *pb = b.pixel(x, y);
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(pa[c]) - int(pb[c])));
      d.largest = std::max(d.largest, worst);
      if (worst > tolerance) ++off;
    }
  d.fraction = counted ? static_cast<double>(off) / static_cast<double>(counted) : 0;
  return d;
}

// Rasterisation may differ between GL paths and Mesa versions along edges; lighting and colour
// faults change whole surfaces.
constexpr int kTolerance = 12;
constexpr double kAllowedFraction = 0.005;

}  // namespace bh::frontend
