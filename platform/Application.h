#pragma once
// The application and the device: quitting, the bundle identifier, links, reachability, the screen.
#include <string>
#include <string_view>

namespace bh {

namespace app {
// Asks the application to quit; takes effect after the current frame.
void quit();
// The running app's bundle identifier (a setting of the build, e.g. "com.barkhaus.game").
const std::string& bundle_identifier();
// Passes the link unchanged to the system's opener (browser or store). Never through a shell.
void open_url(std::string_view url);

enum class Reachability { not_reachable = 0, carrier_data = 1, local_area_network = 2 };
Reachability internet_reachability();
}  // namespace app

namespace screen {
int width();              // pixels
int height();             // pixels
float dpi();              // dots per inch
int refresh_rate();       // Hz, of the current resolution
constexpr int kNeverSleep = -1;
int sleep_timeout();      // seconds, or kNeverSleep
void set_sleep_timeout(int seconds);
int target_frame_rate();  // -1: the platform's default
void set_target_frame_rate(int fps);
}  // namespace screen

}  // namespace bh
