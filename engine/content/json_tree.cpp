/*
 * Turns JSON text into a flat array of nodes plus one string buffer, and reads them back through
 * Value. Builder receives the parser's events, keeps the children of unfinished containers on a
 * stack, and moves them to the node array as one run when their container closes. A container is
 * therefore stored after its children, and the root comes last, which is where Tree::root looks.
 * Values and the string views they return point into the Tree, so they hold only while it stays
 * alive and in place.
 */
#include "engine/content/json_tree.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>
#include <unordered_set>

namespace bh::engine::json {

// Integers beyond 2^53 may be rounded here. Anything that is not a number gives 0, so callers that
// care test the type first.
double Value::number() const {
  switch (type()) {
    case Type::integer: return static_cast<double>(node_->i);
    case Type::unsigned_integer: return static_cast<double>(node_->u);
    case Type::floating: return node_->d;
    default: return 0;
  }
}

std::string_view Value::string() const {
  return std::string_view(tree_->strings_).substr(node_->str.offset, node_->str.size);
}

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// so 0.1 stays "0.1"; 32 characters are enough for that form.
std::string Value::number_text() const {
  switch (type()) {
    case Type::integer: return std::to_string(node_->i);
    case Type::unsigned_integer: return std::to_string(node_->u);
    case Type::floating: {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, node_->d);
      return std::string(buf, r.ptr);
    }
    default: return "";
  }
}

// Children lie side by side, so the i-th is plain pointer arithmetic. The index is not checked.
Value Value::operator[](size_t i) const { return Value(tree_, &tree_->nodes_[node_->kids.first + i]); }

std::string_view Value::key() const {
  return std::string_view(tree_->strings_).substr(node_->key_offset, node_->key_size);
}

// A linear scan in file order: with a repeated key the first one wins. The Value itself must not
// be empty, since type() reads the node.
Value Value::find(std::string_view k) const {
  if (type() != Type::object) return {};
  for (uint32_t i = 0; i < node_->kids.count; ++i) {
    Value m = (*this)[i];
    if (m.key() == k) return m;
  }
  return {};
}

// The stored number counts from the object's first child, so it goes through operator[] like any
// other member index.
Value Value::duplicate() const {
  return type() == Type::object && node_->duplicate != UINT32_MAX ? (*this)[node_->duplicate] : Value();
}

struct Builder final : nlohmann::json_sax<nlohmann::json> {
  Builder(Tree& t, int max_depth) : tree(t), max_depth(max_depth) {}

  Tree& tree;
  int max_depth;
  bool too_deep = false;
  struct Open {
    Node node;
    size_t start;  // its first child in `pending`
  };
  std::vector<Node> pending;  // children of the open containers, innermost last
  std::vector<Open> open;
  Node key_holder;            // the key waiting for its value
  bool has_key = false;
  std::string error;

