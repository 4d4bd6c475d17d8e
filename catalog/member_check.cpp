// The member test: the archive's reader walks it as for the catalog and
// hands over each member; its packed data is read through a fixed buffer,
// decoded by its method's decoder, and what comes out is counted and run
// through the CRC the format stores. Nothing is written but the lines.
#include "catalog/member_check.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "catalog/decoders/methods.h"
#include "catalog/decoders/rar_methods.h"
#include "catalog/json_lines.h"
#include "catalog/readers.h"
#include "catalog/vncat.h"
#include "platform/ascii.h"

namespace vantrel {

namespace {

// Counts the decoded bytes and runs them through the format's CRC.
class CrcSink final : public UnpackedSink {
public:
    explicit CrcSink(uint8_t bits) : bits_(bits) {}
    bool Write(std::span<const uint8_t> bytes) override {
        if (bits_ == 16)
            crc16_ = Crc16(crc16_, bytes);
        else if (bits_ == 32)
            crc32_ = Crc32Update(crc32_, bytes);
        count_ += bytes.size();
        return true;
    }
    uint32_t Crc() const { return bits_ == 16 ? crc16_ : crc32_; }
    uint64_t Count() const { return count_; }

private:
    uint8_t bits_;
    uint16_t crc16_ = 0;
    uint32_t crc32_ = 0;
    uint64_t count_ = 0;
};

std::string Hex(uint32_t value, int digits) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, value);
    return text.data();
}

// The whole name, with every control byte shown as "?". A name the format
// stores as UTF-8 keeps its characters where code page 437 has them.
std::string PrintableName(const ArchiveMember& member) {
    std::string name = member.name;
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return name;
}

// An LZH header carries a check of its own (the byte sum of levels 0 and 1,
// the CRC-16 of level 2), which the catalog does not need; the test does.
bool HeaderCheckFails(FileRoutines& files, int handle, const ArchiveMember& member) {
    if (member.kind != "LZH" || member.headerOffset < 0) return false;
    std::vector<uint8_t> header(ProbeBytes);
    if (files.FileSeek(handle, member.headerOffset) != member.headerOffset) return false;
    header.resize(files.FileRead(handle, header));
    return !LzhProbe(header);
}

MemberCheck CheckMember(Pc& pc, FileRoutines& files, int handle, int64_t fileLength,
                        const ArchiveMember& member) {
    MemberCheck check;
    // Part of its data is in another volume of the set: this file alone
    // cannot say whether it is whole.
    if (member.volume != MemberVolume::Whole && !member.isDirectory) {
        check.verdict = MemberVerdict::NotSupported;
        check.detail = "it continues in another volume";
        return check;
    }
    if (HeaderCheckFails(files, handle, member)) {
        check.verdict = MemberVerdict::BadData;
        check.detail = "its header fails its own check";
        return check;
    }
    if (member.isDirectory) return check;
    if (member.encrypted) {
        check.verdict = MemberVerdict::Encrypted;
        return check;
    }
    if (member.dataOffset < 0 || member.dataOffset > fileLength) {
        check.verdict = MemberVerdict::CutShort;
        return check;
    }
    MemberSource source(files, handle, member.dataOffset, member.packedSize);
    CrcSink sink(member.crcBits);
    DecodeRequest request;
    request.packedSize = member.packedSize;
    request.unpackedSize = member.size;
    request.flags = member.flags;
    request.libraries = &pc.libraries;
    const DecodeOutcome outcome = DecodeMember(member, request, source, sink);
    check.computedCrc = sink.Crc();
    switch (outcome.result) {
        case DecodeResult::Ok:
        case DecodeResult::Stopped:
            if (sink.Count() < member.size) {
                check.verdict = source.EndedEarly() ? MemberVerdict::CutShort : MemberVerdict::BadData;
                check.detail = "ends after " + std::to_string(sink.Count()) + " of " +
                               std::to_string(member.size) + " bytes";
            } else if (member.crcBits != 0 && sink.Crc() != member.crc) {
                check.verdict = source.EndedEarly() ? MemberVerdict::CutShort : MemberVerdict::CrcError;
            }
            break;
        case DecodeResult::CutShort: check.verdict = MemberVerdict::CutShort; break;
        case DecodeResult::BadData:
            check.verdict = source.EndedEarly() ? MemberVerdict::CutShort : MemberVerdict::BadData;
            check.detail = outcome.detail;
            break;
        case DecodeResult::TooLong:
            check.verdict = MemberVerdict::BadData;
            check.detail = "more than the stated " + std::to_string(member.size) + " bytes";
            break;
        case DecodeResult::DiskError: check.verdict = MemberVerdict::DiskError; break;
        case DecodeResult::Unsupported:
            check.verdict = MemberVerdict::NotSupported;
            check.detail = "method " + member.method + " not supported";
            break;
        case DecodeResult::NoLibrary:
            check.verdict = MemberVerdict::NotSupported;
            check.detail = "method " + member.method + " needs " + outcome.detail;
            break;
    }
    if (source.DiskError()) check.verdict = MemberVerdict::DiskError;
    return check;
}

