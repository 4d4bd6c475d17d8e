// A PC model for tests: the adapter, BIOS answers, keyboard queue, files in a
// temporary directory and injected critical errors are all chosen by the test,
// and every BIOS and DOS call is recorded.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emulated/cmos.h"
#include "platform/emulated/cpu.h"
#include "platform/emulated/drivers.h"
#include "platform/emulated/graphics.h"
#include "platform/host/dos.h"
#include "platform/pc.h"

namespace vantrel {

// What the video hardware and BIOS of one machine answer.
struct AdapterConfig {
    uint8_t crtPort = 0xD4;            // 0040:0063h
    bool herculesToggles = false;      // bit 7 of 3BAh changes with vertical sync
    int herculesToggleAfterReads = 100;
    bool hasDisplayCombination = false;  // INT 10h AX=1A00h present
    uint8_t displayCombinationAl = 0x1A;
    uint8_t activeDisplayCode = 0;
    bool hasEgaBios = false;           // INT 10h AH=12h BL=10h present
    uint8_t egaBh = 0;
    uint8_t egaMemory = 3;
    uint8_t egaSwitches = 0x09;
    uint8_t columns = 80;
    uint8_t activePage = 0;
    uint8_t mode = 3;
};

enum class Adapter {
    Monochrome, Hercules, Cga, EgaColor, EgaMono, EgaCgaMonitor, VgaColor, VgaMono, McgaColor,
    McgaMono, Ibm8514
};
AdapterConfig AdapterPreset(Adapter adapter);

// One entry of the shared event log: BIOS and DOS calls, port writes,
// interrupt flag changes and video stores, in the order they happened.
struct PcEvent {
    std::string text;
};

class EmulatedPorts final : public Ports {
public:
    using Reader = std::function<uint8_t()>;
    using Writer = std::function<void(uint8_t)>;
    explicit EmulatedPorts(std::vector<std::string>& log) : log_(log) {}
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;
    // Devices attach their ports here.
    void Attach(uint16_t port, Reader reader, Writer writer);
    int ReadCount(uint16_t port) const;
    // Bytes written to a port, in order.
    std::vector<uint8_t> Written(uint16_t port) const;

private:
    std::vector<std::string>& log_;
    std::map<uint16_t, Reader> readers_;
    std::map<uint16_t, Writer> writers_;
    std::map<uint16_t, int> reads_;
    std::map<uint16_t, std::vector<uint8_t>> written_;
};


class EmulatedVideoBios final : public VideoBios {
public:
    EmulatedVideoBios(AdapterConfig& config, std::vector<std::string>& log) : config_(config), log_(log) {}
    VideoModeInfo GetVideoMode() override;
    void SetBlink(uint8_t bl) override;
    DisplayCombination ReadDisplayCombination() override;
    EgaInfo GetEgaInfo() override;
    void SetCursorShape(uint8_t startLine, uint8_t endLine) override;
    bool CursorHidden() const { return cursorHidden_; }

private:
    AdapterConfig& config_;
    std::vector<std::string>& log_;
    bool cursorHidden_ = false;
};

class EmulatedDisplay final : public Display {
public:
    void Present() override {
        ++presents_;
        if (onPresent) onPresent();
    }
    // Called at every Present, so a test can look at each finished drawing.
    std::function<void()> onPresent;
    void WholeScreenSaved() override { ++saves_; }
    void WholeScreenRestored() override { ++restores_; }
    int Presents() const { return presents_; }
    int Saves() const { return saves_; }
    int Restores() const { return restores_; }

private:
    int presents_ = 0, saves_ = 0, restores_ = 0;
};

class EmulatedKeyboard final : public Keyboard {
public:
    explicit EmulatedKeyboard(std::vector<std::string>& log) : log_(log) {}
    std::optional<uint16_t> PeekKey() override;
    uint16_t ReadKey() override;
    // Keys already waiting in the BIOS buffer.
    void TypeAhead(std::vector<uint16_t> keys);
    // Keys that arrive only once the program waits for one, one per wait.
    void TypeLater(std::vector<uint16_t> keys);
    // Called when a program waits (before a later key is delivered).
    void OnWait(std::function<void()> hook) { onWait_ = std::move(hook); }
    // Waits that found no key left and got Esc.
    int ExhaustedWaits() const { return exhausted_; }
    int Waits() const { return waits_; }

private:
    std::vector<std::string>& log_;
    std::deque<uint16_t> buffer_;
    std::deque<uint16_t> later_;
    std::function<void()> onWait_;
    int exhausted_ = 0;
    int waits_ = 0;
};

// DOS on a temporary directory: host file semantics plus call recording,
// a settable version and critical errors injected into chosen calls.
class EmulatedDos final : public Dos {
public:
    EmulatedDos(RealModeMemory& memory, const std::filesystem::path& root, std::vector<std::string>& log);
    std::string CommandTail() override { return commandTail_; }
    void SetDiskTransferArea(std::span<uint8_t, DtaSize> buffer) override;
    DosResult<uint16_t> FindFirst(std::string_view asciizName, uint16_t attributeMask) override;
    FarPtr GetVector(uint8_t number) override;
    void SetVector(uint8_t number, FarPtr vector) override;
    FarPtr RegisterCriticalErrorHandler(CriticalErrorHandler handler) override;
    DosResult<uint16_t> Create(std::string_view asciizName, uint16_t attribute) override;
    DosResult<uint16_t> Open(std::string_view asciizName, uint8_t accessMode) override;
    DosResult<uint16_t> Close(uint16_t handle) override;
    DosResult<uint16_t> Read(uint16_t handle, std::span<uint8_t> buffer) override;
    DosResult<uint16_t> Write(uint16_t handle, std::span<const uint8_t> bytes) override;
    DosResult<int64_t> Seek(uint16_t handle, SeekMethod method, int64_t offset) override;
    DosResult<uint16_t> GetVersion() override;
    void DirectConsoleOutput(uint8_t character) override;
    void RegisterExitRoutine(std::function<void()> routine) override;
    void RunExitRoutines() override;

