#pragma once
// Marks a fire object in content; it has no behaviour and nothing looks it up.
#include "platform/Component.h"

namespace bh {

class fire : public Component {};

}  // namespace bh
