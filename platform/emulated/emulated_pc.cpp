// The emulated PC as one object: low memory laid out as the BIOS leaves it,
// the adapter's status ports, and a temporary directory for its files.
#include "platform/emulated/emulated_pc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

fs::path MakeTempRoot() {
    std::string pattern = (fs::temp_directory_path() / "vantrel-pc-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// 3DAh bit 0: a few reads in retrace, then a few in display time.
constexpr int RetraceReads = 2;
constexpr int DisplayReads = 3;

}  // namespace

EmulatedPc::EmulatedPc(Adapter adapter)
    : root_(MakeTempRoot()),
      adapter_(AdapterPreset(adapter)),
      dosOwned(std::make_unique<EmulatedDos>(memory, root_, log)),
      dos(*dosOwned),
      pc_{memory, ports,   cpu,      videoBios,   display,       keyboard,
          dos,    drivers, graphics, errorOutput, standardOutput} {
    SetAdapter(adapter_);
    memory.WriteWord(BiosDataSegment, VideoPageLengthOffset, 4096);
    ports.Attach(HerculesStatusPortNumber, [this] {
        ++herculesReads_;
        if (!adapter_.herculesToggles) return uint8_t{0x00};
        return static_cast<uint8_t>((herculesReads_ / adapter_.herculesToggleAfterReads) % 2 ? 0x80 : 0x00);
    }, nullptr);
    ports.Attach(CgaStatusPortNumber, [this] {
        const int phase = retraceReads_++ % (RetraceReads + DisplayReads);
        return static_cast<uint8_t>(phase < RetraceReads ? 0x01 : 0x00);
    }, nullptr);
    ports.Attach(0x70, nullptr, [this](uint8_t v) { cmos.Out(0x70, v); });
    ports.Attach(0x71, [this] { return cmos.In(0x71); }, [this](uint8_t v) { cmos.Out(0x71, v); });
    for (const uint16_t port : {SequencerIndexPort, SequencerDataPort}) {
        ports.Attach(port, [this, port] { return graphics.In(port); },
                     [this, port](uint8_t v) { graphics.Out(port, v); });
    }
    memory.SetVideoWriteObserver([this](uint32_t address) {
        if (!logVideoWrites) return;
        char text[40];
        std::snprintf(text, sizeof text, "VIDEO %05Xh IF=%d", address, cpu.InterruptsEnabled() ? 1 : 0);
        log.push_back(text);
    });
}

EmulatedPc::~EmulatedPc() {
    dosOwned.reset();
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
        ::chmod(entry.path().c_str(), 0755);
    }
    ::chmod(root_.c_str(), 0755);
    fs::remove_all(root_, ec);
}

void EmulatedPc::SetAdapter(const AdapterConfig& config) {
    adapter_ = config;
    memory.WriteByte(BiosDataSegment, CrtPortOffset, config.crtPort);
}

uint16_t EmulatedPc::DefaultSegment() const {
    return adapter_.crtPort == 0xB4 ? MonoTextSegment : ColorTextSegment;
}

uint8_t EmulatedPc::CharAt(int row, int column, uint16_t segment) const {
    const uint16_t seg = segment ? segment : DefaultSegment();
    return memory.ReadByte(seg, static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2));
}

uint8_t EmulatedPc::AttributeAt(int row, int column, uint16_t segment) const {
    const uint16_t seg = segment ? segment : DefaultSegment();
    return memory.ReadByte(seg, static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2 + 1));
}

std::string EmulatedPc::RowText(int row, uint16_t segment) const {
    std::string text;
    for (int col = 1; col <= 80; ++col) text += static_cast<char>(CharAt(row, col, segment));
    return text;
}

std::string EmulatedPc::ScreenText(uint16_t segment) const {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += RowText(row, segment) + "\n";
    return text;
}

void EmulatedPc::FillUserScreen(uint16_t segment) {
    const uint16_t seg = segment ? segment : DefaultSegment();
    for (int i = 0; i < 2000; ++i) {
        const auto character = static_cast<uint8_t>('A' + i % 26);
        const auto attribute = static_cast<uint8_t>(i % 256);
        memory.WriteWord(seg, static_cast<uint16_t>(2 * i), static_cast<uint16_t>(character | attribute << 8));
    }
    log.clear();
}

fs::path EmulatedPc::AddFile(const std::string& relativePath, const std::string& bytes) {
    const fs::path path = root_ / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void EmulatedPc::SetReadOnly(const std::string& relativePath, bool readOnly) {
    ::chmod((root_ / relativePath).c_str(), readOnly ? 0444 : 0644);
}

std::string EmulatedPc::ReadFile(const std::string& relativePath) const {
    std::ifstream in(root_ / relativePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool EmulatedPc::FileExists(const std::string& relativePath) const {
    return fs::exists(root_ / relativePath);
}

}  // namespace vantrel
