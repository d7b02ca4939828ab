// Render state kept engine-side: built-in shapes, the mesh file, and the draw lists that follow
// the lifecycle. No GPU involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/mesh_file.h"
#include "engine/render/mesh_library.h"
#include "engine/render/primitives.h"
#include "engine/render/render_scene.h"

namespace bh::test {
namespace {

using engine::MeshData;

// The size is the full extent along each axis, not half of it. The plane has no height, hence its
// 0 in y.
struct ShapeCase {
  PrimitiveShape shape;
  const char* name;
  Vec3 size;
};

// Every built-in shape is convex and centred, so each triangle must face away from the centre,
// and its size must be the documented one (colliders are sized from it).
TEST(Primitives, SizedAsDocumentedAndEveryTriangleFacesOut) {
  const ShapeCase cases[] = {
      {PrimitiveShape::box, "box", {1, 1, 1}},         {PrimitiveShape::plane, "plane", {10, 0, 10}},
      {PrimitiveShape::cylinder, "cylinder", {1, 2, 1}}, {PrimitiveShape::sphere, "sphere", {1, 1, 1}},
      {PrimitiveShape::capsule, "capsule", {1, 2, 1}},
  };
  for (const auto& c : cases)
    for (auto detail : {engine::Detail::full, engine::Detail::coarse}) {
    SCOPED_TRACE(std::string(c.name) + (detail == engine::Detail::coarse ? " (coarse)" : ""));
    const MeshData m = engine::make_primitive(c.shape, detail);
    const Vec3 size = m.bounds_size();
    EXPECT_NEAR(size.x, c.size.x, 1e-4f);
    EXPECT_NEAR(size.y, c.size.y, 1e-4f);
    EXPECT_NEAR(size.z, c.size.z, 1e-4f);
    // The two corners cancel out when the shape is centred: a box from -0.5 to 0.5 sums to zero on
    // each axis.
    EXPECT_NEAR(Vec3::distance(m.bounds_min + m.bounds_max, {}), 0, 1e-4f) << "centred on the origin";
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.uvs.size(), m.positions.size());
    ASSERT_GT(m.triangle_count(), 0u);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    int inward = 0, bad_normals = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      // Checked before the index is used below, so a bad index fails the test instead of reading
      // outside the positions.
      for (int k = 0; k < 3; ++k) ASSERT_LT(m.indices[t + k], m.vertex_count());
      const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c3 = m.positions[m.indices[t + 2]];
      // This order of edges fixes the winding. For (0,0,0), (0,1,0), (1,0,0) the edges are (0,1,0)
      // and (1,0,0), and their cross product is (0,0,-1), so the triangle faces -Z.
      const Vec3 face = Vec3::cross(b - a, c3 - a);
      const Vec3 centroid = (a + b + c3) / 3;
      // The plane is flat at the centre: its front is +Y.
      const Vec3 outward = c.shape == PrimitiveShape::plane ? kUp : centroid;
      // Zero counts as a failure too, which also catches a triangle with no area, since its cross
      // product is zero.
      if (Vec3::dot(face, outward) <= 0) ++inward;
      // A vertex normal has to lean outward and have length 1. It is tested against the outward
      // direction and not against the face normal, so smooth shading on round shapes passes.
      for (int k = 0; k < 3; ++k)
        if (Vec3::dot(m.normals[m.indices[t + k]], outward) <= 0 ||
            std::abs(m.normals[m.indices[t + k]].length() - 1) > 1e-4f)
          ++bad_normals;
    }
    // Counted over the whole mesh and checked once, so a wrongly wound shape gives one message
    // rather than one for each triangle.
    EXPECT_EQ(inward, 0) << "triangles wound the wrong way (they would be culled)";
    EXPECT_EQ(bad_normals, 0);
  }
}

TEST(Primitives, OneSharedHandlePerShapeAndACoarseOneForRoundShapes) {
  auto& library = engine::MeshLibrary::instance();
  const Mesh a = meshes::primitive(PrimitiveShape::sphere);
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(meshes::primitive(PrimitiveShape::sphere), a);
  EXPECT_NE(meshes::primitive(PrimitiveShape::box), a);
  ASSERT_NE(library.find(a), nullptr);
  // A default Mesh refers to nothing, and looking it up gives null rather than some fallback
  // shape.
  EXPECT_EQ(library.find(Mesh{}), nullptr);

  const Mesh coarse = library.coarse(a);
  ASSERT_NE(coarse, a);
  // Asking again must give the same handle, not another copy of the coarse mesh.
  EXPECT_EQ(library.coarse(a), coarse);
  EXPECT_LT(library.find(coarse)->triangle_count(), library.find(a)->triangle_count());
  const Mesh box = meshes::primitive(PrimitiveShape::box);
  // A shape without a coarser form returns its own handle, so callers can use the result without a
  // special case.
  EXPECT_EQ(library.coarse(box), box) << "nothing coarser than a box";
}

