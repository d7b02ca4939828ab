#pragma once
// Holds the app's information records and opens the rate, more-games and privacy-policy pages.
#include <memory>
#include <string>

#include "game/links/AppInfo.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Registry.h"

namespace bh {

class InformationProvider : public Component {
 public:
  // --- authored. Records are shared: the class-level selectedAppInfo is the record itself and
  // stays valid after this component's scene is gone.
  std::shared_ptr<AppInfo> androidAppInfo = std::make_shared<AppInfo>();
  std::string iOSAppID;  // the other mobile platform's; not read here
  std::shared_ptr<AppInfo> iOSAppInfo = std::make_shared<AppInfo>();

  // The record the three operations use: the latest created provider's. None before the first.
  static inline RuntimeStatic<std::shared_ptr<AppInfo>> selectedAppInfo{{}};

  void on_create() override;

  static void OpenRateUs();
  static void OpenMoreFun();
  static void OpenPrivacyPolicy();

  static void describe(Fields<InformationProvider>& f) {
    f.optional("androidAppInfo", &InformationProvider::androidAppInfo);
    f.optional("iOSAppID", &InformationProvider::iOSAppID);
    f.optional("iOSAppInfo", &InformationProvider::iOSAppInfo);
  }
};

}  // namespace bh