  uint32_t store(const std::string& s) {
    auto offset = static_cast<uint32_t>(tree.strings_.size());
    tree.strings_ += s;
    return offset;
  }
  // Moves the waiting key onto the value that follows it. Array elements and the root find has_key
  // false and keep an empty key.
  void take_key(Node& n) {
    if (!has_key) return;
    n.key_offset = key_holder.key_offset;
    n.key_size = key_holder.key_size;
    has_key = false;
  }
  bool put(Node n) {
    take_key(n);
    (open.empty() ? tree.nodes_ : pending).push_back(n);
    return true;
  }
  bool begin(Type type) {
    // Counts the containers already open: with max_depth 2, "[[1]]" passes and a third "[" is
    // refused. Returning false stops the parser.
    if (open.size() >= static_cast<size_t>(max_depth)) {
      too_deep = true;
      return false;
    }
    Node n;
    n.type = type;
    // The key must be taken before any child arrives, because keys inside the container reuse
    // key_holder.
    take_key(n);
    n.kids = {0, 0};
    open.push_back({n, pending.size()});
    return true;
  }
  // For {"a":[1,2]}, closing the array moves 1 and 2 to nodes 0 and 1 and puts the array on
  // `pending`. Closing the object then moves the array to node 2 and stores the object itself as
  // node 3, the root.
  bool end() {
    Open o = open.back();
    open.pop_back();
    o.node.kids.first = static_cast<uint32_t>(tree.nodes_.size());
    o.node.kids.count = static_cast<uint32_t>(pending.size() - o.start);
    tree.nodes_.insert(tree.nodes_.end(), pending.begin() + static_cast<std::ptrdiff_t>(o.start), pending.end());
    pending.resize(o.start);
    if (o.node.type == Type::object) o.node.duplicate = find_duplicate(o.node.kids.first, o.node.kids.count);
    (open.empty() ? tree.nodes_ : pending).push_back(o.node);
    return true;
  }
  // Gives the index of the later of two equal keys: a, b, a gives 2. Small objects are compared
  // pairwise, which needs no allocation; larger ones use a set to avoid quadratic time.
  uint32_t find_duplicate(uint32_t first, uint32_t count) const {
    auto key = [&](uint32_t i) {
      const Node& n = tree.nodes_[first + i];
      return std::string_view(tree.strings_).substr(n.key_offset, n.key_size);
    };
    if (count <= 16) {
      for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = 0; j < i; ++j)
          if (key(i) == key(j)) return i;
      return UINT32_MAX;
    }
    std::unordered_set<std::string_view> seen;
    for (uint32_t i = 0; i < count; ++i)
      if (!seen.insert(key(i)).second) return i;
    return UINT32_MAX;
  }

  bool null() override { return put(Node{}); }
  bool boolean(bool v) override {
    Node n;
    n.type = Type::boolean;
    n.b = v;
    return put(n);
  }
  bool number_integer(number_integer_t v) override {
    Node n;
    n.type = Type::integer;
    n.i = v;
    return put(n);
  }
  bool number_unsigned(number_unsigned_t v) override {
    Node n;
    // The parser reports non-negative integers as unsigned. Those that fit are relabelled as
    // integer, so unsigned_integer is left for values above INT64_MAX.
    n.type = v <= static_cast<uint64_t>(INT64_MAX) ? Type::integer : Type::unsigned_integer;
    n.u = v;
    return put(n);
  }
  bool number_float(number_float_t v, const string_t&) override {
    Node n;
    n.type = Type::floating;
    n.d = v;
    return put(n);
  }
  bool string(string_t& s) override {
    Node n;
    n.type = Type::string;
    n.str = {store(s), static_cast<uint32_t>(s.size())};
    return put(n);
  }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text
  bool start_object(std::size_t) override { return begin(Type::object); }
  bool key(string_t& k) override {
    key_holder.key_offset = store(k);
    key_holder.key_size = static_cast<uint32_t>(k.size());
    has_key = true;
    return true;
  }
  bool end_object() override { return end(); }
  bool start_array(std::size_t) override { return begin(Type::array); }
  bool end_array() override { return end(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }
};

Tree Tree::parse(std::string_view text, int max_depth) {
  Tree t;
  t.strings_.reserve(text.size() / 2);
  Builder b(t, max_depth);
  const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &b);
  // Tested first because a depth stop also makes sax_parse return false, yet leaves no error text.
  if (b.too_deep) throw TooDeep("arrays and objects nest more than " + std::to_string(max_depth) + " deep");
  if (!parsed || t.nodes_.empty()) {
    std::string m = b.error.empty() ? "unexpected end of input" : b.error;
    // Drops everything up to and including the 15 characters of "parse error at ", so the message
    // starts with the line and column.
    if (auto at = m.find("parse error at "); at != std::string::npos) m = m.substr(at + 15);
    throw std::runtime_error(m);
  }
  return t;
}

}  // namespace bh::engine::json
