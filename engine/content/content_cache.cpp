// The compiled content cache: the checked templates of a content folder in a compact binary file,
// so a start reads them back instead of parsing and checking every JSON file again.
//
// File: "BHCC" + format version (u32), the key (u32 length + bytes: the content's hash and the
// build's identity), the payload's length (u64) and hash (u64), then the payload: the scenes and
// prefabs, each a template with its objects and components, fields by their index in the type,
// types by name, references as the indices the compiler resolved, assets by kind and path. The
// reader trusts nothing: every count, index, name and kind is checked against the type registry
// and the template it belongs to, so a damaged file is refused, never instantiated.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/content/content.h"
#include "engine/content/template.h"
#include "engine/core/log.h"

namespace bh::engine {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[4] = {'B', 'H', 'C', 'C'};
// Stands in the file header and in build_identity(). Raising it makes older files fail the format
// test before their key is even compared.
constexpr uint32_t kFormat = 1;

// 64-bit hash of a byte run, eight bytes a step (the content is a megabyte or two).
struct Hasher {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  // Every call ends by mixing in its length, xored with the bytes left over after the 8-byte
  // steps. With 11 bytes, one step is mixed, then the number 11 with the last three bytes shifted
  // by 8, 16 and 24 bits. The same data split over other calls therefore gives another hash, so
  // writer and reader must split it alike.
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    auto mix = [&](uint64_t v) {
      h ^= v * 0xBF58476D1CE4E5B9ull;
      h = (h << 27 | h >> 37) * 0x94D049BB133111EBull;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t v;
      // Copied rather than cast, since p + i need not be aligned for a uint64_t.
      std::memcpy(&v, p + i, 8);
      mix(v);
    }
    uint64_t tail = n;
    for (size_t k = 0; i < n; ++i, ++k) tail ^= static_cast<uint64_t>(p[i]) << (8 * (k + 1) % 64);
    mix(tail);
  }
  void add(std::string_view s) {
    // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" feeds
    // other data than "a" then "bc".
    const uint64_t n = s.size();
    add(&n, sizeof n);
    add(s.data(), s.size());
  }
  uint64_t done() const {
    uint64_t x = h;
    x ^= x >> 31;
    x *= 0xD6E8FEB86659FD93ull;
    return x ^ (x >> 32);
  }
};

// Always 16 digits with leading zeros, plus the terminator in buf; own_build_id() relies on the
// fixed width.
std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// False when the file cannot be opened or a read fails; `out` may then hold part of the file and
// must not be used.
bool read_whole(const fs::path& p, std::string& out) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// ---------------------------------------------------------------- writing

