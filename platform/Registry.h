#pragma once
// The type registry: how component types, plain records and enumerations tell the content loader
// which fields content may set on them and which operations content may bind to buttons.
//
//   struct Door : bh::Component {
//     bh::Ref<bh::GameObject> hinge;
//     float speed = 1;
//     void open();
//     static void describe(bh::Fields<Door>& f) {
//       f("hinge", &Door::hinge);            // required: content without it is refused
//       f.optional("speed", &Door::speed);   // keeps the C++ initialiser when content omits it
//       f.op("open", &Door::open);           // bindable: "onClick": [{"target": "Door#Door", "op": "open"}]
//     }
//   };
//   registry.component<Door>("Door");
//
// Rules refuse values that fit the type but not the game, at load, naming the field:
//   f("LevelTimes", &GameManager::LevelTimes).min_size(13);   // an array with fewer entries
//   f.optional("maxLoadingTime", &FakeLoadingScript::maxLoadingTime).above(0);  // a number <= 0
// A rule checks what content gives; an optional field left out keeps its initialiser unchecked.
// Rules that span fields or objects are checks, run once at load on a built copy of each scene
// (objects made and wired, no hook run), with the first problem refusing the content:
//   f.check([](const GameManager& g) -> std::optional<bh::FieldProblem> {
//     if (g.LevelTimes.size() != g.dance.size()) return bh::FieldProblem{"dance", "one per level time"};
//     return std::nullopt;
//   });
// A check reads only its component and what its references reach; it must not change anything.
//
// Each type is registered once, explicitly, on a TypeRegistry object that the loader is given;
// several registries can live side by side (tests). The registry must outlive the scenes loaded
// through it. A derived type's describe may call f.base<Base>() to take over its base's fields and
// operations; a type without its own describe takes over its base's automatically.
//
// Field types: bool, int, float, double, std::string, registered enums (by name or value), Vec2,
// Vec3, Quat (Euler degrees in content), Color, registered records (also held as std::shared_ptr<R>:
// each instance gets a fresh record, which its holder may then share), std::vector of any of these,
// Ref<GameObject>, Ref<T> for a component type or a base of one, std::shared_ptr<const A> for an
// asset class A (platform/Assets.h), and Actions.
//
// A type whose header is not its registrar's (engine widgets) is registered with a describe
// function: registry.component<Slider>("Slider", describe_slider). Private state is reached through
// setter-backed properties: f.property("value", &Slider::value, &Slider::set_value). Every field and
// property is written in the order declared, whatever the order in content.
// Operation arguments: none, int, float, bool, std::string, Ref<GameObject> or GameObject*.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Actions.h"
#include "platform/Assets.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

