#pragma once
// A panel of buttons that calls every ad operation by hand, plus two panel utilities.
#include <string>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Registry.h"

namespace bh {

class DemoCalling : public Component {
 public:
  void ShowBanner();
  void ShowSmartBanner();
  void ShowAdoptiveBanner();
  void HideBanner();
  void ShowInterstitial();
  void ShowRewardBasedVideo();
  void ChangeObjectActiveStatus(GameObject* _obj);
  void LoadScene(std::string name);

  static void describe(Fields<DemoCalling>& f);

 private:
  void CompletedMethod();
};

}  // namespace bh