// Gives each test a scratch folder that is removed afterwards. The test's name is part of the
// path, which works in a member initialiser because gtest builds the fixture when the current test
// is already known.
class MeshFile : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("bh_mesh_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static std::string bytes_of(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const std::filesystem::path& f, const std::string& bytes) {
    std::ofstream(f, std::ios::binary) << bytes;
  }
};

TEST_F(MeshFile, RoundTripsAndComputesMissingNormals) {
  const MeshData sphere = engine::make_primitive(PrimitiveShape::sphere);
  // The writer returns its error as text, and an empty string means success.
  ASSERT_EQ(engine::write_mesh_file(dir / "s.bhmesh", sphere), "");
  auto back = engine::read_mesh_file(dir / "s.bhmesh");
  ASSERT_TRUE(back.mesh) << back.error;
  EXPECT_EQ(back.mesh->indices, sphere.indices);
  ASSERT_EQ(back.mesh->positions.size(), sphere.positions.size());
  for (size_t i = 0; i < sphere.positions.size(); ++i) {
    // Exact comparison: positions and texture coordinates must survive the file without any
    // rounding.
    EXPECT_EQ(back.mesh->positions[i], sphere.positions[i]);
    EXPECT_EQ(back.mesh->uvs[i].x, sphere.uvs[i].x);
  }
  EXPECT_EQ(back.mesh->bounds_max, sphere.bounds_max);

  // Positions and indices only: the reader makes smooth normals that point out of the sphere.
  MeshData bare = sphere;
  // With normals and uvs both empty the writer must still accept the mesh, and the reader must
  // fill both to the length of the positions.
  bare.normals.clear();
  bare.uvs.clear();
  ASSERT_EQ(engine::write_mesh_file(dir / "bare.bhmesh", bare), "");
  auto computed = engine::read_mesh_file(dir / "bare.bhmesh");
  ASSERT_TRUE(computed.mesh) << computed.error;
  for (size_t i = 0; i < sphere.positions.size(); ++i) {
    if (sphere.positions[i].x == 0 && sphere.positions[i].z == 0) continue;  // the poles' normals are ill-defined
    // Both normals have length 1, so the dot product is the cosine of the angle between them; 0.95
    // allows about 18 degrees between the computed normal and the exact one.
    EXPECT_GT(Vec3::dot(computed.mesh->normals[i], sphere.normals[i]), 0.95f) << "vertex " << i;
  }
  EXPECT_EQ(computed.mesh->uvs.size(), sphere.positions.size());
}

