// DOS services, interrupt 21h, with its critical-error interrupt 24h.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace vantrel {

enum class DosError : uint16_t {
    None = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    NoMoreFiles = 18,
    WriteProtected = 19,
    GeneralFailure = 31,
    SharingViolation = 32,
};

// What a DOS call gives back: the value in AX (or DX:AX), and carry with the
// error code on failure.
template <typename T>
struct DosResult {
    T value{};
    DosError error = DosError::None;
    bool Carry() const { return error != DosError::None; }
};

enum class SeekMethod : uint8_t { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

constexpr uint8_t AttributeReadOnly = 0x01;
constexpr uint8_t AttributeHidden = 0x02;
constexpr uint8_t AttributeSystem = 0x04;
constexpr uint8_t AttributeDirectory = 0x10;
constexpr uint8_t AttributeArchive = 0x20;

// Open modes: AL of AH=3Dh, BX of AX=6C00h. Bits 0-2 the access, bits 4-6
// the sharing mode: while a handle opened "deny all" is open, no other
// program gets the file; DOS retries a while before it gives the second
// one a sharing violation.
constexpr uint16_t AccessReadOnly = 0x00;
constexpr uint16_t AccessWriteOnly = 0x01;
constexpr uint16_t AccessReadWrite = 0x02;
constexpr uint16_t AccessMask = 0x07;
constexpr uint16_t ShareCompatibility = 0x00;
constexpr uint16_t ShareDenyAll = 0x10;
constexpr uint16_t ShareDenyWrite = 0x20;
constexpr uint16_t ShareMask = 0x70;
// Bit 3, which DOS keeps reserved, asks this DOS for appending: every write
// on the handle lands at the file's end, wherever the position stands.
constexpr uint16_t OpenAppend = 0x08;

// The action of AX=6C00h in DL: the low nibble when the file exists, the
// high nibble when it does not. An existing file is replaced (emptied) only
// once the open holds it in its sharing mode.
constexpr uint8_t IfExistsFail = 0x00;
constexpr uint8_t IfExistsOpen = 0x01;
constexpr uint8_t IfExistsReplace = 0x02;
constexpr uint8_t IfExistsMask = 0x0F;
constexpr uint8_t IfMissingFail = 0x00;
constexpr uint8_t IfMissingCreate = 0x10;
constexpr uint8_t IfMissingMask = 0xF0;

constexpr size_t DtaSize = 43;
constexpr size_t DtaSizeOffset = 0x1A;
constexpr size_t DtaNameOffset = 0x1E;

// The character that sounds the bell when written to the console.
constexpr uint8_t BellCharacter = 0x07;

constexpr uint8_t CriticalErrorVector = 0x24;
constexpr uint8_t CriticalErrorIgnore = 0;
constexpr uint8_t CriticalErrorFail = 3;

// A critical-error handler as a program installs it on interrupt 24h: it gets
// the DOS error and answers with the action in AL.
using CriticalErrorHandler = std::function<uint8_t(DosError)>;

class Dos {
public:
    virtual ~Dos() = default;

    // The text typed after the program's name, up to (not including) the CR.
    virtual std::string CommandTail() = 0;

    virtual void SetDiskTransferArea(std::span<uint8_t, DtaSize> buffer) = 0;                        // AH=1Ah
    virtual DosResult<uint16_t> FindFirst(std::string_view asciizName, uint16_t attributeMask) = 0;  // AH=4Eh

    virtual FarPtr GetVector(uint8_t number) = 0;               // AH=35h
    virtual void SetVector(uint8_t number, FarPtr vector) = 0;  // AH=25h
    // Gives program code a far address that DOS can call as an interrupt 24h
    // handler; the program then installs it with SetVector.
    virtual FarPtr RegisterCriticalErrorHandler(CriticalErrorHandler handler) = 0;

    virtual DosResult<uint16_t> Create(std::string_view asciizName, uint16_t attribute) = 0;  // AH=3Ch
    virtual DosResult<uint16_t> Open(std::string_view asciizName, uint8_t accessMode) = 0;    // AH=3Dh
    // AX=6C00h extended open/create: openMode in BX, the attribute of a new
    // file in CX, the action in DL.
    virtual DosResult<uint16_t> ExtendedOpen(std::string_view asciizName, uint16_t openMode,
                                             uint16_t attribute, uint8_t action) = 0;
    virtual DosResult<uint16_t> Close(uint16_t handle) = 0;                                  // AH=3Eh
    virtual DosResult<uint16_t> Read(uint16_t handle, std::span<uint8_t> buffer) = 0;        // AH=3Fh
    virtual DosResult<uint16_t> Write(uint16_t handle, std::span<const uint8_t> bytes) = 0;  // AH=40h
    // AH=42h. Positions are 64-bit so that files of 2 GiB and more keep their size.
    virtual DosResult<int64_t> Seek(uint16_t handle, SeekMethod method, int64_t offset) = 0;
    virtual DosResult<uint16_t> GetVersion() = 0;             // AH=30h: AL major, AH minor
    virtual void DirectConsoleOutput(uint8_t character) = 0;  // AH=06h

    // Program termination runs these, last registered first.
    virtual void RegisterExitRoutine(std::function<void()> routine) = 0;
    // Program end (AH=4Ch) runs the exit routines once.
    virtual void RunExitRoutines() = 0;
};

}  // namespace vantrel
