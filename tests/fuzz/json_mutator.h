#pragma once
// A structure-aware mutator for the JSON files the game reads. Byte flips rarely survive the
// parser and never build what breaks a loader: a thousand levels of nesting, a list repeated ten
// thousand times, a number beyond any meaning, a path that leads nowhere. This one parses the
// input, picks a node and applies one such change, and writes the document back; input that does
// not parse goes to libFuzzer's own byte mutation.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace bh::fuzz {

using Json = nlohmann::json;

class JsonMutator {
 public:
  explicit JsonMutator(unsigned seed) : rng_(seed) {}

  // Mutates `data` in place; returns the new size (at most max_size).
  size_t mutate(uint8_t* data, size_t size, size_t max_size) {
    max_size_ = max_size;
    // Walking and writing the document recurse once per level: past a few thousand levels (which
    // the loaders refuse long before) only bytes change.
    if (bracket_depth(data, size) > 2000) return LLVMFuzzerMutate(data, size, max_size);
    Json doc = Json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded() || pick(8) == 0) return LLVMFuzzerMutate(data, size, max_size);
    std::vector<Json*> nodes;
    collect(doc, nodes);
    for (int tries = 0; tries < 4; ++tries) {
      Json* n = nodes[pick(nodes.size())];
      if (apply(doc, *n, nodes)) break;
    }
    const std::string out = doc.dump(pick(3) == 0 ? 1 : -1);
    if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::memcpy(data, out.data(), out.size());
    return out.size();
  }

 private:
  static size_t bracket_depth(const uint8_t* data, size_t size) {
    size_t depth = 0, most = 0;
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '[' || data[i] == '{') most = std::max(most, ++depth);
      else if ((data[i] == ']' || data[i] == '}') && depth) --depth;
    }
    return most;
  }

  // At most `times` copies of `e`, and no more than fit in the output.
  size_t fitting(const Json& e, size_t times) const {
    const size_t each = e.dump().size() + 2;
    return std::min(times, max_size_ / each);
  }

  size_t pick(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng_) : 0; }

  static void collect(Json& j, std::vector<Json*>& out) {
    out.push_back(&j);
    if (j.is_array() || j.is_object())
      for (auto& e : j) collect(e, out);
  }

  bool apply(Json& doc, Json& n, const std::vector<Json*>& nodes) {
    switch (pick(11)) {
      case 0:  // nest: an object as its own child, many levels
        if (n.is_object()) {
          const size_t levels = 1 + pick(pick(4) == 0 ? 1500 : 80);
          Json inner = n;
          for (size_t i = 0; i < levels; ++i) {
            Json wrap = n.is_object() && n.contains("name") ? Json{{"name", "N" + std::to_string(i)}} : Json::object();
            wrap["children"] = Json::array({std::move(inner)});
            inner = std::move(wrap);
          }
          n = std::move(inner);
          return true;
        }
        return false;
      case 1:  // repeat an array's entry, a few or very many times
        if (n.is_array() && !n.empty()) {
          const Json e = n[pick(n.size())];
          const size_t times = fitting(e, pick(3) == 0 ? 1 + pick(20000) : 1 + pick(70));
          for (size_t i = 0; i < times; ++i) n.push_back(e);
          return true;
        }
        return false;
      case 2:  // inflate or bend a number
        if (n.is_number()) {
          static const double kOdd[] = {0, -1, 1e-30, 1e6, 1000001, -1e6, 5000, 20000, 1e9, 3.4e38, 1e300, -1e300,
                                        2147483647.0, 2147483648.0, -2147483649.0, 9.9e15, 0.5, 20, 19, 55};
          if (pick(2) == 0)
            n = kOdd[pick(std::size(kOdd))];
          else if (int64_t v = 0; n.is_number_integer() && pick(2) == 0 &&
                                  !__builtin_mul_overflow(n.get<int64_t>(), static_cast<int64_t>(1 + pick(100000)), &v))
            n = v;
          else
            n = n.get<double>() * std::pow(10.0, static_cast<double>(pick(40)));
          return true;
        }
        return false;
      case 3:  // inflate a string
        if (n.is_string()) {
          std::string s = n.get<std::string>();
          if (s.empty()) s = "x";
          const size_t times = pick(3) == 0 ? 1 + pick(5000) : 2 + pick(8);
          std::string big;
          for (size_t i = 0; i < times && big.size() < 300000; ++i) big += s;
          n = big;
          return true;
        }
        return false;
      case 4:  // break a reference: a path that leads elsewhere or nowhere, a type that is not there
        if (n.is_string()) {
          std::string s = n.get<std::string>();
          static const char* kBits[] = {"/Nope", "#Nope", "/", "#", ".", "..", "../", "#Transform", "/../x", "#BoxCollider"};
          switch (pick(4)) {
            case 0: s += kBits[pick(std::size(kBits))]; break;
            case 1:
              if (auto cut = s.find_last_of("/#"); cut != std::string::npos) s.erase(cut);
              else s = "";
              break;
            case 2: s = kBits[pick(std::size(kBits))] + s; break;
            default: {
              // Another string of the document: a name where a path belongs, and back.
              const Json* other = nodes[pick(nodes.size())];
              if (other->is_string()) s = other->get<std::string>();
            }
          }
          n = s;
          return true;
        }
        return false;
      case 5:  // drop a member or an entry
        if (n.is_object() && !n.empty()) {
          auto it = n.begin();
          std::advance(it, static_cast<std::ptrdiff_t>(pick(n.size())));
          n.erase(it);
          return true;
        }
        if (n.is_array() && !n.empty()) {
          n.erase(n.begin() + static_cast<std::ptrdiff_t>(pick(n.size())));
          return true;
        }
        return false;
      case 6: {  // another node of the document in its place (subtrees move, types change)
        const Json* other = nodes[pick(nodes.size())];
        if (other == &n || other == &doc) return false;
        Json copy = *other;
        n = std::move(copy);
        return true;
      }
      case 7: {  // change the kind of value
        static const Json kValues[] = {nullptr, true, false, 0, -1, 2.5, "", "Canvas", Json::array(), Json::object(),
                                       Json::array({0, 0, 0}), Json::array({1e30, 1e30, 1e30})};
        n = kValues[pick(std::size(kValues))];
        return true;
      }
      case 8:  // a component or object key the loader knows, with an odd value
        if (n.is_object()) {
          static const char* kKeys[] = {"children", "components", "prefab", "overrides", "scale", "position", "type",
                                        "name", "active", "layer", "tag", "enabled"};
          const char* key = kKeys[pick(std::size(kKeys))];
          const Json* other = nodes[pick(nodes.size())];
          n[key] = *other;
          return true;
        }
        return false;
      case 9:  // many copies of an object's components (or of any list it holds)
        if (n.is_object() && n.contains("components") && n["components"].is_array() && !n["components"].empty()) {
          Json& list = n["components"];
          const Json e = list[pick(list.size())];
          const size_t times = fitting(e, 1 + pick(pick(2) ? 100 : 2000));
          for (size_t i = 0; i < times; ++i) list.push_back(e);
          return true;
        }
        return false;
      default:  // many children that overlap: copies of one object at one place
        if (n.is_object() && n.contains("children") && n["children"].is_array() && !n["children"].empty()) {
          Json& list = n["children"];
          Json e = list[pick(list.size())];
          if (e.is_object()) e["position"] = Json::array({0, 0, 0});
          const size_t times = fitting(e, 1 + pick(pick(2) ? 50 : 1500));
          for (size_t i = 0; i < times; ++i) list.push_back(e);
          return true;
        }
        return false;
    }
  }

  std::minstd_rand rng_;
  size_t max_size_ = 0;
};

}  // namespace bh::fuzz

// Each target that includes this gets the mutator.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  bh::fuzz::JsonMutator m(seed);
  return m.mutate(data, size, max_size);
}
