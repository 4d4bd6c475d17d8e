// Facts about the host machine, each read by one small function from /sys
// and /proc (the root can be a fake tree in tests).
#pragma once

#include <cstdint>
#include <filesystem>

namespace vantrel {

// BIOS equipment word built from the host's floppy, serial and parallel devices.
uint16_t HostEquipmentWord(const std::filesystem::path& root = "/");

}  // namespace vantrel