// The progress line on standard error, once the test has run half a
// second, redrawn at most ten times a second.
class Progress {
public:
    using Clock = std::chrono::steady_clock;
    // start: when the test began, the walk of the headers included.
    Progress(ErrorOutput& errors, size_t members, uint64_t packedBytes, Clock::time_point start)
        : errors_(errors), members_(members), packedBytes_(packedBytes), start_(start) {}

    void Update(size_t done, uint64_t bytesDone) {
        if (!errors_.IsTerminal()) return;
        const auto now = Clock::now();
        if (now - start_ < std::chrono::milliseconds(500) || now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        std::array<char, 120> text{};
        std::snprintf(text.data(), text.size(), "\rtesting: %zu of %zu members, %.1f of %.1f MB ", done,
                      members_, static_cast<double>(bytesDone) / 1e6,
                      static_cast<double>(packedBytes_) / 1e6);
        shownLength_ = std::string_view(text.data()).size();
        errors_.Write(text.data());
    }

    ~Progress() {
        if (shownLength_ == 0) return;
        errors_.Write("\r" + std::string(shownLength_, ' ') + "\r");
    }

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    ErrorOutput& errors_;
    size_t members_;
    uint64_t packedBytes_;
    Clock::time_point start_;
    Clock::time_point last_{};
    size_t shownLength_ = 0;
};

// Whether an archive of a kind with a probe starts somewhere in the file
// (at its first byte only, unless anywhere): a file that does, and still
// cannot be read, is a damaged archive rather than something else.
bool HoldsArchiveStart(FileRoutines& files, const std::string& path, bool anywhere) {
    int handle = NoHandle;
    files.FileOpenReadOnly(path, handle);
    if (handle == NoHandle) return false;
    std::vector<uint8_t> window(ReadPiece + ProbeBytes);
    bool found = false;
    for (int64_t at = 0; !found; at += static_cast<int64_t>(ReadPiece)) {
        if (files.FileSeek(handle, at) != at) break;
        const size_t got = files.FileRead(handle, window);
        if (got == 0) break;
        const size_t starts = anywhere ? std::min(got, ReadPiece) : 1;
        for (size_t i = 0; i < starts && !found; ++i) {
            const std::span<const uint8_t> bytes(window.data() + i, got - i);
            for (const ReaderKind& kind : ReaderKinds())
                if (kind.probe != nullptr && kind.probe(bytes)) found = true;
        }
        if (!anywhere || got < window.size()) break;
    }
    files.FileClose(handle);
    return found;
}

// The archive file as libarchive reads it, through the same file routines.
// It starts at the RAR marker, so that a self-extractor's program is not
// in libarchive's way.
class WholeFile final : public ArchiveFileReader {
public:
    WholeFile(FileRoutines& files, int handle, int64_t start, int64_t length)
        : files_(files), handle_(handle), start_(start), length_(length) {}
    uint64_t Size() override { return length_ > start_ ? static_cast<uint64_t>(length_ - start_) : 0; }
    ptrdiff_t ReadAt(uint64_t offset, std::span<uint8_t> into) override {
        const int64_t position = start_ + static_cast<int64_t>(offset);
        if (files_.FileSeek(handle_, position) != position) return files_.LastCallFailed() ? -1 : 0;
        const size_t got = files_.FileRead(handle_, into.first(std::min(into.size(), ReadPiece)));
        if (got == 0 && files_.LastCallFailed()) return -1;
        return static_cast<ptrdiff_t>(got);
    }

private:
    FileRoutines& files_;
    int handle_;
    int64_t start_;
    int64_t length_;
};

// Where the RAR marker ("Rar!" 1Ah 07h) before the first member lies: 0
// for a RAR file, past the program of a self-extractor.
int64_t RarMarkerOffset(FileRoutines& files, int handle, int64_t before) {
    static constexpr std::array<uint8_t, 6> marker{'R', 'a', 'r', '!', 0x1A, 0x07};
    std::vector<uint8_t> piece(ReadPiece + marker.size());
    int64_t found = 0;
    for (int64_t at = 0; at < before; at += static_cast<int64_t>(ReadPiece)) {
        if (files.FileSeek(handle, at) != at) break;
        const size_t got = files.FileRead(handle, piece);
        if (got < marker.size()) break;
        const auto end = piece.begin() + static_cast<ptrdiff_t>(got);
        for (auto hit = std::search(piece.begin(), end, marker.begin(), marker.end()); hit != end;
             hit = std::search(hit + 1, end, marker.begin(), marker.end())) {
            const int64_t offset = at + (hit - piece.begin());
            if (offset < before) found = offset;
        }
    }
    return found;
}

MemberCheck FromRar(const RarEntryVerdict& entry) {
    MemberCheck check;
    switch (entry.result) {
        case RarResult::Ok:
        case RarResult::Stopped: break;
        case RarResult::CrcError: check.verdict = MemberVerdict::CrcError; break;
        case RarResult::BadData:
            check.verdict = MemberVerdict::BadData;
            check.detail = entry.detail;
            break;
        case RarResult::CutShort: check.verdict = MemberVerdict::CutShort; break;
        case RarResult::Encrypted: check.verdict = MemberVerdict::Encrypted; break;
        case RarResult::Unsupported:
        case RarResult::NoLibrary: check.verdict = MemberVerdict::NotSupported; break;
        case RarResult::OverLimit:
            check.verdict = MemberVerdict::NotSupported;
            check.detail = entry.detail;
            break;
        case RarResult::DiskError: check.verdict = MemberVerdict::DiskError; break;
    }
    return check;
}

// libarchive's verdicts for the RAR members, in archive order. A member it
// gave none for (it could not read on past a damaged one) is bad data.
std::vector<MemberCheck> TestRar(Pc& pc, FileRoutines& files, int handle, int64_t length,
                                 const std::vector<ArchiveMember>& members) {
    std::vector<MemberCheck> checks;
    checks.reserve(members.size());
    const int64_t firstData =
        members.empty() || members.front().dataOffset < 0 ? length : members.front().dataOffset;
    WholeFile file(files, handle, RarMarkerOffset(files, handle, firstData), length);
    const RarArchiveOutcome outcome = TestRarArchive(file, &pc.libraries, [&](const RarEntryVerdict& entry) {
        if (checks.size() >= members.size()) return;
        MemberCheck check = FromRar(entry);
        // libarchive stops at the data it has; what the header states (for
        // a member with data: a link has none)
        // decides whether that is the whole member.
        const ArchiveMember& member = members[checks.size()];
        if (check.verdict == MemberVerdict::Ok && !member.isDirectory && !entry.isDirectory &&
            member.packedSize > 0 && entry.written != member.size) {
            check.verdict = entry.written < member.size ? MemberVerdict::CutShort : MemberVerdict::BadData;
            check.detail = "ends after " + std::to_string(entry.written) + " of " +
                           std::to_string(member.size) + " bytes";
        }
        checks.push_back(check);
    });
    MemberCheck rest;
    if (outcome.result == RarResult::NoLibrary) {
        rest.verdict = MemberVerdict::NotSupported;
        rest.detail = "RAR data needs " + outcome.detail;
        checks.clear();
    } else if (outcome.result == RarResult::DiskError) {
        rest.verdict = MemberVerdict::DiskError;
    } else {
        rest.verdict = MemberVerdict::BadData;
        rest.detail = outcome.detail.empty() ? "not reached by the decoder" : outcome.detail;
    }
    while (checks.size() < members.size()) checks.push_back(rest);
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].isDirectory) checks[i] = MemberCheck{};
        // libarchive decodes packed data from RAR 2.9 on; older members
        // would come out as bad data.
        if (members[i].unpackVersion != 0 && !members[i].isDirectory &&
            !RarMethodDecoded(members[i].unpackVersion, members[i].methodCode))
            checks[i] = MemberCheck{MemberVerdict::NotSupported, 0,
                                    "method " + members[i].method + " of RAR " +
                                        std::to_string(members[i].unpackVersion / 10) + "." +
                                        std::to_string(members[i].unpackVersion % 10) + " not supported"};
        if (members[i].volume != MemberVolume::Whole && !members[i].isDirectory)
            checks[i] = MemberCheck{MemberVerdict::NotSupported, 0, "it continues in another volume"};
        if (checks[i].verdict == MemberVerdict::NotSupported && checks[i].detail.empty())
            checks[i].detail = "method " + members[i].method + " not supported";
    }
    return checks;
}

}  // namespace

