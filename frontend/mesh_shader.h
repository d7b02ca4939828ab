#pragma once
// The mesh shader: one body for GLSL 3.30 and GLSL ES 3.00 (shader_header() goes in front).
// The renderer builds variants of it by defining, before the body:
//   LIT                 1: diffuse light from the lights below plus ambient; 0: the colour as is
//   PICTURE             1: the colour is multiplied by the material's picture
//   DIRECTIONAL_LIGHTS  how many directional lights (0..8)
//   POINT_LIGHTS        how many point lights (0..8)
// Counts fixed at compile time let the software rasteriser unroll the light loops; a scene keeps
// its lights, so it needs few variants. Colours are in linear light; gamma is 2 (square to
// decode, square root to encode), close to sRGB and far cheaper than pow() per pixel.

namespace bh::frontend {

inline constexpr int kMaxShaderLights = 8;

inline constexpr const char* kMeshVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in mat4 a_model;          // locations 3 to 6, one per instance
layout(location = 7) in mat3 a_normal_matrix;  // locations 7 to 9, one per instance
uniform mat4 u_view_projection;
#if LIT
out vec3 v_world;
out vec3 v_normal;
#endif
#if PICTURE
out vec2 v_uv;
#endif
void main() {
  vec4 world = a_model * vec4(a_position, 1.0);
#if LIT
  v_world = world.xyz;
  v_normal = a_normal_matrix * a_normal;
#endif
#if PICTURE
  v_uv = a_uv;
#endif
  gl_Position = u_view_projection * world;
}
)";

inline constexpr const char* kMeshFragmentShader = R"(
uniform vec4 u_color;
#if PICTURE
in vec2 v_uv;
uniform sampler2D u_picture;
#endif
#if LIT
in vec3 v_world;
in vec3 v_normal;
uniform vec3 u_ambient;
#if DIRECTIONAL_LIGHTS > 0
uniform vec3 u_sun_direction[DIRECTIONAL_LIGHTS];  // towards the light
uniform vec3 u_sun_color[DIRECTIONAL_LIGHTS];      // colour times intensity
#endif
#if POINT_LIGHTS > 0
uniform vec4 u_lamp_position[POINT_LIGHTS];  // w: 1 / range^2
uniform vec3 u_lamp_color[POINT_LIGHTS];
#endif
#endif
layout(location = 0) out vec4 o_color;
void main() {
  vec4 base = u_color;
#if PICTURE
  vec4 texel = texture(u_picture, v_uv);
  base *= vec4(texel.rgb * texel.rgb, texel.a);
#endif
#if LIT
  vec3 n = normalize(v_normal);
  vec3 light = u_ambient;
#if DIRECTIONAL_LIGHTS > 0
  for (int i = 0; i < DIRECTIONAL_LIGHTS; ++i) light += u_sun_color[i] * max(dot(n, u_sun_direction[i]), 0.0);
#endif
#if POINT_LIGHTS > 0
  for (int i = 0; i < POINT_LIGHTS; ++i) {
    vec3 d = u_lamp_position[i].xyz - v_world;
    float d2 = max(dot(d, d), 1e-8);
    float x2 = d2 * u_lamp_position[i].w;
    x2 = min(x2, 1.0);
    float fade = (1.0 - x2) * (1.0 - x2);  // smooth, and nothing at the range
    light += u_lamp_color[i] * (fade * max(dot(n, d), 0.0) * inversesqrt(d2));
  }
#endif
  base.rgb *= light;
#endif
  o_color = vec4(sqrt(clamp(base.rgb, 0.0, 1.0)), base.a);
}
)";

}  // namespace bh::frontend