namespace bh {

enum class ValueKind : uint8_t {
  boolean, int32, float32, float64, string, enumeration, vec2, vec3, quat, color,
  record, array, object_ref, component_ref, asset, actions,
};

// One C++ type a field can have, made once per type on first use. `type` is the enum, the record,
// the T of Ref<T>, or the asset class; for the other kinds the value's own type.
struct ValueType {
  ValueKind kind;
  std::type_index type;
  const ValueType* element = nullptr;  // array: the element type
  // array: empties the vector and resizes it to n default elements; writes element i through `write`
  void (*resize)(void* vec, size_t n) = nullptr;
  void (*write_element)(void* vec, size_t i, const std::function<void(void*)>& write) = nullptr;
  // enumeration
  void (*set_enum)(void* field, int64_t value) = nullptr;
  // component_ref: true when `thrower` throws a pointer to a T (see TypeInfo::throw_pointer)
  bool (*catches)(void (*thrower)()) = nullptr;
  void (*set_component)(void* field, Component* c) = nullptr;
  // asset
  void (*set_asset)(void* field, const std::shared_ptr<const Asset>& a) = nullptr;
  // record held as std::shared_ptr<R>: gives the field a fresh R and returns it
  void* (*emplace_record)(void* field) = nullptr;
};

// What a check found: the content name of the field at fault and what is wrong with it.
struct FieldProblem {
  std::string field;
  std::string problem;
};

struct FieldRules {
  size_t min_size = 0;          // arrays: fewest entries
  std::optional<double> above;  // numbers, and each number of an array of numbers: must be greater
  std::optional<std::type_index> asset;  // strings: a path ("" for none) to an asset of this kind
};

struct FieldInfo {
  std::string name;
  bool required = true;
  const ValueType* type = nullptr;
  std::function<void*(void*)> address;  // from the owner (its described type, as void*) to the member
  // A setter-backed property instead (address empty): `write` fills a value, which goes to the setter.
  std::function<void(void* owner, const std::function<void(void*)>& write)> assign;
  FieldRules rules;
};

// A per-object rule on a built instance; `self` is the owner as its described type.
using CheckFn = std::function<std::optional<FieldProblem>(const void* self)>;

enum class OpArgKind : uint8_t { none, int32, float32, boolean, string, object };

struct OpArg {
  int i = 0;
  float f = 0;
  bool b = false;
  std::string s;
  Ref<GameObject> object;
};

struct OpInfo {
  std::string name;
  OpArgKind arg = OpArgKind::none;
  std::function<void(void* self, const OpArg& arg)> call;  // self: the owner as its described type
};

enum class TypeKind : uint8_t { component, record };

struct TypeInfo {
  std::string name;
  TypeKind kind;
  std::type_index type;
  std::vector<FieldInfo> fields;
  std::vector<std::shared_ptr<const OpInfo>> ops;
  std::vector<CheckFn> checks;  // components only, run in the order declared, bases' where base() is
  // Components only.
  std::unique_ptr<Component> (*create)() = nullptr;
  uint32_t hooks = 0;
  void* (*self)(Component& c) = nullptr;  // the component as this type, for FieldInfo::address
  // Throwing a null T* and catching it as U* answers "is every T a U" exactly, without an instance:
  // the loader checks "path#Type" references against a field's Ref<U> before anything exists.
  void (*throw_pointer)() = nullptr;
  bool (*catches)(void (*thrower)()) = nullptr;

  const FieldInfo* field(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const std::shared_ptr<const OpInfo>* op(std::string_view n) const {
    for (auto& o : ops)
      if (o->name == n) return &o;
    return nullptr;
  }
};

struct EnumInfo {
  std::string name;
  std::type_index type;
  std::vector<std::pair<std::string, int64_t>> values;
};

template <class T>
class Fields;

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
  using element = E;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using target = T;
};
template <class T>
struct IsAssetPtr : std::false_type {};
template <class A>
struct IsAssetPtr<std::shared_ptr<const A>> : std::bool_constant<std::is_base_of_v<Asset, A>> {
  using asset = A;
};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using element = T;
};
template <class R>
inline constexpr bool kRecordLike = std::is_class_v<R> && !std::is_const_v<R> && !std::is_base_of_v<Component, R> &&
                                    !std::is_base_of_v<Asset, R> && std::is_default_constructible_v<R>;
template <class T>
struct IsSharedRecord : std::false_type {};
template <class R>
struct IsSharedRecord<std::shared_ptr<R>> : std::bool_constant<kRecordLike<R>> {};

template <class T>
[[noreturn]] void throw_pointer() {
  throw static_cast<T*>(nullptr);
}
template <class T>
bool catches(void (*thrower)()) {
  try {
    thrower();
  } catch (T*) {
    return true;
  } catch (...) {
  }
  return false;
}

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class V>
ValueType make_value_type();

template <class V>
const ValueType& value_type() {
  static const ValueType t = make_value_type<V>();
  return t;
}

