#include "game/shell/register_shell_types.h"

#include "game/shell/FakeLoadingScript.h"
#include "game/shell/SoundManager.h"

namespace bh {

void register_shell_types(TypeRegistry& types) {
  types.component<SoundManager>("SoundManager");
  types.component<FakeLoadingScript>("FakeLoadingScript");
}

}  // namespace bh
