#pragma once
// Reads an animator's state machine and clips from the JSON form described in content/ANIMATION.md.
#include <memory>
#include <string>
#include <string_view>

#include "platform/Animation.h"
#include "platform/Assets.h"

namespace bh::engine {

struct ControllerParse {
  std::shared_ptr<AnimatorController> controller;  // null on an error
  std::string error;  // "<where>: <place in the file>: <what is wrong>"
};

// `where` names the file in the error (its content path).
ControllerParse parse_animator_controller(std::string_view text, std::string_view where);

// An animator controller file of content, read once when content is loaded.
class AnimatorControllerFile : public AnimationAsset {
 public:
  AnimatorControllerFile(std::string path, std::shared_ptr<const AnimatorController> controller)
      : AnimationAsset(std::move(path)), controller_(std::move(controller)) {}
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

 private:
  std::shared_ptr<const AnimatorController> controller_;
};

}  // namespace bh::engine
