/*
 * Keeps a CPU copy of a single-channel texture and the bookkeeping to fill it. Fixed shapes are
 * baked once into the top rows, and glyphs are rasterised on demand into shelves below them. Every
 * change widens a range of dirty rows, which upload() sends to GL, so a frame calls begin_frame(),
 * then glyph() as often as needed, then upload() before its quads are drawn. When a glyph finds no
 * room the atlas is only marked full, and the next begin_frame() empties the glyph area.
 */
#include "frontend/ui_atlas.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"

namespace bh::frontend {

namespace {
constexpr int kShapeSize = 128;
constexpr int kShapeRow = kShapeSize + 8;  // glyphs go below the shapes
constexpr int kPadding = 1;                // between glyphs, so filtering never reads a neighbour

// Coverage of a shape at 4 x 4 samples per texel; `inside` takes coordinates in -1..1.
template <class Inside>
void bake(std::vector<uint8_t>& pixels, int ox, int oy, Inside inside) {
  // Row 0 of the tile is v near +1, so shapes are described with y up while rows run downwards.
  // Sixteen hits give 255 and eight give 127, which makes the edges smooth.
  for (int y = 0; y < kShapeSize; ++y)
    for (int x = 0; x < kShapeSize; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const float u = ((static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4) / kShapeSize) * 2 - 1;
          const float v = 1 - ((static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4) / kShapeSize) * 2;
          hits += inside(u, v) ? 1 : 0;
        }
      pixels[static_cast<size_t>(oy + y) * UiAtlas::kSize + static_cast<size_t>(ox + x)] =
          static_cast<uint8_t>(hits * 255 / 16);
    }
}

// Even-odd rule over a closed polygon.
bool in_polygon(const float (*p)[2], int n, float x, float y) {
  // Counts the edges a ray towards +x crosses: an odd count means inside. The strict comparison of
  // both end heights skips horizontal edges, so the division never meets a zero.
  bool in = false;
  for (int i = 0, j = n - 1; i < n; j = i++)
    if ((p[i][1] > y) != (p[j][1] > y) && x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
      in = !in;
  return in;
}
}  // namespace

// stbtt_fontinfo points into the file's bytes instead of copying them, so both live in one heap
// object and the bytes must stay unchanged as long as info is used.
struct UiAtlas::Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

UiAtlas::UiAtlas(const GlApi& gl, const std::filesystem::path& font_file) : gl_(gl) {
  pixels_.assign(static_cast<size_t>(kSize) * kSize, 0);
  bake_shapes();
  next_shelf_y_ = kShapeRow;

  std::ifstream in(font_file, std::ios::binary);
  auto font = std::make_unique<Font>();
  font->data.assign(std::istreambuf_iterator<char>(in), {});
  if (font->data.empty() ||
      !stbtt_InitFont(&font->info, font->data.data(), stbtt_GetFontOffsetForIndex(font->data.data(), 0))) {
    engine::write_log(engine::LogLevel::error, "UI font " + font_file.string() + " cannot be read; text is not drawn");
  } else {
    font_ = std::move(font);
  }

  gl_.glGenTextures(1, &texture_);
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  // Rows are tightly packed bytes; the default of 4 is put back afterwards for other uploads.
  gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, pixels_.data());
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Coverage as alpha over white: the same shader then draws atlas and pictures.
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

UiAtlas::~UiAtlas() {
  if (texture_) gl_.glDeleteTextures(1, &texture_);
}

TexRegion UiAtlas::region(int x, int y, int w, int h) const {
  const float s = 1.0f / kSize;
  return {static_cast<float>(x) * s, static_cast<float>(y) * s, static_cast<float>(x + w) * s,
          static_cast<float>(y + h) * s};
}

void UiAtlas::bake_shapes() {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels_[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] = 255;
  white_ = region(2, 2, 4, 4);  // the middle only: linear filtering never reaches the edge
  // Tiles stand 8 texels apart, at x = 16, 152 and 288, so filtering at one's edge does not reach
  // the next.
  const int disc_x = 16, ring_x = disc_x + kShapeSize + 8, arrow_x = ring_x + kShapeSize + 8;
  // The radius is about 0.98, not 1, which leaves an empty rim of about one texel inside the tile.
  bake(pixels_, disc_x, 0, [](float u, float v) { return u * u + v * v <= 0.96f; });
  bake(pixels_, ring_x, 0, [](float u, float v) {
    const float r2 = u * u + v * v;
    return r2 <= 0.96f && r2 >= 0.72f;
  });
  static const float chevron[][2] = {{0.95f, 0}, {-0.75f, 0.8f}, {-0.35f, 0}, {-0.75f, -0.8f}};
  bake(pixels_, arrow_x, 0, [](float u, float v) { return in_polygon(chevron, 4, u, v); });
  disc_ = region(disc_x, 0, kShapeSize, kShapeSize);
  ring_ = region(ring_x, 0, kShapeSize, kShapeSize);
  arrow_ = region(arrow_x, 0, kShapeSize, kShapeSize);
  dirty_min_ = 0;
  dirty_max_ = kShapeRow;
}

UiAtlas::Metrics UiAtlas::metrics(int pixels) const {
  if (!font_) return {};
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font_->info, &ascent, &descent, &gap);
  // Scales by the em square, not by ascent plus descent, as glyph() and kerning() do; the three
  // must agree or lines and advances would not fit the bitmaps.
  const float s = stbtt_ScaleForMappingEmToPixels(&font_->info, static_cast<float>(pixels));
  return {static_cast<float>(ascent) * s, static_cast<float>(descent) * s, static_cast<float>(gap) * s};
}

