#pragma once
// Keeps its object (the settings' ad demo entry) out of sight unless the ad manager's diagnostics
// are switched on: players never see the ad test buttons, testers with --ads-debug do.
#include "platform/Component.h"
#include "platform/Registry.h"

namespace bh {

class AdsDebugOnly : public Component {
 public:
  void on_create() override;

  static void describe(Fields<AdsDebugOnly>& f);
};

}  // namespace bh
