#pragma once
// The mesh shader, one body for GLSL 3.30 and GLSL ES 3.00 (shader_header() goes in front).
// Colours arrive in linear light; pictures are sRGB and decoded here; output is gamma-encoded.

namespace bh::frontend {

inline constexpr int kMaxShaderLights = 8;

inline constexpr const char* kMeshVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in mat4 a_model;          // locations 3 to 6, one per instance
layout(location = 7) in mat3 a_normal_matrix;  // locations 7 to 9, one per instance
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
  vec4 world = a_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = a_normal_matrix * a_normal;
  v_uv = a_uv;
  gl_Position = u_view_projection * world;
}
)";

inline constexpr const char* kMeshFragmentShader = R"(
const int kMaxLights = 8;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform int u_unlit;
uniform sampler2D u_picture;
uniform vec3 u_ambient;
uniform vec3 u_camera_position;
uniform int u_light_count;
uniform vec4 u_light_vector[kMaxLights];  // xyz: towards the light (w 0) or its position (w 1)
uniform vec4 u_light_color[kMaxLights];   // rgb: colour times intensity; a: range
layout(location = 0) out vec4 o_color;
void main() {
  vec4 texel = texture(u_picture, v_uv);
  vec3 albedo = u_color.rgb * pow(texel.rgb, vec3(2.2));
  vec3 shade = albedo;
  if (u_unlit == 0) {
    vec3 n = normalize(v_normal);
    vec3 to_eye = normalize(u_camera_position - v_world);
    vec3 diffuse = u_ambient;
    vec3 specular = vec3(0.0);
    for (int i = 0; i < kMaxLights; ++i) {
      if (i >= u_light_count) break;
      vec3 l = u_light_vector[i].xyz;
      float fade = 1.0;
      if (u_light_vector[i].w > 0.5) {
        vec3 d = l - v_world;
        float dist = length(d);
        l = d / max(dist, 0.0001);
        float x = min(dist / u_light_color[i].a, 1.0);
        fade = (1.0 - x * x) * (1.0 - x * x);  // smooth, and nothing at the range
      }
      float ndl = max(dot(n, l), 0.0);
      vec3 light = u_light_color[i].rgb * fade;
      diffuse += light * ndl;
      if (ndl > 0.0) specular += light * (0.2 * pow(max(dot(n, normalize(l + to_eye)), 0.0), 32.0));
    }
    shade = albedo * diffuse + specular;
  }
  o_color = vec4(pow(clamp(shade, 0.0, 1.0), vec3(1.0 / 2.2)), u_color.a * texel.a);
}
)";

}  // namespace bh::frontend