float UiAtlas::kerning(uint32_t left, uint32_t right, int pixels) const {
  if (!font_) return 0;
  const float s = stbtt_ScaleForMappingEmToPixels(&font_->info, static_cast<float>(pixels));
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&font_->info, static_cast<int>(left), static_cast<int>(right))) * s;
}

// Finds room for a w x h bitmap: the first shelf tall enough but not wastefully so, else a new
// shelf below the last. A glyph 20 high accepts shelves from 20 to 32 high. False means no room,
// and nothing has changed.
bool UiAtlas::place(int w, int h, int& x, int& y) {
  for (Shelf& s : shelves_)
    if (h <= s.height && s.height <= h + h / 2 + 2 && s.x + w <= kSize) {
      x = s.x;
      y = s.y;
      s.x += w + kPadding;
      return true;
    }
  if (next_shelf_y_ + h > kSize || w > kSize) return false;
  shelves_.push_back({next_shelf_y_, h, w + kPadding});
  x = 0;
  y = next_shelf_y_;
  next_shelf_y_ += h + kPadding;
  return true;
}

const Glyph& UiAtlas::glyph(uint32_t codepoint, int pixels) {
  static const Glyph kNone;
  if (!font_) return kNone;
  // The size fills the upper 32 bits and the code point the lower, so one letter at two sizes is
  // two entries.
  const uint64_t key = static_cast<uint64_t>(codepoint) | static_cast<uint64_t>(pixels) << 32;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  const float s = stbtt_ScaleForMappingEmToPixels(&font_->info, static_cast<float>(pixels));
  Glyph g;
  int advance = 0, bearing = 0;
  const int cp = static_cast<int>(codepoint);
  stbtt_GetCodepointHMetrics(&font_->info, cp, &advance, &bearing);
  g.advance = static_cast<float>(advance) * s;
  // The box is relative to the pen with y down, so y0 is usually negative, above the baseline.
  stbtt_GetCodepointBitmapBox(&font_->info, cp, s, s, &g.x0, &g.y0, &g.x1, &g.y1);
  const int w = g.x1 - g.x0, h = g.y1 - g.y0;
  if (w > 0 && h > 0) {
    int x = 0, y = 0;
    if (!place(w, h, x, y)) {
      full_ = true;  // drawn without it this frame; the atlas starts afresh next frame
      // Not cached, so the glyph is tried again after the atlas is emptied; until then it has no
      // advance either.
      return kNone;
    }
    stbtt_MakeCodepointBitmap(&font_->info, &pixels_[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)], w, h,
                              kSize, s, s, cp);
    g.uv = region(x, y, w, h);
    g.has_bitmap = true;
    dirty_min_ = std::min(dirty_min_, y);
    dirty_max_ = std::max(dirty_max_, y + h);
  }
  // References into an unordered_map survive later insertions, so a returned glyph stays valid
  // until clear_glyphs().
  return glyphs_.emplace(key, g).first->second;
}

void UiAtlas::clear_glyphs() {
  glyphs_.clear();
  shelves_.clear();
  std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(kShapeRow) * kSize, pixels_.end(), uint8_t{0});
  next_shelf_y_ = kShapeRow;
  // The minimum keeps shape rows that still wait for an upload; the rest of the texture is sent
  // again because old glyphs were wiped.
  dirty_min_ = std::min(dirty_min_, kShapeRow);
  dirty_max_ = kSize;
  full_ = false;
}

void UiAtlas::begin_frame() {
  // Emptying waits for the frame's start because quads already recorded hold regions of the old
  // layout.
  if (full_) clear_glyphs();
}

void UiAtlas::upload() {
  if (dirty_min_ >= dirty_max_) return;
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Whole rows are sent, so the source needs no row length: rows 136 to 160 go as one block 1024
  // wide.
  gl_.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirty_min_, kSize, dirty_max_ - dirty_min_, GL_RED, GL_UNSIGNED_BYTE,
                      &pixels_[static_cast<size_t>(dirty_min_) * kSize]);
  gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // An empty range, chosen so that the next min and max simply take over the new rows.
  dirty_min_ = kSize;
  dirty_max_ = 0;
}

}  // namespace bh::frontend