    void SetCommandTail(std::string tail) { commandTail_ = std::move(tail); }
    void SetVersion(uint8_t major, uint8_t minor) { major_ = major, minor_ = minor; }
    // The n-th (1-based) call of the named function ("3Fh", "40h", "3Ch",
    // "3Dh", "42h", "4Eh", "3Eh") from now on meets a critical error; with
    // sticky every later call of it does too.
    void InjectCriticalError(const std::string& function, int nthCall, bool sticky = false);
    // Reads return at most this many bytes per call (0: no limit).
    void SetShortReads(size_t maxBytes) { shortReads_ = maxBytes; }
    int Bells() const { return bells_; }
    int UserPrompts() const { return host_.UserPromptCount(); }
    int CriticalErrors() const { return criticalErrors_; }
    int ExitRoutinesRegistered() const { return exitRegistered_; }
    int OpenHandles() const { return openHandles_; }

private:
    bool Critical(const std::string& function);
    HostDos host_;
    std::vector<std::string>& log_;
    std::string commandTail_;
    uint8_t major_ = 5, minor_ = 0;
    struct Injection { int countdown; bool sticky; };
    std::map<std::string, Injection> injections_;
    size_t shortReads_ = 0;
    int bells_ = 0;
    int criticalErrors_ = 0;
    int exitRegistered_ = 0;
    int openHandles_ = 0;
};


// Standard error as a string the test reads.
class EmulatedErrorOutput final : public ErrorOutput {
public:
    void Write(std::string_view text) override { text_ += text; }
    const std::string& str() const { return text_; }
    void str(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

// Standard output as a string the test reads.
class EmulatedStandardOutput final : public StandardOutput {
public:
    bool Write(std::string_view text) override {
        text_ += text;
        return true;
    }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

constexpr uint16_t HerculesStatusPortNumber = 0x3BA;
constexpr uint16_t CgaStatusPortNumber = 0x3DA;

class EmulatedPc {
    std::filesystem::path root_;
    AdapterConfig adapter_;

public:
    explicit EmulatedPc(Adapter adapter = Adapter::VgaColor);
    ~EmulatedPc();
    EmulatedPc(const EmulatedPc&) = delete;
    EmulatedPc& operator=(const EmulatedPc&) = delete;

    Pc& pc() { return pc_; }
    // Chooses the adapter; call before the program's first screen routine.
    void SetAdapter(const AdapterConfig& config);
    AdapterConfig& adapter() { return adapter_; }

    // Text screen (80x25 at the active text segment) as 25 lines of text;
    // code page 437 bytes are kept as they are.
    std::string ScreenText(uint16_t segment = 0) const;
    std::string RowText(int row, uint16_t segment = 0) const;
    uint8_t CharAt(int row, int column, uint16_t segment = 0) const;
    uint8_t AttributeAt(int row, int column, uint16_t segment = 0) const;
    // Fills the screen with a recognisable picture of the user's own.
    void FillUserScreen(uint16_t segment = 0);

    // Writes a file into the temporary directory (path relative to it).
    std::filesystem::path AddFile(const std::string& relativePath, const std::string& bytes);
    void SetReadOnly(const std::string& relativePath, bool readOnly);
    std::string ReadFile(const std::string& relativePath) const;
    bool FileExists(const std::string& relativePath) const;
    const std::filesystem::path& Root() const { return root_; }

    RealModeMemory memory;
    std::vector<std::string> log;
    EmulatedPorts ports{log};
    EmulatedCpu cpu{log};
    EmulatedVideoBios videoBios{adapter_, log};
    EmulatedDisplay display;
    EmulatedKeyboard keyboard{log};
    std::unique_ptr<EmulatedDos> dosOwned;
    EmulatedDos& dos;
    EmulatedDrivers drivers{memory, log};
    EmulatedCmos cmos{log};
    EmulatedGraphics graphics{memory, log};
    EmulatedErrorOutput errorOutput;
    EmulatedStandardOutput standardOutput;
    // Log every store into video memory with the interrupt flag as it was.
    bool logVideoWrites = false;

private:
    uint16_t DefaultSegment() const;
    Pc pc_;
    int herculesReads_ = 0;
    int retraceReads_ = 0;
};

}  // namespace vantrel