template <class V>
ValueType make_value_type() {
  using K = ValueKind;
  if constexpr (std::is_same_v<V, bool>) {
    return {K::boolean, typeid(V)};
  } else if constexpr (std::is_same_v<V, int>) {
    return {K::int32, typeid(V)};
  } else if constexpr (std::is_same_v<V, float>) {
    return {K::float32, typeid(V)};
  } else if constexpr (std::is_same_v<V, double>) {
    return {K::float64, typeid(V)};
  } else if constexpr (std::is_same_v<V, std::string>) {
    return {K::string, typeid(V)};
  } else if constexpr (std::is_enum_v<V>) {
    ValueType t{K::enumeration, typeid(V)};
    t.set_enum = [](void* p, int64_t v) { *static_cast<V*>(p) = static_cast<V>(v); };
    return t;
  } else if constexpr (std::is_same_v<V, Vec2>) {
    return {K::vec2, typeid(V)};
  } else if constexpr (std::is_same_v<V, Vec3>) {
    return {K::vec3, typeid(V)};
  } else if constexpr (std::is_same_v<V, Quat>) {
    return {K::quat, typeid(V)};
  } else if constexpr (std::is_same_v<V, Color>) {
    return {K::color, typeid(V)};
  } else if constexpr (std::is_same_v<V, Actions>) {
    return {K::actions, typeid(V)};
  } else if constexpr (std::is_same_v<V, Ref<GameObject>>) {
    return {K::object_ref, typeid(V)};
  } else if constexpr (IsRef<V>::value) {
    using T = typename IsRef<V>::target;
    static_assert(std::is_base_of_v<Component, T>, "a Ref field refers to a GameObject or a component type");
    ValueType t{K::component_ref, typeid(T)};
    t.catches = &catches<T>;
    t.set_component = [](void* p, Component* c) { *static_cast<Ref<T>*>(p) = Ref<T>(dynamic_cast<T*>(c)); };
    return t;
  } else if constexpr (IsAssetPtr<V>::value) {
    using A = typename IsAssetPtr<V>::asset;
    ValueType t{K::asset, typeid(A)};
    t.set_asset = [](void* p, const std::shared_ptr<const Asset>& a) {
      *static_cast<std::shared_ptr<const A>*>(p) = std::dynamic_pointer_cast<const A>(a);
    };
    return t;
  } else if constexpr (IsVector<V>::value) {
    using E = typename IsVector<V>::element;
    ValueType t{K::array, typeid(V)};
    t.element = &value_type<E>();
    t.resize = [](void* p, size_t n) {
      auto& v = *static_cast<V*>(p);
      v.clear();
      v.resize(n);
    };
    t.write_element = [](void* p, size_t i, const std::function<void(void*)>& write) {
      auto& v = *static_cast<V*>(p);
      if constexpr (std::is_same_v<E, bool>) {  // std::vector<bool> has no element addresses
        bool b = false;
        write(&b);
        v[i] = b;
      } else {
        write(&v[i]);
      }
    };
    return t;
  } else if constexpr (IsSharedRecord<V>::value) {
    using R = typename IsSharedPtr<V>::element;
    ValueType t{K::record, typeid(R)};  // must be registered with TypeRegistry::record
    t.emplace_record = [](void* p) -> void* {
      auto& field = *static_cast<V*>(p);
      field = std::make_shared<R>();
      return field.get();
    };
    return t;
  } else if constexpr (IsSharedPtr<V>::value) {
    static_assert(kAlwaysFalse<V>, "an asset field is a std::shared_ptr<const A> with A derived from bh::Asset; "
                                   "a shared record a std::shared_ptr<R>");
  } else if constexpr (std::is_class_v<V> && !std::is_base_of_v<Component, V> && std::is_default_constructible_v<V>) {
    return {K::record, typeid(V)};  // must be registered with TypeRegistry::record
  } else {
    static_assert(kAlwaysFalse<V>, "this type cannot be a content field");
  }
}

