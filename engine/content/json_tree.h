#pragma once
// A read-only JSON tree for content files: nodes in one array, strings in one buffer, so a large
// scene costs a few allocations to build and two to free. nlohmann's SAX parser reads the text.
// Objects keep their keys in file order and remember a duplicated key for the checker to refuse.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bh::engine::json {

enum class Type : uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };

struct Node {
  Type type = Type::null;
  bool b = false;
  uint32_t key_offset = 0, key_size = 0;  // the member's key, when the node is an object member
  uint32_t duplicate = UINT32_MAX;        // object: index of the first member whose key repeats
  union {
    int64_t i;
    uint64_t u;
    double d;
    struct {
      uint32_t offset, size;
    } str;
    struct {
      uint32_t first, count;  // children, contiguous in Tree::nodes
    } kids;
  };
  Node() : i(0) {}
};

class Tree;

// A node and the tree it lives in; cheap to copy.
class Value {
 public:
  Value() = default;
  Value(const Tree* t, const Node* n) : tree_(t), node_(n) {}
  explicit operator bool() const { return node_ != nullptr; }

  Type type() const { return node_->type; }
  bool is_null() const { return type() == Type::null; }
  bool is_boolean() const { return type() == Type::boolean; }
  bool is_number() const { return type() == Type::integer || type() == Type::unsigned_integer || type() == Type::floating; }
  bool is_integer() const { return type() == Type::integer; }
  bool is_unsigned() const { return type() == Type::unsigned_integer; }
  bool is_float() const { return type() == Type::floating; }
  bool is_string() const { return type() == Type::string; }
  bool is_array() const { return type() == Type::array; }
  bool is_object() const { return type() == Type::object; }

  bool boolean() const { return node_->b; }
  int64_t integer() const { return node_->i; }
  uint64_t unsigned_integer() const { return node_->u; }
  double number() const;  // any number as a double
  std::string_view string() const;
  std::string number_text() const;  // a number as content wrote it, near enough for messages

  // Arrays and objects
  size_t size() const { return type() == Type::array || type() == Type::object ? node_->kids.count : 0; }
  Value operator[](size_t i) const;  // i < size()
  std::string_view key() const;      // of an object member
  Value find(std::string_view key) const;  // an object's member, or an empty Value
  bool contains(std::string_view key) const { return static_cast<bool>(find(key)); }
  // An object's member whose key appears twice, or an empty Value.
  Value duplicate() const;

 private:
  const Tree* tree_ = nullptr;
  const Node* node_ = nullptr;
};

// Arrays and objects inside one another deeper than the parse allows.
class TooDeep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Tree {
 public:
  // Throws std::runtime_error with nlohmann's "line L, column C: ..." text on malformed input, and
  // TooDeep for arrays and objects nested more than `max_depth` levels.
  static Tree parse(std::string_view text, int max_depth = 128);
  Value root() const { return Value(this, &nodes_.back()); }

 private:
  friend class Value;
  friend struct Builder;
  std::vector<Node> nodes_;
  std::string strings_;
};

}  // namespace bh::engine::json
