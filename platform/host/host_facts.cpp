// Host facts (not yet built): an equipment word with no devices.
#include "platform/host/host_facts.h"

namespace vantrel {

uint16_t HostEquipmentWord(const std::filesystem::path&) { return 0; }

}  // namespace vantrel
