// Builds a checked template into the world. Everything was converted and resolved when the
// content was loaded; here values are only copied and indices turned into handles.
#include <cassert>

#include "engine/content/content.h"
#include "engine/content/template.h"
#include "engine/core/world.h"

namespace bh::engine {

namespace {

using Built = Instance;

// Turns one binding into a call that can run long after the build: the lambda holds a Ref to the
// target, the op, the type's self conversion and its own copy of the argument, so nothing in it
// points back into `b` or `built`. A negative arg_object leaves arg.object as the binding had it.
Actions::Call bound_call(const Binding& b, const Built& built) {
  OpArg arg = b.arg;
  if (b.arg_object >= 0) arg.object = built.objects[static_cast<size_t>(b.arg_object)];
  return [target = Ref<Component>(built.components[static_cast<size_t>(b.target)]), op = b.op, self = b.type->self,
          arg = std::move(arg)] {
    // The target may have gone, or be on its way out, by the time the action fires; the call is
    // then dropped silently.
    Component* c = target.get();
    if (c && !c->destroying()) op->call(self(*c), arg);
  };
}

void write(const Value& v, const ValueType& t, void* p, const Built& built);

// A field with `assign` supplies the place to write to and has the callback fill it; other fields
// are written straight at their address in the owner. Nested records come back here through
// write().
void write_fields(const std::vector<FieldValue>& fields, void* owner, const Built& built) {
  for (auto& f : fields) {
    if (f.field->assign)
      f.field->assign(owner, [&](void* tmp) { write(f.value, *f.field->type, tmp, built); });
    else
      write(f.value, *f.field->type, f.field->address(owner), built);
  }
}

// Trusts that the loader has matched the value to its type: the casts of `p` and the narrowing to
// int and float are not checked here.
void write(const Value& v, const ValueType& t, void* p, const Built& built) {
  switch (t.kind) {
    case ValueKind::boolean: *static_cast<bool*>(p) = v.b; break;
    case ValueKind::int32: *static_cast<int*>(p) = static_cast<int>(v.i); break;
    case ValueKind::float32: *static_cast<float*>(p) = static_cast<float>(v.d); break;
    case ValueKind::float64: *static_cast<double*>(p) = v.d; break;
    case ValueKind::string: *static_cast<std::string*>(p) = v.s; break;
    case ValueKind::enumeration: t.set_enum(p, v.i); break;
    case ValueKind::vec2: *static_cast<Vec2*>(p) = {v.v[0], v.v[1]}; break;
    case ValueKind::vec3: *static_cast<Vec3*>(p) = {v.v[0], v.v[1], v.v[2]}; break;
    case ValueKind::quat: *static_cast<Quat*>(p) = {v.v[0], v.v[1], v.v[2], v.v[3]}; break;
    case ValueKind::color: *static_cast<Color*>(p) = {v.v[0], v.v[1], v.v[2], v.v[3]}; break;
    case ValueKind::record:
      write_fields(v.fields, t.emplace_record ? t.emplace_record(p) : p, built);
      break;
    case ValueKind::array:
      // The array gets its final size first, since write_element addresses elements by index.
      t.resize(p, v.items.size());
      for (size_t i = 0; i < v.items.size(); ++i)
        t.write_element(p, i, [&](void* e) { write(v.items[i], *t.element, e, built); });
      break;
    case ValueKind::object_ref:
      *static_cast<Ref<GameObject>*>(p) = v.index >= 0 ? built.objects[static_cast<size_t>(v.index)] : nullptr;
      break;
    case ValueKind::component_ref:
      t.set_component(p, v.index >= 0 ? built.components[static_cast<size_t>(v.index)] : nullptr);
      break;
    case ValueKind::asset: t.set_asset(p, v.asset); break;
    case ValueKind::actions: {
      // The list is built aside and then replaces the field's old one, so bindings do not pile up
      // on what the constructor left there.
      Actions a;
      for (auto& b : v.bindings) a.add(bound_call(b, built));
      *static_cast<Actions*>(p) = std::move(a);
      break;
    }
  }
}

}  // namespace

void instantiate(const SceneTemplate& scene, World& world) { instantiate_with_handles(scene, world); }

Instance instantiate_with_handles(const SceneTemplate& scene, World& world) {
  assert(world.building() && "instantiate from a scene builder, so that hooks run after every field is set");
  Built built;
  built.objects.resize(scene.objects.size());
  built.components.resize(scene.components.size());
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    const ObjectTemplate& t = scene.objects[i];
    // A parent's handle is looked up in the part of built.objects already filled, so a template
    // must list each parent before its children.
    GameObject& o = world.create_object(t.name, t.parent >= 0 ? built.objects[static_cast<size_t>(t.parent)] : nullptr);
    built.objects[i] = &o;
    o.set_tag(t.tag);
    o.set_layer(t.layer);
    o.transform().set_local_position(t.position);
    o.transform().set_local_rotation(t.rotation);
    o.transform().set_local_scale(t.scale);
    if (!t.active) o.set_active(false);
    for (int32_t c = t.first_component; c < t.first_component + t.component_count; ++c) {
      const ComponentTemplate& ct = scene.components[static_cast<size_t>(c)];
      std::unique_ptr<Component> comp = ct.type->create();
      if (!ct.enabled) comp->set_enabled(false);
      built.components[static_cast<size_t>(c)] = &o.attach(std::move(comp), ct.type->hooks);
    }
  }
  // Fields wait until every object and component exists. A reference may point forward, and its
  // handle would still be null if fields were written in the loop above.
  for (size_t c = 0; c < scene.components.size(); ++c) {
    const ComponentTemplate& ct = scene.components[c];
    write_fields(ct.fields, ct.type->self(*built.components[c]), built);
  }
  return built;
}

}  // namespace bh::engine
