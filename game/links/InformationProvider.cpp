/*
 * Opens one of three links from the record of the provider created last.
 */
#include "game/links/InformationProvider.h"

#include "platform/Application.h"

namespace bh {

namespace {
// The member pointer picks the link, so the three operations share one check for a missing record.
void open(std::string AppInfo::*link) {
  const std::shared_ptr<AppInfo>& info = InformationProvider::selectedAppInfo;
  if (!info) {
    log::line("InformationProvider: no app information yet, link not opened");
    return;
  }
  app::open_url((*info).*link);
}
}  // namespace

void InformationProvider::on_create() {
  // A null record is replaced first, because the rate link is written into it below.
  if (!androidAppInfo) androidAppInfo = std::make_shared<AppInfo>();
  selectedAppInfo = androidAppInfo;
  androidAppInfo->rateUsLink = "market://details?id=" + app::bundle_identifier();
}

void InformationProvider::OpenRateUs() { open(&AppInfo::rateUsLink); }
void InformationProvider::OpenMoreFun() { open(&AppInfo::moreFunLink); }
void InformationProvider::OpenPrivacyPolicy() { open(&AppInfo::privacyPolicyLink); }

}  // namespace bh