TEST_F(MeshFile, DamagedFilesAreRefusedWithTheReason) {
  MeshData tri;
  tri.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  tri.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  tri.uvs = {{0, 0}, {0, 1}, {1, 0}};
  tri.indices = {0, 1, 2};
  ASSERT_EQ(engine::write_mesh_file(dir / "good.bhmesh", tri), "");
  const std::string good = bytes_of(dir / "good.bhmesh");
  // Returns a copy of the good file with four bytes replaced at one offset, so a refusal can be
  // traced to that one field.
  auto with_u32 = [&](size_t offset, uint32_t v) {
    std::string b = good;
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  // The file ends with the 32-bit indices, so its last four bytes are the last index. Writing 3
  // there points one past the three vertices, 0 to 2.
  const size_t last_index = good.size() - 4;
  // The patched cases rely on the header layout: flags at byte 8, vertex count at 12, index count
  // at 16. An index count of 4 is refused because it does not divide into triangles.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"not a mesh", "hello world, not a mesh at all", "not a mesh file"},
      {"truncated", good.substr(0, good.size() - 2), "truncated"},
      {"trailing", good + "xx", "trailing bytes"},
      {"index out of range", with_u32(last_index, 3), "refers to vertex 3 of 3"},
      {"no vertices", with_u32(12, 0), "vertex count 0"},
      {"index count", with_u32(16, 4), "index count 4"},
      {"flags", with_u32(8, 8), "unknown flags"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(dir / "bad.bhmesh", c.bytes);
    auto r = engine::read_mesh_file(dir / "bad.bhmesh");
    EXPECT_FALSE(r.mesh);
    // Looks for the reason anywhere in the message, so the error may carry more detail around it.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
  EXPECT_EQ(engine::read_mesh_file(dir / "absent.bhmesh").error, "cannot open the file");
}

TEST_F(MeshFile, LoadResolvesContentPathsAndLogsABadFileOnce) {
  // The content root is shared by the whole program, so it is saved here and restored at the end
  // for the tests that follow.
  const auto saved_root = engine::content_root();
  engine::set_content_root(dir);
  ASSERT_EQ(engine::write_mesh_file(dir / "box.bhmesh", engine::make_primitive(PrimitiveShape::box)), "");
  put(dir / "broken.bhmesh", "BHMESH1");
  engine::LogCapture log;
  const Mesh box = meshes::load("box.bhmesh");
  EXPECT_TRUE(box.valid());
  EXPECT_EQ(meshes::load("box.bhmesh"), box) << "loaded once per path";
  EXPECT_FALSE(meshes::load("broken.bhmesh").valid());
  // The second load fails as the first did but must add no log line: the failure is remembered for
  // the path.
  EXPECT_FALSE(meshes::load("broken.bhmesh").valid());
  // The message names the resolved path under the content root, not the short name passed to load.
  EXPECT_EQ(log.count_prefix("mesh " + (dir / "broken.bhmesh").string() + ": not a mesh file"), 1);
  engine::set_content_root(saved_root);
}

TEST(RenderScene, DrawListsFollowActivationAndDestruction) {
  World world;
  auto& scene = world.service<engine::RenderScene>();
  auto& a = world.create_object("A");
  auto& ra = a.add_component<MeshRenderer>(meshes::primitive(PrimitiveShape::box), Material{});
  auto& b = world.create_object("B");
  auto& child = world.create_object("C", &b);
  // Added without a mesh or material, yet expected in the draw list: membership follows the
  // component's state, not what it has to draw.
  auto& rc = child.add_component<MeshRenderer>();
  auto& lamp = world.create_object("Lamp").add_component<Light>();
  auto& sun = world.create_object("Sun").add_component<Light>();
  sun.type = LightType::directional;
  // Fetches the list anew on each call and sorts it by address, so these comparisons test which
  // renderers are listed and leave their order open.
  auto drawn = [&] {
    std::vector<const MeshRenderer*> v(scene.renderers().begin(), scene.renderers().end());
    std::sort(v.begin(), v.end());
    return v;
  };
  auto sorted = [](std::vector<const MeshRenderer*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(drawn(), sorted({&ra, &rc}));
  b.set_active(false);  // the parent hides its child
  EXPECT_EQ(drawn(), sorted({&ra}));
  // Now one renderer is off by its own switch and the other through its parent, and neither may
  // remain listed.
  ra.set_enabled(false);
  EXPECT_TRUE(drawn().empty());
  b.set_active(true);
  ra.set_enabled(true);
  EXPECT_EQ(drawn(), sorted({&ra, &rc}));
  world.destroy(a);
  // The destruction is looked at after a full step. From here on a and ra refer to deleted objects
  // and must not be used.
  world.step();
  EXPECT_EQ(drawn(), sorted({&rc}));

  // Unlike the renderers, lights are compared unsorted, because their order is part of what is
  // checked.
  EXPECT_EQ(scene.lights(), (std::vector<Light*>{&lamp, &sun}));
  // Switching off and on again moves the lamp from first to last place.
  lamp.set_enabled(false);
  lamp.set_enabled(true);
  EXPECT_EQ(scene.lights(), (std::vector<Light*>{&sun, &lamp})) << "in the order they were enabled";
}

TEST(RenderScene, AmbientBelongsToTheRuntime) {
  {
    World world;
    render::set_ambient({1, 0, 0, 1});
    render::set_background({0, 0, 1, 1});
    EXPECT_EQ(render::ambient(), (Color{1, 0, 0, 1}));
  }
  World fresh;
  EXPECT_EQ(render::ambient(), (Color{0.2f, 0.2f, 0.2f, 1}));
  // Checks only that the blue is gone; the default background itself is not pinned down here.
  EXPECT_NE(render::background(), (Color{0, 0, 1, 1}));
}

}  // namespace
}  // namespace bh::test
