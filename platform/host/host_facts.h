// Facts about the host machine, each read by one small function from /sys,
// /proc and /dev under a root that tests can point at a fake tree. A fact
// that cannot be read counts as absent (0, false or empty).
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {

// Floppy drives, /sys/block/fd*, in name order: the size of each in
// 512-byte sectors (0 when unknown).
std::vector<uint64_t> HostFloppySectors(const std::filesystem::path& root = "/");
// Fixed disks: /sys/block entries backed by a device and not removable.
int HostFixedDisks(const std::filesystem::path& root = "/");
// The "fpu" flag of the first processor in /proc/cpuinfo.
bool HostHasFpu(const std::filesystem::path& root = "/");
// MemTotal and MemAvailable of /proc/meminfo, in kilobytes.
uint64_t HostMemTotalKilobytes(const std::filesystem::path& root = "/");
uint64_t HostMemAvailableKilobytes(const std::filesystem::path& root = "/");
// The limits of this process on its memory, in bytes (UINT64_MAX: none):
// RLIMIT_AS and RLIMIT_DATA.
struct ProcessMemoryLimits {
    uint64_t addressSpaceBytes = UINT64_MAX;
    uint64_t dataBytes = UINT64_MAX;
};
ProcessMemoryLimits HostProcessMemoryLimits();
// What this process could still allocate, in bytes: the least of
// MemAvailable, the room left under its address-space and data limits (from
// VmSize and VmData of /proc/self/status), and the room left under the
// memory.max of its cgroup and of every cgroup above it (cgroup v2).
uint64_t HostFreeDataBytes(const std::filesystem::path& root, const ProcessMemoryLimits& limits);
// Serial ports: /sys/class/tty/ttyS* whose type is not 0.
int HostSerialPorts(const std::filesystem::path& root = "/");
// Parallel ports: /dev/parport*.
int HostParallelPorts(const std::filesystem::path& root = "/");

// CMOS drive type (1 to 5) of a floppy drive of that many sectors; 4 (3-1/2
// inch 1.44 MB) when the size says nothing.
uint8_t FloppyTypeFromSectors(uint64_t sectors);

// BIOS equipment word built from the host's floppy, serial and parallel
// devices and its coprocessor, each capped at its field's width.
uint16_t HostEquipmentWord(const std::filesystem::path& root = "/");
// The 128 bytes of CMOS memory built from the host facts.
std::array<uint8_t, 128> HostCmosBytes(const std::filesystem::path& root = "/");

}  // namespace vantrel
