#pragma once
// What the player presses on a desktop: the keys of the game's buttons as the window's input has
// them now, which the settings' Controls card lists and rebinds. Without a window nothing is bound
// and every answer is empty.
#include <string>
#include <string_view>

namespace bh::controls {

// The name of the key that presses the button object named `button` ("E", "Space"); "" when none.
std::string key_for(std::string_view button);
// The next key pressed becomes the key of `button` (with every other button that key pressed),
// and the choice is stored on the device; asking again for the same button stops waiting.
void rebind(std::string_view button);
// The button whose new key is awaited; "" when none.
std::string rebinding();
// Every key back to the game's own (content/keys.json); the stored choices are forgotten.
void reset();
// One line each for the mouse's and the game controller's buttons and sticks.
std::string mouse_and_controller();

}  // namespace bh::controls
