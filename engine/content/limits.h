#pragma once
// What one scene or prefab file may hold. Real content stays far below every one of these (the
// largest scene has about 700 objects, 6 levels of nesting, 4 components on an object, 16 entries
// in a list and 500 kB of text); they exist so that a damaged or generated file is refused with a
// message instead of exhausting the stack, the memory or the frame. content/FORMAT.md lists them.
#include <cstddef>

namespace bh::engine::limits {

inline constexpr size_t kFileBytes = 16u << 20;  // a scene or prefab file
inline constexpr int kJsonDepth = 256;           // arrays and objects inside one another (two per object level)
inline constexpr int kObjectDepth = 64;          // objects inside one another, prefab copies included
inline constexpr size_t kObjects = 20000;        // objects of one file, prefab copies included
inline constexpr size_t kComponents = 64;        // components on one object
inline constexpr size_t kListEntries = 1000;     // entries of one list field (ids, objects, bindings)
inline constexpr size_t kStringBytes = 4096;     // a string: names, tags, texts, paths, ids
inline constexpr double kNumber = 1e6;           // magnitude of any decimal number (metres, seconds, ...)
inline constexpr double kWorldDistance = 1e5;    // an object's distance from the origin, in metres
inline constexpr double kWorldScale = 1e4;       // an object's scale after its parents' scales

}  // namespace bh::engine::limits
