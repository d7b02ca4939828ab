#pragma once
#include <string>

#include "platform/Registry.h"

namespace bh {

// The app's information, authored. Only the three links are read by the game.
struct AppInfo {
  std::string companyName;
  std::string appName;
  std::string bundleIdentifier;  // the rate link uses the identifier the platform reports instead
  std::string icon;              // the icon's picture name, until the platform has textures
  std::string rateUsLink;        // replaced when an InformationProvider is created
  std::string moreFunLink;
  std::string privacyPolicyLink;

  static void describe(Fields<AppInfo>& f) {
    f.optional("companyName", &AppInfo::companyName);
    f.optional("appName", &AppInfo::appName);
    f.optional("bundleIdentifier", &AppInfo::bundleIdentifier);
    f.optional("icon", &AppInfo::icon);
    f.optional("rateUsLink", &AppInfo::rateUsLink);
    f.optional("moreFunLink", &AppInfo::moreFunLink);
    f.optional("privacyPolicyLink", &AppInfo::privacyPolicyLink);
  }
};

}  // namespace bh