class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u32(uint32_t v) { raw(&v, sizeof v); }
  void i32(int32_t v) { raw(&v, sizeof v); }
  void i64(int64_t v) { raw(&v, sizeof v); }
  void f32(float v) { raw(&v, sizeof v); }
  void f64(double v) { raw(&v, sizeof v); }
  void str(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  std::string& bytes() { return out_; }

 private:
  // Bytes go out as they lie in memory, in the machine's own order, and Reader::take() copies them
  // back the same way. The parameter types of the methods above fix the widths, so each must match
  // its Reader counterpart.
  void raw(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string out_;
};

void write_value(Writer& w, const ValueType& t, const Value& v);

void write_fields(Writer& w, const TypeInfo& type, const std::vector<FieldValue>& fields) {
  w.u32(static_cast<uint32_t>(fields.size()));
  for (auto& f : fields) {
    // The distance from the start of the type's own field vector, so f.field must point into
    // type.fields: the third field gives 2. read_fields() accepts only rising indices, so the
    // values must stand in the type's field order.
    w.u32(static_cast<uint32_t>(f.field - type.fields.data()));
    write_value(w, *f.field->type, f.value);
  }
}

// No kind is written in front of a value. The reader learns it from the declared type, so a change
// to any case here needs the same change in read_value(), and a new kFormat.
void write_value(Writer& w, const ValueType& t, const Value& v) {
  switch (t.kind) {
    case ValueKind::boolean: w.u8(v.b ? 1 : 0); break;
    case ValueKind::int32:
    case ValueKind::enumeration: w.i64(v.i); break;
    case ValueKind::float32:
    case ValueKind::float64: w.f64(v.d); break;
    case ValueKind::string: w.str(v.s); break;
    case ValueKind::vec2:
    case ValueKind::vec3:
    case ValueKind::quat:
    case ValueKind::color:
      // The whole array is written whatever the kind, and the reader loops over the same array.
      for (float f : v.v) w.f32(f);
      break;
    case ValueKind::record: {
      // The record's TypeInfo is found again by the reader from the field's declared type.
      w.u32(static_cast<uint32_t>(v.fields.size()));
      for (auto& f : v.fields) {
        // Fields of a record go by name, unlike those of a component, which go by index.
        w.str(f.field->name);
        write_value(w, *f.field->type, f.value);
      }
      break;
    }
    case ValueKind::array:
      w.u32(static_cast<uint32_t>(v.items.size()));
      for (auto& item : v.items) write_value(w, *t.element, item);
      break;
    case ValueKind::object_ref:
    case ValueKind::component_ref: w.i32(v.index); break;
    case ValueKind::asset: w.str(v.asset ? v.asset->path() : std::string()); break;
    case ValueKind::actions:
      w.u32(static_cast<uint32_t>(v.bindings.size()));
      for (auto& b : v.bindings) {
        // Target and object are indices into the template, not pointers; type and op go by name
        // and are looked up in the registry again on reading.
        w.i32(b.target);
        w.str(b.type->name);
        w.str(b.op->name);
        w.i32(b.arg.i);
        w.f32(b.arg.f);
        w.u8(b.arg.b ? 1 : 0);
        w.str(b.arg.s);
        w.i32(b.arg_object);
      }
      break;
  }
}

void write_template(Writer& w, const SceneTemplate& t) {
  w.str(t.name);
  w.str(t.file);
  w.u32(static_cast<uint32_t>(t.objects.size()));
  for (auto& o : t.objects) {
    w.str(o.name);
    w.str(o.tag);
    w.i32(o.layer);
    w.u8(o.active ? 1 : 0);
    // Ten floats without names, the rotation with w first; read_template() takes them back purely
    // by position.
    for (float f : {o.position.x, o.position.y, o.position.z, o.rotation.w, o.rotation.x, o.rotation.y, o.rotation.z,
                    o.scale.x, o.scale.y, o.scale.z})
      w.f32(f);
    w.i32(o.parent);
    w.i32(o.first_component);
    w.i32(o.component_count);
  }
  // Every component's type first: a reference may point to a later component and is checked
  // against its type.
  w.u32(static_cast<uint32_t>(t.components.size()));
  for (auto& c : t.components) w.str(c.type->name);
  for (auto& c : t.components) {
    w.u8(c.enabled ? 1 : 0);
    write_fields(w, *c.type, c.fields);
  }
}

// ---------------------------------------------------------------- reading

struct Damaged {
  // Thrown by Reader alone and turned into a ContentError by read_compiled(), which puts "damaged:
  // " in front of it.
  std::string why;
};

class Reader {
 public:
  // Keeps pointers into `bytes`, so the buffer must outlive the reader and also every view that
  // str() returns; text that is kept has to be copied into a string.
  Reader(const TypeRegistry& types, AssetCache& assets, std::string_view bytes)
      : types_(types), assets_(assets), p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  [[noreturn]] static void refuse(std::string why) { throw Damaged{std::move(why)}; }

  uint8_t u8() { return take<uint8_t>(); }
  uint32_t u32() { return take<uint32_t>(); }
  int32_t i32() { return take<int32_t>(); }
  int64_t i64() { return take<int64_t>(); }
  float f32() { return take<float>(); }
  double f64() { return take<double>(); }
  bool boolean() {
    const uint8_t b = u8();
    if (b > 1) refuse("a flag is neither 0 nor 1");
    return b == 1;
  }
  std::string_view str() {
    const uint32_t n = u32();
    if (n > left()) refuse("a text runs past the end");
    std::string_view s(p_, n);
    p_ += n;
    return s;
  }
  // A count of items that each take at least `min_bytes`: never more than the bytes left allow.
  size_t count(size_t min_bytes) {
    const uint32_t n = u32();
    // Tested before the caller resizes a vector, so a damaged count cannot ask for memory out of
    // proportion to the file. The count is widened before the multiplication. With 100 bytes left
    // and min_bytes 5, a count of 20 passes and 21 is refused.
    if (static_cast<size_t>(n) * min_bytes > left()) refuse("a count runs past the end");
    return n;
  }
  bool at_end() const { return p_ == end_; }

  std::shared_ptr<SceneTemplate> read_template(bool prefab);

 private:
  template <class T>
  T take() {
    if (sizeof(T) > left()) refuse("the file ends early");
    T v;
    // p_ can stand at any address, because texts of any length come before the numbers; memcpy
    // needs no alignment.
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return v;
  }
  // Each read compares with left() before it moves p_, so p_ never passes end_ and the cast cannot
  // wrap.
  size_t left() const { return static_cast<size_t>(end_ - p_); }

  const TypeInfo& component_type(std::string_view name) {
    const TypeInfo* t = types_.find(name);
    // The type must be one a component can be made from, not merely a known name, hence the test
    // of create and self besides the kind.
    if (!t || t->kind != TypeKind::component || !t->create || !t->self) refuse("unknown component type");
    return *t;
  }
  // Equal types pass at once. Otherwise `catches`, which comes with the wanted type, is given the
  // sub type's throw_pointer and its answer decides; if either function is null the answer is no.
  bool is_a(const TypeInfo& sub, std::type_index super, bool (*catches)(void (*)())) {
    return sub.type == super || (catches && sub.throw_pointer && catches(sub.throw_pointer));
  }
  void read_fields(const TypeInfo& type, std::vector<FieldValue>& out, const SceneTemplate& t);
  void read_value(const ValueType& vt, const FieldInfo& f, Value& v, const SceneTemplate& t);

  const TypeRegistry& types_;
  AssetCache& assets_;
  const char* p_;
  const char* end_;
};

void Reader::read_fields(const TypeInfo& type, std::vector<FieldValue>& out, const SceneTemplate& t) {
  // Five bytes are the least a field takes: four for its index and one for the smallest value, a
  // boolean.
  const size_t n = count(5);
  out.resize(n);
  uint32_t previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t index = u32();
    // Strictly rising indices also rule out a field given twice: 0, 2, 5 passes and 0, 2, 2 is
    // refused. The test of i lets the first field have index 0.
    if (index >= type.fields.size() || (i > 0 && index <= previous)) refuse("a field out of place");
    previous = index;
    // Points into the registry's own TypeInfo, so the template is usable only while the registry
    // lives.
    out[i].field = &type.fields[index];
    read_value(*out[i].field->type, *out[i].field, out[i].value, t);
  }
}