template <class A>
constexpr OpArgKind op_arg_kind() {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, int>) return OpArgKind::int32;
  else if constexpr (std::is_same_v<D, float>) return OpArgKind::float32;
  else if constexpr (std::is_same_v<D, bool>) return OpArgKind::boolean;
  else if constexpr (std::is_same_v<D, std::string>) return OpArgKind::string;
  else if constexpr (std::is_same_v<D, Ref<GameObject>> || std::is_same_v<D, GameObject*>) return OpArgKind::object;
  else static_assert(kAlwaysFalse<A>, "a bound operation takes no argument or one int, float, bool, std::string, Ref<GameObject> or GameObject*");
}

template <class A>
decltype(auto) op_arg(const OpArg& a) {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, int>) return a.i;
  else if constexpr (std::is_same_v<D, float>) return a.f;
  else if constexpr (std::is_same_v<D, bool>) return a.b;
  else if constexpr (std::is_same_v<D, std::string>) return (a.s);
  else if constexpr (std::is_same_v<D, Ref<GameObject>>) return (a.object);
  else return a.object.get();
}

// The B of a `static void describe(Fields<B>&)`.
template <class F>
struct DescribeOwner {};
template <class B>
struct DescribeOwner<void (*)(Fields<B>&)> {
  using type = B;
};

template <class M>
inline constexpr bool kIsNumber = std::is_same_v<M, int> || std::is_same_v<M, float> || std::is_same_v<M, double>;
template <class M>
constexpr bool holds_numbers() {
  if constexpr (kIsNumber<M>) return true;
  else if constexpr (IsVector<M>::value) return holds_numbers<typename IsVector<M>::element>();
  else return false;
}

}  // namespace detail

// The rules of one declared field; each returns the handle, so rules chain.
template <class M>
class FieldRule {
 public:
  // Content with fewer entries is refused.
  FieldRule& min_size(size_t n)
    requires detail::IsVector<M>::value
  {
    info_->fields[index_].rules.min_size = n;
    return *this;
  }
  // A number (each number, for an array) must be greater than x.
  FieldRule& above(double x)
    requires(detail::holds_numbers<M>())
  {
    info_->fields[index_].rules.above = x;
    return *this;
  }
  // A path string must name a file of content that loads as asset kind A (an empty string: none).
  template <class A>
    requires(std::is_same_v<M, std::string> && std::is_base_of_v<Asset, A>)
  FieldRule& asset_path() {
    info_->fields[index_].rules.asset = std::type_index(typeid(A));
    return *this;
  }

 private:
  template <class>
  friend class Fields;
  FieldRule(TypeInfo* info, size_t index) : info_(info), index_(index) {}
  TypeInfo* info_;
  size_t index_;  // an index: the field list grows while describe runs
};

