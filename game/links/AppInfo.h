#pragma once
#include <string>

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
};

}  // namespace bh