void Reader::read_value(const ValueType& vt, const FieldInfo& f, Value& v, const SceneTemplate& t) {
  // read_template() gives both vectors their final size before it reads any field, so a reference
  // to a later object or component passes the range check too.
  const auto objects = static_cast<int32_t>(t.objects.size());
  const auto components = static_cast<int32_t>(t.components.size());
  switch (vt.kind) {
    case ValueKind::boolean: v.b = boolean(); break;
    case ValueKind::int32:
      v.i = i64();
      // Integers take 64 bits in the file, so the narrower range has to be checked here:
      // 2147483647 passes and 2147483648 does not.
      if (v.i < INT32_MIN || v.i > INT32_MAX) refuse("an integer out of range");
      break;
    case ValueKind::enumeration: {
      v.i = i64();
      const EnumInfo* e = types_.find_enum(vt.type);
      if (!e || std::none_of(e->values.begin(), e->values.end(), [&](auto& p) { return p.second == v.i; }))
        refuse("an enumeration value out of range");
      break;
    }
    case ValueKind::float32:
    case ValueKind::float64: v.d = f64(); break;
    case ValueKind::string:
      v.s = str();
      // A string naming an asset: the asset is loaded as the compiler loads it.
      if (f.rules.asset && !v.s.empty() && &vt == f.type) assets_.get(*f.rules.asset, v.s);
      break;
    case ValueKind::vec2:
    case ValueKind::vec3:
    case ValueKind::quat:
    case ValueKind::color:
      for (float& x : v.v) x = f32();
      break;
    case ValueKind::record: {
      const TypeInfo* r = types_.find(vt.type);
      if (!r || r->kind != TypeKind::record) refuse("an unknown record type");
      const size_t n = count(5);
      v.fields.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const FieldInfo* rf = r->field(str());
        if (!rf) refuse("an unknown record field");
        v.fields[i].field = rf;
        read_value(*rf->type, *rf, v.fields[i].value, t);
      }
      break;
    }
    case ValueKind::array: {
      if (!vt.element) refuse("an array without an element type");
      const size_t n = count(1);
      v.items.resize(n);
      for (auto& item : v.items) read_value(*vt.element, f, item, t);
      break;
    }
    case ValueKind::object_ref:
      v.index = i32();
      // -1 is the one index allowed that points at no object.
      if (v.index < -1 || v.index >= objects) refuse("an object reference out of range");
      break;
    case ValueKind::component_ref:
      v.index = i32();
      if (v.index < -1 || v.index >= components) refuse("a component reference out of range");
      // -1 skips this test. Any other index is in range by now, and its type is known even if the
      // component's own fields are still to be read.
      if (v.index >= 0 && !is_a(*t.components[static_cast<size_t>(v.index)].type, vt.type, vt.catches))
        refuse("a component reference to the wrong type");
      break;
    case ValueKind::asset: {
      const std::string_view path = str();
      if (path.empty()) refuse("an asset without a path");
      // An AssetError from here is not caught by the reader; read_compiled() reports it as stale
      // rather than damaged.
      v.asset = assets_.get(vt.type, path);
      break;
    }
    case ValueKind::actions: {
      const size_t n = count(26);
      v.bindings.resize(n);
      for (auto& b : v.bindings) {
        b.target = i32();
        // Unlike arg_object below, a target may not be -1: a binding without a component is
        // refused.
        if (b.target < 0 || b.target >= components) refuse("a binding's target out of range");
        const TypeInfo* named = types_.find(str());
        // create is not asked for, unlike in component_type(): the named type need not be the
        // target's own, as long as is_a() accepts the target for it.
        if (!named || named->kind != TypeKind::component || !named->self) refuse("a binding names an unknown type");
        if (!is_a(*t.components[static_cast<size_t>(b.target)].type, named->type, named->catches))
          refuse("a binding's target is not of its type");
        b.type = named;
        const auto* op = named->op(str());
        if (!op) refuse("a binding names an unknown op");
        b.op = *op;
        b.arg.i = i32();
        b.arg.f = f32();
        b.arg.b = boolean();
        b.arg.s = str();
        b.arg_object = i32();
        if (b.arg_object < -1 || b.arg_object >= objects) refuse("a binding's object out of range");
      }
      break;
    }
  }
}

