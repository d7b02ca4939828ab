// Content fields of the render components.
#include "engine/register_types.h"
#include "platform/Render.h"

namespace bh::engine {

namespace {

// These fields go through setters because a value has to be turned into a mesh handle or lands
// inside the material.
void describe_mesh_renderer(Fields<MeshRenderer>& f) {
  // "shape" and "meshFile" both set mesh, so the one applied later wins.
  f.property<PrimitiveShape>("shape", [](MeshRenderer& m, PrimitiveShape&& s) { m.mesh = meshes::primitive(s); });
  // An empty path leaves the mesh as it was. A file that fails to load still replaces it, with the
  // empty handle from MeshLibrary::load.
  f.property<std::string>("meshFile", [](MeshRenderer& m, std::string&& path) {
     if (!path.empty()) m.mesh = meshes::load(path);
   }).asset_path<MeshAsset>();
  f.property<Color>("color", [](MeshRenderer& m, Color&& c) { m.material.color = c; });
  f.property<std::string>("picture", [](MeshRenderer& m, std::string&& p) { m.material.picture = std::move(p); })
      .asset_path<Picture>();
  f.property<bool>("unlit", [](MeshRenderer& m, bool&& u) { m.material.unlit = u; });
}

// These bind straight to members of Light, with range limited to values above 0.
void describe_light(Fields<Light>& f) {
  f.optional("lightType", &Light::type);  // "type" names the component in content
  f.optional("color", &Light::color);
  f.optional("intensity", &Light::intensity);
  f.optional("range", &Light::range).above(0);
}

}  // namespace

// The quoted names are the words content uses, so renaming one breaks the files that hold it.
void register_render_types(TypeRegistry& types) {
  types.enumeration<PrimitiveShape>("PrimitiveShape", {{"box", PrimitiveShape::box},
                                                       {"plane", PrimitiveShape::plane},
                                                       {"cylinder", PrimitiveShape::cylinder},
                                                       {"sphere", PrimitiveShape::sphere},
                                                       {"capsule", PrimitiveShape::capsule}});
  types.enumeration<LightType>("LightType", {{"directional", LightType::directional}, {"point", LightType::point}});
  types.component<MeshRenderer>("MeshRenderer", describe_mesh_renderer);
  types.component<Light>("Light", describe_light);
}

}  // namespace bh::engine
