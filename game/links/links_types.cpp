/*
 * Registers the link provider and its record under the names content uses.
 */
#include "game/links/links_types.h"

#include "game/links/InformationProvider.h"

namespace bh {

void register_links_types(TypeRegistry& types) {
  types.record<AppInfo>("AppInfo");
  types.component<InformationProvider>("InformationProvider");
}

}  // namespace bh