// Reads in exactly the order of write_template(). A parent must come before its children, so
// object 3 may name 0, 1, 2 or -1. With `prefab` set only the first object may have -1, which
// leaves a prefab at most one root.
std::shared_ptr<SceneTemplate> Reader::read_template(bool prefab) {
  auto t = std::make_shared<SceneTemplate>();
  t->name = str();
  t->file = str();
  const size_t n_objects = count(55);
  t->objects.resize(n_objects);
  int32_t next_component = 0;
  for (size_t i = 0; i < n_objects; ++i) {
    ObjectTemplate& o = t->objects[i];
    o.name = str();
    o.tag = str();
    o.layer = i32();
    if (o.layer < 0 || o.layer > 31) refuse("a layer out of range");
    o.active = boolean();
    o.position = {f32(), f32(), f32()};
    o.rotation = {f32(), f32(), f32(), f32()};
    o.scale = {f32(), f32(), f32()};
    o.parent = i32();
    o.first_component = i32();
    o.component_count = i32();
    // Pre-order with contiguous components, as instantiate() walks them.
    if (o.parent < -1 || o.parent >= static_cast<int32_t>(i) || (prefab && i > 0 && o.parent < 0))
      refuse("an object's parent out of place");
    // Each object's components follow those of the object before, without gap or overlap. Counts
    // of 2, 0 and 3 need first indices of 0, 2 and 2, and their sum, 5, must equal the number of
    // components read below.
    if (o.first_component != next_component || o.component_count < 0) refuse("an object's components out of place");
    next_component += o.component_count;
  }
  const size_t n_components = count(10);
  if (static_cast<size_t>(next_component) != n_components) refuse("the objects do not own every component");
  t->components.resize(n_components);
  for (auto& c : t->components) c.type = &component_type(str());
  for (auto& c : t->components) {
    c.enabled = boolean();
    read_fields(*c.type, c.fields, *t);
  }
  return t;
}

