// The Linux host as a PC: the terminal is the display, standard input the
// keyboard, the host file system the disk.
#pragma once

#include <memory>
#include <string>

#include "platform/host/dos.h"
#include "platform/host/keyboard.h"
#include "platform/host/terminal.h"
#include "platform/pc.h"

namespace vantrel {

// What kind of display the terminal makes.
enum class HostDisplayKind { VgaColor, VgaMono };

class HostPorts final : public Ports {
public:
    explicit HostPorts(HostTerminal& terminal) : terminal_(terminal) {}
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

private:
    HostTerminal& terminal_;
};

class HostCpu final : public Cpu {
public:
    // Single-threaded: the interrupt flag is bookkeeping only.
    void DisableInterrupts() override { interruptFlag_ = false; }
    void EnableInterrupts() override { interruptFlag_ = true; }
    bool InterruptsEnabled() const override { return interruptFlag_; }

private:
    bool interruptFlag_ = true;
};

class HostVideoBios final : public VideoBios {
public:
    HostVideoBios(HostTerminal& terminal, HostDisplayKind kind) : terminal_(terminal), kind_(kind) {}
    VideoModeInfo GetVideoMode() override;
    void SetBlink(uint8_t bl) override;
    DisplayCombination ReadDisplayCombination() override;
    EgaInfo GetEgaInfo() override;
    void SetCursorShape(uint8_t startLine, uint8_t endLine) override;

private:
    HostTerminal& terminal_;
    HostDisplayKind kind_;
};

class HostDrivers final : public Drivers {
public:
    // No expanded or extended memory manager on the host.
    void Int67(Registers& regs) override { regs.SetAh(0x80); }
    void Int2F(Registers& regs) override { regs.SetAl(0x00); }
    void CallXms(Registers& regs) override { regs.ax = 0; }
};

class HostPc {
public:
    HostPc(int argc, char** argv);
    ~HostPc();
    HostPc(const HostPc&) = delete;
    HostPc& operator=(const HostPc&) = delete;

    Pc& pc() { return pc_; }
    // The text after the program name, as DOS would hand it over.
    const std::string& CommandTail() const { return commandTail_; }

private:
    std::string commandTail_;
    RealModeMemory memory_;
    HostTerminal terminal_;
    HostDisplayKind kind_;
    HostPorts ports_;
    HostCpu cpu_;
    HostVideoBios videoBios_;
    HostKeyboard keyboard_;
    HostDos dos_;
    HostDrivers drivers_;
    Pc pc_;
};

}  // namespace vantrel