// What a type's describe(Fields<T>&) fills in.
template <class T>
class Fields {
 public:
  // A required field: content that leaves it out is refused.
  template <class M, class C>
    requires std::is_base_of_v<C, T>
  FieldRule<M> operator()(std::string_view name, M C::*member) {
    return add(name, member, true);
  }
  // An optional field: when content leaves it out the member keeps its C++ initialiser.
  template <class M, class C>
    requires std::is_base_of_v<C, T>
  FieldRule<M> optional(std::string_view name, M C::*member) {
    return add(name, member, false);
  }
  // An optional field set through the type's setter; `get` names the matching getter.
  template <class G, class C1, class S, class C2>
    requires(std::is_base_of_v<C1, T> && std::is_base_of_v<C2, T>)
  FieldRule<std::remove_cvref_t<S>> property(std::string_view name, G (C1::*get)() const, void (C2::*set)(S)) {
    using V = std::remove_cvref_t<S>;
    static_assert(std::is_convertible_v<G, V>, "the getter and the setter take the same value type");
    (void)get;
    return add_property<V>(name, [set](T& self, V&& v) { (self.*set)(std::move(v)); });
  }
  // An optional field set by `set(T&, V&&)`, for a value that needs converting on its way in.
  template <class V, class F>
    requires std::is_invocable_v<F, T&, V&&>
  FieldRule<V> property(std::string_view name, F set) {
    return add_property<V>(name, std::move(set));
  }
  // A rule over the whole object, run at load on a built copy of the scene: the first problem
  // refuses the content, naming this component and the problem's field.
  template <class F>
    requires std::is_invocable_r_v<std::optional<FieldProblem>, F, const T&>
  void check(F fn) {
    static_assert(std::is_base_of_v<Component, T>, "checks run per component; check a record from the component holding it");
    info_.checks.push_back([to_self = to_self_, fn = std::move(fn)](const void* p) -> std::optional<FieldProblem> {
      void* q = const_cast<void*>(p);  // to_self only converts the pointer
      return fn(*static_cast<const T*>(to_self ? to_self(q) : q));
    });
  }
  // An operation that content can bind (a button's press, an animation event).
  template <class R, class C, class... A>
    requires std::is_base_of_v<C, T>
  void op(std::string_view name, R (C::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "a bound operation takes at most one argument");
    assert(!info_.op(name) && "operation declared twice");
    auto op = std::make_shared<OpInfo>();
    op->name = std::string(name);
    if constexpr (sizeof...(A) == 1) op->arg = detail::op_arg_kind<A...>();
    op->call = [to_self = to_self_, fn](void* p, [[maybe_unused]] const OpArg& a) {
      T* self = static_cast<T*>(to_self ? to_self(p) : p);
      (self->*fn)(detail::op_arg<A>(a)...);
    };
    info_.ops.push_back(std::move(op));
  }
  // Takes over the fields and operations that B::describe declares.
  template <class B>
    requires(std::is_base_of_v<B, T> && !std::is_same_v<B, T>)
  void base() {
    Fields<B> b(info_, [to_self = to_self_](void* p) -> void* {
      return static_cast<B*>(static_cast<T*>(to_self ? to_self(p) : p));
    });
    B::describe(b);
  }

 private:
  friend class TypeRegistry;
  template <class>
  friend class Fields;

  Fields(TypeInfo& info, std::function<void*(void*)> to_self) : info_(info), to_self_(std::move(to_self)) {}

  template <class M, class C>
  FieldRule<M> add(std::string_view name, M C::*member, bool required) {
    assert(!info_.field(name) && "field declared twice");
    FieldInfo f;
    f.name = std::string(name);
    f.required = required;
    f.type = &detail::value_type<M>();
    f.address = [to_self = to_self_, member](void* p) -> void* {
      T* self = static_cast<T*>(to_self ? to_self(p) : p);
      return &(self->*member);
    };
    info_.fields.push_back(std::move(f));
    return FieldRule<M>(&info_, info_.fields.size() - 1);
  }

  template <class V, class F>
  FieldRule<V> add_property(std::string_view name, F set) {
    assert(!info_.field(name) && "field declared twice");
    FieldInfo f;
    f.name = std::string(name);
    f.required = false;
    f.type = &detail::value_type<V>();
    f.assign = [to_self = to_self_, set = std::move(set)](void* p, const std::function<void(void*)>& write) {
      T* self = static_cast<T*>(to_self ? to_self(p) : p);
      V v{};
      write(&v);
      set(*self, std::move(v));
    };
    info_.fields.push_back(std::move(f));
    return FieldRule<V>(&info_, info_.fields.size() - 1);
  }

  TypeInfo& info_;
  std::function<void*(void*)> to_self_;  // empty: the owner is a T already
};