// The ELF build id of the running program ("" without one): any new build of the executable has
// another, so a cache from another build is never trusted.
std::string own_build_id() {
  std::string id;
  // The lambda is passed as a plain function pointer and so captures nothing; `id` reaches it
  // through `out`. Its nonzero return ends the walk, so the shared libraries that follow the
  // program are not looked at.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) -> int {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
          const auto* end = p + ph.p_memsz;
          while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* n = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const unsigned char* name = p + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to a multiple of four: a size of 4 stays 4, and
            // 5 moves on by 8.
            const unsigned char* desc = name + ((n->n_namesz + 3) & ~3u);
            // The size of 4 counts the zero that ends "GNU", and memcmp compares it as well.
            if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              auto& s = *static_cast<std::string*>(out);
              // The last two of the 16 digits are the byte itself: 0x0a adds "0a".
              for (uint32_t k = 0; k < n->n_descsz; ++k) s += hex(desc[k]).substr(14);
              return 1;
            }
            p = desc + ((n->n_descsz + 3) & ~3u);
          }
        }
        return 1;  // the first entry is the program itself
      },
      &id);
  return id;
}

}  // namespace

std::string content_fingerprint(const std::filesystem::path& dir, const std::filesystem::path& cache_file) {
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ec;
  // A cache kept inside the content folder is not content (nor are its files being written).
  const std::string cache_name = cache_file.filename().string();
  const fs::path cache_dir = cache_file.parent_path();
  // With the error_code forms a missing folder does not throw here; the list stays empty and the
  // result ends in "-0".
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // The prefix test takes in the ".tmp" files with a process id that load_cached() writes. A
    // file of the same name in another folder still counts as content.
    if (!cache_name.empty() && it->path().filename().string().starts_with(cache_name) &&
        fs::equivalent(it->path().parent_path(), cache_dir, ec))
      continue;
    // Relative, with '/' separators, so the same content in a moved folder keeps its fingerprint.
    files.emplace_back(it->path().lexically_relative(dir).generic_string(), it->path());
  }
  // The directory walk promises no order; without sorting, the same files could hash differently
  // on the next start.
  std::sort(files.begin(), files.end());
  Hasher h;
  std::vector<char> buf(1 << 16);
  for (auto& [rel, path] : files) {
    h.add(rel);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      // A mark in place of the bytes, so that a file that cannot be opened does not hash like an
      // empty one.
      h.add("\x01unreadable");
      continue;
    }
    uint64_t total = 0;
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0; total += n) h.add(buf.data(), n);
    h.add(&total, sizeof total);
    std::fclose(f);
  }
  return hex(h.done()) + "-" + std::to_string(files.size());
}

