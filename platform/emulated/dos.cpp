// Emulated DOS: the host file semantics on a temporary directory, with every
// call recorded and critical errors injected where a test asks.
#include "platform/emulated/emulated_pc.h"

#include <cstdio>

namespace vantrel {

namespace {
std::string Asciiz(std::string_view name) { return std::string(name.substr(0, name.find('\0'))); }
}  // namespace

EmulatedDos::EmulatedDos(RealModeMemory& memory, const std::filesystem::path& root,
                         std::vector<std::string>& log)
    : host_(memory, root, root, ""), log_(log) {}

void EmulatedDos::InjectCriticalError(const std::string& function, int nthCall, bool sticky) {
    injections_[function] = {nthCall, sticky};
}

bool EmulatedDos::Critical(const std::string& function) {
    const auto it = injections_.find(function);
    if (it == injections_.end()) return false;
    if (--it->second.countdown > 0) return false;
    if (!it->second.sticky) injections_.erase(it);
    ++criticalErrors_;
    log_.push_back("INT 24h");
    host_.RaiseCriticalError(DosError::GeneralFailure);
    return true;
}

void EmulatedDos::SetDiskTransferArea(std::span<uint8_t, DtaSize> buffer) {
    log_.push_back("INT 21h AH=1Ah");
    host_.SetDiskTransferArea(buffer);
}

DosResult<uint16_t> EmulatedDos::FindFirst(std::string_view asciizName, uint16_t attributeMask) {
    char text[24];
    std::snprintf(text, sizeof text, " CX=%04Xh", attributeMask);
    log_.push_back("INT 21h AH=4Eh " + Asciiz(asciizName) + text);
    if (Critical("4Eh")) return {0, DosError::GeneralFailure};
    return host_.FindFirst(asciizName, attributeMask);
}

FarPtr EmulatedDos::GetVector(uint8_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "INT 21h AH=35h AL=%02Xh", number);
    log_.push_back(text);
    return host_.GetVector(number);
}

void EmulatedDos::SetVector(uint8_t number, FarPtr vector) {
    char text[48];
    std::snprintf(text, sizeof text, "INT 21h AH=25h AL=%02Xh %04X:%04X", number, vector.segment,
                  vector.offset);
    log_.push_back(text);
    host_.SetVector(number, vector);
}

FarPtr EmulatedDos::RegisterCriticalErrorHandler(CriticalErrorHandler handler) {
    return host_.RegisterCriticalErrorHandler(std::move(handler));
}

DosResult<uint16_t> EmulatedDos::Create(std::string_view asciizName, uint16_t attribute) {
    char text[24];
    std::snprintf(text, sizeof text, " CX=%04Xh", attribute);
    log_.push_back("INT 21h AH=3Ch " + Asciiz(asciizName) + text);
    if (Critical("3Ch")) return {0, DosError::WriteProtected};
    auto result = host_.Create(asciizName, attribute);
    if (!result.Carry()) ++openHandles_;
    return result;
}

DosResult<uint16_t> EmulatedDos::Open(std::string_view asciizName, uint8_t accessMode) {
    char text[24];
    std::snprintf(text, sizeof text, " AL=%02Xh", accessMode);
    log_.push_back("INT 21h AH=3Dh " + Asciiz(asciizName) + text);
    if (Critical("3Dh")) return {0, DosError::GeneralFailure};
    auto result = host_.Open(asciizName, accessMode);
    if (!result.Carry()) ++openHandles_;
    return result;
}

DosResult<uint16_t> EmulatedDos::ExtendedOpen(std::string_view asciizName, uint16_t openMode,
                                              uint16_t attribute, uint8_t action) {
    char text[48];
    std::snprintf(text, sizeof text, " BX=%04Xh CX=%04Xh DL=%02Xh", openMode, attribute, action);
    log_.push_back("INT 21h AX=6C00h " + Asciiz(asciizName) + text);
    if (Critical("6Ch")) return {0, DosError::GeneralFailure};
    auto result = host_.ExtendedOpen(asciizName, openMode, attribute, action);
    if (!result.Carry()) ++openHandles_;
    return result;
}

DosResult<uint16_t> EmulatedDos::Close(uint16_t handle) {
    log_.push_back("INT 21h AH=3Eh BX=" + std::to_string(handle));
    if (Critical("3Eh")) return {0, DosError::GeneralFailure};
    auto result = host_.Close(handle);
    if (!result.Carry() && handle >= 5) --openHandles_;
    return result;
}

DosResult<uint16_t> EmulatedDos::Read(uint16_t handle, std::span<uint8_t> buffer) {
    log_.push_back("INT 21h AH=3Fh BX=" + std::to_string(handle) + " CX=" + std::to_string(buffer.size()));
    if (Critical("3Fh")) return {0, DosError::GeneralFailure};
    if (shortReads_ != 0 && buffer.size() > shortReads_) buffer = buffer.first(shortReads_);
    return host_.Read(handle, buffer);
}

DosResult<uint16_t> EmulatedDos::Write(uint16_t handle, std::span<const uint8_t> bytes) {
    log_.push_back("INT 21h AH=40h BX=" + std::to_string(handle) + " CX=" + std::to_string(bytes.size()));
    if (Critical("40h")) return {0, DosError::WriteProtected};
    return host_.Write(handle, bytes);
}

DosResult<int64_t> EmulatedDos::Seek(uint16_t handle, SeekMethod method, int64_t offset) {
    log_.push_back("INT 21h AH=42h BX=" + std::to_string(handle) + " AL=" +
                   std::to_string(static_cast<int>(method)) + " " + std::to_string(offset));
    if (Critical("42h")) return {0, DosError::GeneralFailure};
    return host_.Seek(handle, method, offset);
}

DosResult<uint16_t> EmulatedDos::GetVersion() {
    log_.push_back("INT 21h AH=30h");
    return {static_cast<uint16_t>(minor_ << 8 | major_), DosError::None};
}

void EmulatedDos::DirectConsoleOutput(uint8_t character) {
    log_.push_back("INT 21h AH=06h DL=" + std::to_string(character));
    if (character == 7) ++bells_;
}

void EmulatedDos::RegisterExitRoutine(std::function<void()> routine) {
    ++exitRegistered_;
    host_.RegisterExitRoutine(std::move(routine));
}

void EmulatedDos::RunExitRoutines() { host_.RunExitRoutines(); }

}  // namespace vantrel
