#pragma once
// A checked scene or prefab: objects flattened in pre-order (a parent before its children), each
// object's components contiguous, every value already converted and every reference already
// resolved to an index into this template. Instantiating it does no parsing and no lookup by name.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace bh {
class World;
}

namespace bh::engine {

struct FieldValue;

struct Binding {
  int32_t target = -1;                // component index
  const TypeInfo* type = nullptr;     // the type the target was named as; its `self` casts it
  std::shared_ptr<const OpInfo> op;
  OpArg arg;                          // the argument, but for an object argument:
  int32_t arg_object = -1;            // object index, -1 for none
};

// Which members hold the value follows the kind of the field's ValueType.
struct Value {
  bool b = false;                     // boolean
  int64_t i = 0;                      // int32, enumeration
  double d = 0;                       // float32, float64
  std::array<float, 4> v{};           // vec2, vec3, color (r, g, b, a), quat (w, x, y, z)
  std::string s;                      // string
  int32_t index = -1;                 // object_ref: object index; component_ref: component index
  std::shared_ptr<const Asset> asset;
  std::vector<Value> items;           // array
  std::vector<FieldValue> fields;     // record
  std::vector<Binding> bindings;      // actions
};

struct FieldValue {
  const FieldInfo* field = nullptr;
  Value value;
};

struct ObjectTemplate {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Vec3 position{};
  Quat rotation{};
  Vec3 scale{1, 1, 1};
  int32_t parent = -1;
  int32_t first_component = 0;
  int32_t component_count = 0;
};

struct ComponentTemplate {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<FieldValue> fields;
};

struct SceneTemplate {
  std::string name;  // scene name, or the prefab's path relative to the content folder
  std::string file;  // as shown in messages
  std::vector<ObjectTemplate> objects;
  std::vector<ComponentTemplate> components;
};

// The objects and components an instantiation made, by template index.
struct Instance {
  std::vector<GameObject*> objects;
  std::vector<Component*> components;
};

// instantiate() that also returns what it made (call it from a scene builder).
Instance instantiate_with_handles(const SceneTemplate& scene, World& world);

}  // namespace bh::engine