std::string build_identity(const TypeRegistry& types) {
  Hasher h;
  for (auto& t : types.types()) {
    h.add(t->name);
    h.add(t->type.name());
    for (auto& f : t->fields) {
      // Fields are hashed in their order within the type, because the file stores them by index
      // and a mere swap of two fields would change what an index means.
      h.add(f.name);
      h.add(f.type->type.name());
      const auto kind = static_cast<uint8_t>(f.type->kind);
      h.add(&kind, 1);
    }
    for (auto& o : t->ops) h.add(o->name);
  }
  return "format " + std::to_string(kFormat) + ", build " + own_build_id() + ", types " + hex(h.done());
}

std::string ContentLibrary::write_compiled(std::string_view key) const {
  Writer payload;
  // Scenes, then prefabs, each as a count followed by names and templates; read_compiled() fills
  // its two maps in this order. The maps are sorted, so equal templates give equal bytes.
  for (auto* m : {&scenes_, &prefabs_}) {
    payload.u32(static_cast<uint32_t>(m->size()));
    for (auto& [name, tpl] : *m) {
      payload.str(name);
      write_template(payload, *tpl);
    }
  }
  return content_cache_bytes(key, payload.bytes());
}

std::string content_cache_bytes(std::string_view key, std::string_view payload) {
  Hasher h;
  // Hashed as a plain run, as read_compiled() does it. The string_view overload would put the
  // length in first and give another hash.
  h.add(payload.data(), payload.size());
  Writer file;
  file.bytes().append(kMagic, 4);
  file.u32(kFormat);
  file.str(key);
  file.i64(static_cast<int64_t>(payload.size()));
  file.i64(static_cast<int64_t>(h.done()));
  file.bytes() += payload;
  // bytes() returns a reference, so without the move the whole file would be copied.
  return std::move(file.bytes());
}

std::string_view content_cache_payload(std::string_view file, std::string_view key) {
  // Magic, format and key length take 4 bytes each, then comes the key, then 8 each for payload
  // length and hash: a key of 10 bytes makes 38. Nothing is checked but the size, and the result
  // is a view into `file`.
  const size_t header = 4 + 4 + 4 + key.size() + 16;
  return file.size() >= header ? file.substr(header) : std::string_view{};
}

// Works in two stages. The header and checksum are checked before the asset cache is touched; then
// the templates are read into local maps, which replace the library's own only after the last byte
// has been accepted.
void ContentLibrary::read_compiled(const std::filesystem::path& dir, std::string_view bytes, std::string_view key) {
  auto refuse = [](const std::string& why) { throw ContentError(why); };
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) refuse("not a content cache");
  Reader head(types_, assets_, bytes.substr(4));
  std::string_view payload;
  try {
    if (head.u32() != kFormat) refuse("another cache format");
    // Compared before length and checksum, so changed content is reported as stale and not as
    // damaged. load_cached() picks its log level by that first word.
    if (head.str() != key) refuse("stale: the content or the build changed");
    const auto size = static_cast<uint64_t>(head.i64());
    const auto hash = static_cast<uint64_t>(head.i64());
    const size_t header = 4 + 4 + 4 + key.size() + 16;
    // The subtraction cannot wrap: the reads above have already found the whole header, with a key
    // of this very length, inside the file.
    if (size != bytes.size() - header) refuse("damaged: " + std::to_string(bytes.size()) + " bytes where " +
                                              std::to_string(header + size) + " belong");
    payload = bytes.substr(header);
    Hasher h;
    h.add(payload.data(), payload.size());
    if (h.done() != hash) refuse("damaged: its checksum does not match");
  } catch (const Damaged& d) {
    refuse("damaged: " + d.why);
  }

  const fs::path old_root = assets_.root();
  // Asset paths are resolved against the root, so it must be `dir` before the first template is
  // read. Both failure paths below put the old root back.
  assets_.set_root(dir);
  std::map<std::string, std::shared_ptr<const SceneTemplate>, std::less<>> maps[2];
  try {
    Reader r(types_, assets_, payload);
    for (int m = 0; m < 2; ++m) {
      const size_t n = r.count(8);
      for (size_t i = 0; i < n; ++i) {
        std::string name(r.str());
        auto tpl = r.read_template(m == 1);
        if (!maps[m].emplace(std::move(name), std::move(tpl)).second) Reader::refuse("a template twice");
      }
    }
    if (!r.at_end()) Reader::refuse("bytes after the end");
  } catch (const Damaged& d) {
    assets_.set_root(old_root);
    refuse("damaged: " + d.why);
  } catch (const AssetError& e) {
    assets_.set_root(old_root);
    refuse(std::string("stale: ") + e.what());
  }
  scenes_ = std::move(maps[0]);
  prefabs_ = std::move(maps[1]);
}

