#include "game/links/register_links_types.h"

#include <memory>
#include <string>

#include "game/links/InformationProvider.h"

namespace bh {

namespace {

// The app information as content writes it.
struct AppInfoRecord {
  std::string companyName, appName, bundleIdentifier, icon, rateUsLink, moreFunLink, privacyPolicyLink;
  std::shared_ptr<AppInfo> make() const {
    return std::make_shared<AppInfo>(
        AppInfo{companyName, appName, bundleIdentifier, icon, rateUsLink, moreFunLink, privacyPolicyLink});
  }
  static void describe(Fields<AppInfoRecord>& f) {
    f.optional("companyName", &AppInfoRecord::companyName);
    f.optional("appName", &AppInfoRecord::appName);
    f.optional("bundleIdentifier", &AppInfoRecord::bundleIdentifier);
    f.optional("icon", &AppInfoRecord::icon);
    f.optional("rateUsLink", &AppInfoRecord::rateUsLink);
    f.optional("moreFunLink", &AppInfoRecord::moreFunLink);
    f.optional("privacyPolicyLink", &AppInfoRecord::privacyPolicyLink);
  }
};

// The provider shares its records (the class-level selectedAppInfo outlives its scene); content
// holds them as plain records, which become the shared ones when the provider is created.
struct AuthoredInformationProvider final : InformationProvider {
  AppInfoRecord android, ios;
  void on_create() override {
    androidAppInfo = android.make();
    iOSAppInfo = ios.make();
    InformationProvider::on_create();
  }
  static void describe(Fields<AuthoredInformationProvider>& f) {
    f("androidAppInfo", &AuthoredInformationProvider::android);
    f.optional("iOSAppID", &InformationProvider::iOSAppID);
    f.optional("iOSAppInfo", &AuthoredInformationProvider::ios);
  }
};

}  // namespace

void register_links_types(TypeRegistry& types) {
  types.record<AppInfoRecord>("AppInfo");
  types.component<AuthoredInformationProvider>("InformationProvider");
}

}  // namespace bh