class TypeRegistry {
 public:
  TypeRegistry() {
    layer("Default", 0);
    layer("TransparentFX", 1);
    layer("Ignore Raycast", 2);
    layer("Water", 4);
    layer("UI", 5);
  }
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  template <class T>
  void component(std::string name) {
    component<T>(std::move(name), &describe_into<T>);
  }
  // With the fields declared by `describe` instead of T::describe.
  template <class T>
  void component(std::string name, void (*describe)(Fields<T>&)) {
    static_assert(std::is_base_of_v<Component, T>, "a component type derives from bh::Component");
    static_assert(std::is_default_constructible_v<T>, "the loader makes components with their default constructor");
    auto info = make_info<T>(std::move(name), TypeKind::component);
    info->create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    info->hooks = Component::hooks_of<T>();
    info->self = [](Component& c) -> void* { return static_cast<T*>(&c); };
    info->throw_pointer = &detail::throw_pointer<T>;
    info->catches = &detail::catches<T>;
    Fields<T> f(*info, nullptr);
    describe(f);
    add(std::move(info));
  }

  template <class T>
  void record(std::string name) {
    record<T>(std::move(name), &describe_into<T>);
  }
  template <class T>
  void record(std::string name, void (*describe)(Fields<T>&)) {
    static_assert(!std::is_base_of_v<Component, T>, "components are registered with component<T>()");
    static_assert(std::is_default_constructible_v<T>);
    auto info = make_info<T>(std::move(name), TypeKind::record);
    Fields<T> f(*info, nullptr);
    describe(f);
    add(std::move(info));
  }

  template <class E>
  void enumeration(std::string name, std::initializer_list<std::pair<std::string_view, E>> values) {
    static_assert(std::is_enum_v<E>);
    assert(!enums_by_type_.count(typeid(E)) && "enumeration registered twice");
    auto info = std::make_unique<EnumInfo>(EnumInfo{std::move(name), typeid(E), {}});
    for (auto& [n, v] : values) info->values.emplace_back(std::string(n), static_cast<int64_t>(v));
    enums_by_type_.emplace(typeid(E), info.get());
    enums_.push_back(std::move(info));
  }

  // A named layer content may use instead of its number (0..31).
  void layer(std::string name, int index) {
    assert(index >= 0 && index < 32);
    layers_[std::move(name)] = index;
  }

  const TypeInfo* find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
  }
  const TypeInfo* find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
  }
  const EnumInfo* find_enum(std::type_index type) const {
    auto it = enums_by_type_.find(type);
    return it == enums_by_type_.end() ? nullptr : it->second;
  }
  std::optional<int> find_layer(std::string_view name) const {
    auto it = layers_.find(name);
    return it == layers_.end() ? std::nullopt : std::optional<int>(it->second);
  }
  const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

 private:
  template <class T>
  static std::unique_ptr<TypeInfo> make_info(std::string name, TypeKind kind) {
    return std::make_unique<TypeInfo>(TypeInfo{std::move(name), kind, typeid(T)});
  }

  template <class T>
  static void describe_into(Fields<T>& f) {
    if constexpr (requires { T::describe(f); }) {
      T::describe(f);
    } else if constexpr (requires { &T::describe; }) {
      f.template base<typename detail::DescribeOwner<decltype(&T::describe)>::type>();
    } else {
      static_assert(std::is_base_of_v<Component, T>, "a record declares its fields with static describe(Fields<T>&)");
    }
  }

  void add(std::unique_ptr<TypeInfo> info) {
    assert(!by_name_.count(info->name) && "type name registered twice");
    assert(!by_type_.count(info->type) && "type registered twice");
    by_name_.emplace(info->name, info.get());
    by_type_.emplace(info->type, info.get());
    types_.push_back(std::move(info));
  }

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::string, const TypeInfo*, NameHash, std::equal_to<>> by_name_;
  std::unordered_map<std::type_index, const TypeInfo*> by_type_;
  std::vector<std::unique_ptr<EnumInfo>> enums_;
  std::unordered_map<std::type_index, const EnumInfo*> enums_by_type_;
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> layers_;
};

}  // namespace bh