ContentLibrary::CacheUse ContentLibrary::load_cached(const std::filesystem::path& dir, const std::filesystem::path& cache_file,
                                                     const std::string& build) {
  // Joins what the files hold with what the program is, so a change in either one makes the key
  // differ.
  const std::string key = content_fingerprint(dir, cache_file) + "; " + build;
  std::string bytes;
  std::error_code ec;
  const bool present = fs::exists(cache_file, ec);
  if (present && read_whole(cache_file, bytes)) {
    try {
      read_compiled(dir, bytes, key);
      return CacheUse::hit;
    } catch (const ContentError& e) {
      // Changed content is the ordinary case (the log file only); a damaged file is worth a look.
      const bool stale = std::string_view(e.what()).starts_with("stale");
      write_log(stale ? LogLevel::debug : LogLevel::info,
                "content cache " + cache_file.string() + " not used (" + e.what() + "); rebuilding it");
    }
  }
  load(dir);  // a content fault throws here, and nothing is written
  // Runs on the templates that load() has just put into the library, under the key worked out
  // above.
  const std::string out = write_compiled(key);
  const fs::path tmp = cache_file.string() + ".tmp" + std::to_string(getpid());  // two games starting at once
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Closed before the test, so that an error in writing out the last buffered bytes shows in the
    // stream's state too.
    f.close();
    if (!f) {
      write_log(LogLevel::warn, "content cache " + cache_file.string() + " cannot be written; the next start compiles again");
      fs::remove(tmp, ec);
      // A cache that cannot be written is no failure of loading: the templates are already in the
      // library.
      return present ? CacheUse::rebuilt : CacheUse::built;
    }
  }
  // The temporary file lies in the same folder, so the rename replaces the old cache in one step,
  // and a game starting meanwhile finds either the old file or the whole new one.
  fs::rename(tmp, cache_file, ec);
  if (ec) {
    write_log(LogLevel::warn, "content cache " + cache_file.string() + " cannot be written (" + ec.message() +
                                  "); the next start compiles again");
    // Reuses ec, so the warning with its message has to come first.
    fs::remove(tmp, ec);
  }
  return present ? CacheUse::rebuilt : CacheUse::built;
}

std::string load_content(World& world, const std::filesystem::path& dir, const TypeRegistry& types, AssetCache& assets,
                         const std::filesystem::path& cache_file) {
  if (cache_file.empty()) return load_content(world, dir, types, assets);
  try {
    ContentLibrary library(types, assets);
    library.load_cached(dir, cache_file, build_identity(types));
    library.register_scenes(world);
    write_log(LogLevel::debug, "content: " + std::to_string(library.scene_names().size()) + " scenes, " +
                                  std::to_string(library.prefab_count()) + " prefabs from " + dir.string());
    return "";
  } catch (const ContentError& e) {
    // Only ContentError becomes the returned text; other exceptions pass on to the caller.
    return e.what();
  }
}

}  // namespace bh::engine
