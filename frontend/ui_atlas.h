#pragma once
// One single-channel texture for everything the UI draws without a picture: a white block for plain
// rectangles, a disc, a ring and an arrow for the HUD's stick and the target indicator, and the
// glyphs of the UI font, rasterised by stb_truetype at the pixel sizes text is drawn at (exact
// sizes, so text is sharp at every scale). It is sampled with its red channel as alpha and white
// colour, so one shader tints pictures and atlas alike.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "frontend/gl_api.h"

namespace bh::frontend {

// A region of a texture; v0 belongs to the region's top edge on screen.
struct TexRegion {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct Glyph {
  TexRegion uv;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the bitmap's box from the pen on the baseline, y down
  float advance = 0;                  // pixels
  bool has_bitmap = false;            // false for blanks, and for a glyph that found no room
};

class UiAtlas {
 public:
  static constexpr int kSize = 1024;

  // Reads the font file; without it (one error logged) shapes still draw and text does not.
  UiAtlas(const GlApi& gl, const std::filesystem::path& font_file);
  ~UiAtlas();
  UiAtlas(const UiAtlas&) = delete;
  UiAtlas& operator=(const UiAtlas&) = delete;

  GLuint texture() const { return texture_; }
  TexRegion white() const { return white_; }
  TexRegion disc() const { return disc_; }
  TexRegion ring() const { return ring_; }
  TexRegion arrow() const { return arrow_; }  // points along +X

  bool has_font() const { return font_ != nullptr; }
  struct Metrics {
    float ascent = 0, descent = 0, line_gap = 0;  // pixels; descent below the baseline is negative
  };
  Metrics metrics(int pixels) const;
  // The glyph at a size of `pixels` per em, rasterised on first use.
  const Glyph& glyph(uint32_t codepoint, int pixels);
  float kerning(uint32_t left, uint32_t right, int pixels) const;

  // Call before a frame's first glyph(): an atlas that filled up in the last frame starts afresh.
  void begin_frame();
  // Sends what was rasterised since the last upload to the texture.
  void upload();
  size_t cached_glyphs() const { return glyphs_.size(); }

 private:
  struct Font;
  TexRegion region(int x, int y, int w, int h) const;
  void bake_shapes();
  bool place(int w, int h, int& x, int& y);
  void clear_glyphs();

  const GlApi& gl_;
  GLuint texture_ = 0;
  std::vector<uint8_t> pixels_;  // kSize * kSize, row 0 first (v = 0)
  int dirty_min_ = kSize, dirty_max_ = 0;
  std::unique_ptr<Font> font_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  struct Shelf {
    int y, height, x;
  };
  std::vector<Shelf> shelves_;
  int next_shelf_y_ = 0;
  bool full_ = false;
  TexRegion white_, disc_, ring_, arrow_;
};

}  // namespace bh::frontend