std::string VerdictText(const ArchiveMember& member, const MemberCheck& check) {
    switch (check.verdict) {
        case MemberVerdict::Ok: return "ok";
        case MemberVerdict::CrcError: {
            const int digits = member.crcBits == 16 ? 4 : 8;
            return "CRC error (stored " + Hex(member.crc, digits) + ", computed " +
                   Hex(check.computedCrc, digits) + ")";
        }
        case MemberVerdict::CutShort: return "data cut short";
        case MemberVerdict::BadData:
            return check.detail.empty() ? "bad data" : "bad data (" + check.detail + ")";
        case MemberVerdict::NotSupported: return "not tested: " + check.detail;
        case MemberVerdict::Encrypted: return "not tested: encrypted";
        case MemberVerdict::DiskError: return "disk error";
    }
    return "bad data";
}

std::vector<MemberCheck> TestMembers(Pc& pc, const std::string& archivePath,
                                     const std::vector<ArchiveMember>& members) {
    FileRoutines files(pc);
    files.AllowHostPathNames();
    std::vector<MemberCheck> checks;
    int handle = NoHandle;
    files.FileOpenReadOnly(archivePath, handle);
    if (handle == NoHandle) {
        checks.assign(members.size(), MemberCheck{MemberVerdict::DiskError, 0, "cannot be opened"});
        return checks;
    }
    const int64_t length = files.FileLength(handle);
    if (!members.empty() && members.front().kind == "RAR") {
        checks = TestRar(pc, files, handle, length, members);
    } else {
        for (const ArchiveMember& member : members) {
            if (!checks.empty() && checks.back().verdict == MemberVerdict::DiskError) {
                checks.push_back(checks.back());
                continue;
            }
            checks.push_back(CheckMember(pc, files, handle, length, member));
        }
    }
    files.FileClose(handle);
    return checks;
}

