// The host's CMOS memory behind ports 70h (register select) and 71h (data),
// built from the host facts on its first read.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantrel {

class HostCmos {
public:
    explicit HostCmos(std::filesystem::path root = "/") : root_(std::move(root)) {}
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);

private:
    std::filesystem::path root_;
    std::optional<std::array<uint8_t, 128>> bytes_;
    uint8_t selected_ = 0;
};

}  // namespace vantrel