std::string VerdictJson(const ArchiveMember& member, const MemberCheck& check) {
    std::string_view result = "ok";
    switch (check.verdict) {
        case MemberVerdict::Ok: break;
        case MemberVerdict::CrcError: result = "crc-error"; break;
        case MemberVerdict::CutShort: result = "cut-short"; break;
        case MemberVerdict::BadData: result = "bad-data"; break;
        case MemberVerdict::NotSupported:
        case MemberVerdict::Encrypted: result = "not-tested"; break;
        case MemberVerdict::DiskError: result = "disk-error"; break;
    }
    std::string json = "{\"result\":\"" + std::string(result) + "\",\"text\":";
    AppendJsonString(VerdictText(member, check), TextBytes::Utf8, json);
    json += "}";
    return json;
}

int RunMemberTest(Pc& pc, const std::string& archivePath, bool hostPath) {
    const auto start = std::chrono::steady_clock::now();
    Vncat vn(pc);
    vn.ArchivePath = archivePath;
    if (hostPath) vn.files.AllowHostPathNames();
    auto fail = [&](const std::string& why) {
        pc.errorOutput.Write("vncat: " + why + "\n");
        return ExitFailure;
    };
    if (archivePath.empty()) return fail("no file name after \"/\"");
    const int64_t size = vn.files.FileSizeByName(archivePath);
    if (size < 0)
        return fail(archivePath + (vn.files.LastNameNotAFile() ? ": not a regular file" : ": no such file"));
    if (size == 0) return fail(archivePath + ": the file is empty");
    const ReaderKind* kind = FindReaderKind(UpperAscii(ExtensionOf(archivePath)));
    if (kind == nullptr) kind = KindOfContent(vn);
    if (kind == nullptr) {
        if (!vn.failureNotice.empty()) return fail(vn.failureNotice);
        return fail(archivePath + ": not an archive (" + ReaderKindList() + ")");
    }
    if (kind->catalog == nullptr) return fail(archivePath + ": a picture has no members to test");
    vn.ArchiveName = ArchiveNameOf(archivePath);

    std::vector<ArchiveMember> members;
    vn.memberVisitor = [&members](const ArchiveMember& member) { members.push_back(member); };
    kind->catalog(vn);
    vn.memberVisitor = nullptr;
    vn.catalog.Release();
    if (!vn.failureNotice.empty()) {
        // A ZIP cut before its directory still starts with a member, a
        // self-extractor whose archive is cut still holds its start: they
        // are damaged, not something else.
        if (HoldsArchiveStart(vn.files, archivePath, kind->extension == "EXE")) {
            pc.errorOutput.Write("vncat: " + vn.ArchiveName + ": " + vn.failureNotice + "\n");
            return ExitDamaged;
        }
        // Headers encrypted: an archive, and nothing of it can be tested.
        if (vn.failureNotice.find("encrypted") != std::string::npos) {
            pc.errorOutput.Write("vncat: " + vn.failureNotice + "\n");
            return ExitNotAllTested;
        }
        return fail(vn.failureNotice);
    }

    int handle = NoHandle;
    vn.files.FileOpenReadOnly(archivePath, handle);
    if (handle == NoHandle) return fail(archivePath + ": cannot be opened for reading");
    const int64_t fileLength = vn.files.FileLength(handle);

    uint64_t packedTotal = 0;
    for (const ArchiveMember& member : members) packedTotal += member.packedSize;
    size_t ok = 0;
    size_t damaged = 0;
    size_t untested = 0;
    bool diskError = false;
    bool written = true;
    std::string out;
    {
        Progress progress(pc.errorOutput, members.size(), packedTotal, start);
        uint64_t bytesDone = 0;
        const bool rar = !members.empty() && members.front().kind == "RAR";
        const std::vector<MemberCheck> rarChecks =
            rar ? TestRar(pc, vn.files, handle, fileLength, members) : std::vector<MemberCheck>();
        for (size_t i = 0; i < members.size() && !diskError; ++i) {
            const ArchiveMember& member = members[i];
            const MemberCheck check =
                rar ? rarChecks[i] : CheckMember(pc, vn.files, handle, fileLength, member);
            if (check.verdict == MemberVerdict::DiskError) {
                diskError = true;
                break;
            }
            if (check.verdict == MemberVerdict::Ok)
                ++ok;
            else if (check.verdict == MemberVerdict::NotSupported ||
                     check.verdict == MemberVerdict::Encrypted)
                ++untested;
            else
                ++damaged;
            out += PrintableName(member) + ": " + VerdictText(member, check) + "\n";
            if (out.size() >= ReadPiece) {
                written = pc.standardOutput.Write(out) && written;
                out.clear();
            }
            bytesDone += member.packedSize;
            progress.Update(i + 1, bytesDone);
        }
    }
    vn.files.FileClose(handle);
    out += std::to_string(members.size()) + " members: " + std::to_string(ok) + " ok, " +
           std::to_string(damaged) + " damaged, " + std::to_string(untested) + " not tested\n";
    written = pc.standardOutput.Write(out) && written;
    if (!written) return fail("standard output could not be written");
    if (diskError) {
        pc.errorOutput.Write("vncat: " + vn.ArchiveName + ": disk error reading the member data\n");
        return ExitDamaged;
    }
    if (!vn.damageNotice.empty()) {
        pc.errorOutput.Write("vncat: " + vn.ArchiveName + ": " + vn.damageNotice + "\n");
        return ExitDamaged;
    }
    if (damaged > 0) return ExitDamaged;
    if (untested > 0) return ExitNotAllTested;
    return ExitOk;
}

}  // namespace vantrel
