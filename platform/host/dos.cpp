// DOS file services on the host: names are looked up as the user wrote them,
// as named, in upper case, and only then case-insensitively, directory by
// directory; errno becomes DOS error codes.
#include "platform/host/dos.h"

#include "platform/ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// Program code addresses handed out for handlers: a segment no real-mode
// program data lives in here.
constexpr uint16_t HandlerSegment = 0xF000;
constexpr uint16_t FirstHandle = 5;
constexpr int64_t MaxDtaSize = 0xFFFFFFFF;

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares in place: no copy of either name.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

// DOS-style wildcard match: "*" any run, "?" any one character, no case.
bool WildMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '.')) ++p;
    return p == pattern.size();
}

// The components of a DOS name, as views into it.
std::vector<std::string_view> SplitDosName(std::string_view name, bool* absolute) {
    *absolute = false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        name.remove_prefix(2);
        *absolute = true;
    }
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) *absolute = true;
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            if (i > start) parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool EntryExists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Calls visit for each name of a listing: names one after another, each
// ended by a NUL (which no host file name holds).
template <typename Visit>
void ForEachName(const std::string& listing, Visit visit) {
    for (size_t at = 0; at < listing.size();) {
        const size_t end = listing.find('\0', at);
        visit(std::string_view(listing).substr(at, end - at));
        at = end + 1;
    }
}

}  // namespace

HostDos::HostDos(RealModeMemory& memory, fs::path rootDir, fs::path workingDir, std::string commandTail)
    : memory_(memory), root_(std::move(rootDir)), cwd_(std::move(workingDir)),
      commandTail_(std::move(commandTail)) {}

HostDos::~HostDos() {
    for (auto& [handle, file] : handles_) ::close(file.fd);
}

std::string_view HostDos::WrittenSpelling(std::string_view dosName) const {
    // The program takes its file name from the end of the command tail and
    // upper-cases it, as DOS does; the tail still holds the user's own
    // spelling, which is the host name far more often than upper case is.
    if (dosName.empty() || dosName.size() > commandTail_.size()) return {};
    const std::string_view written =
        std::string_view(commandTail_).substr(commandTail_.size() - dosName.size());
    return EqualNoCase(written, dosName) ? written : std::string_view{};
}

const std::string& HostDos::Listing(const fs::path& dir) const {
    const auto [it, added] = listings_.try_emplace(dir.native());
    if (added) {
        ++directoryScans_;
        if (DIR* stream = ::opendir(dir.c_str())) {
            while (const dirent* entry = ::readdir(stream)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                it->second.append(name);
                it->second += '\0';
            }
            ::closedir(stream);
        }
    }
    return it->second;
}

std::optional<std::string> HostDos::FindComponent(const fs::path& dir, std::string_view name,
                                                  std::string_view written,
                                                  std::span<const fs::path> alreadyTried) const {
    const std::string upper = UpperAscii(name);
    const std::string_view spellings[] = {written, name, upper};
    for (size_t i = 0; i < std::size(spellings); ++i) {
        const std::string_view spelling = spellings[i];
        if (spelling.empty() || std::find(spellings, spellings + i, spelling) != spellings + i) continue;
        const fs::path path = dir / spelling;
        if (std::find(alreadyTried.begin(), alreadyTried.end(), path) != alreadyTried.end()) continue;
        if (EntryExists(path)) return std::string(spelling);
    }
    // Equal names that differ in case: the first in byte order, so the
    // answer does not depend on the order the directory keeps.
    std::string_view best;
    bool matched = false;
    ForEachName(Listing(dir), [&](std::string_view entry) {
        if (EqualNoCase(entry, name) && (!matched || entry < best)) {
            best = entry;
            matched = true;
        }
    });
    if (!matched) return std::nullopt;
    return std::string(best);
}

HostDos::ResolvedName HostDos::ResolveName(std::string_view dosName, bool createUpperCase) const {
    bool absolute = false;
    const std::vector<std::string_view> parts = SplitDosName(dosName, &absolute);
    const fs::path& base = absolute ? root_ : cwd_;
    const std::string_view written = WrittenSpelling(dosName);
    // Split at the same places: the spellings differ only in letter case.
    const std::vector<std::string_view> writtenParts = SplitDosName(written, &absolute);

    // The whole name in one look-up, as an open of it would cost: as the
    // user wrote it, as the program names it, then in upper case.
    const std::string upper = UpperAscii(dosName);
    const std::string_view spellings[] = {written, dosName, upper};
    std::vector<fs::path> tried;
    for (size_t i = 0; i < std::size(spellings); ++i) {
        const std::string_view spelling = spellings[i];
        const bool repeated = std::find(spellings, spellings + i, spelling) != spellings + i;
        if ((spelling.empty() && i == 0) || repeated) continue;
        fs::path path = base;
        for (const std::string_view part : SplitDosName(spelling, &absolute)) path /= part;
        if (EntryExists(path)) return {path, std::string_view::npos};
        tried.push_back(std::move(path));
    }

    // Then component by component, each as written, as named, in upper case
    // and only then by a scan of its directory.
    ResolvedName resolved{base, std::string_view::npos};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "." || part == "..") {
            resolved.path /= part;
            continue;
        }
        if (resolved.missing == std::string_view::npos) {
            const std::string_view writtenPart = writtenParts.size() == parts.size() ? writtenParts[i] : "";
            std::span<const fs::path> skip;
            if (last) skip = tried;
            if (auto match = FindComponent(resolved.path, part, writtenPart, skip)) {
                resolved.path /= *match;
                continue;
            }
            resolved.missing = i;
            // A name about to be created joins its directory's listing, so
            // the listing stays whole without a second read.
            const auto listing = listings_.find(resolved.path.native());
            if (last && createUpperCase && listing != listings_.end()) {
                listing->second.append(UpperAscii(part));
                listing->second += '\0';
            }
        }
        resolved.path /= (last && createUpperCase) ? UpperAscii(part) : std::string(part);
    }
    return resolved;
}

fs::path HostDos::Resolve(std::string_view dosName, bool createUpperCase, bool* found) const {
    ResolvedName resolved = ResolveName(dosName, createUpperCase);
    *found = resolved.missing == std::string_view::npos;
    return std::move(resolved.path);
}

void HostDos::SetDiskTransferArea(std::span<uint8_t, DtaSize> buffer) { dta_ = buffer.data(); }

DosResult<uint16_t> HostDos::FindFirst(std::string_view asciizName, uint16_t attributeMask) {
    const std::string_view name = asciizName.substr(0, asciizName.find('\0'));
    bool absolute = false;
    const std::vector<std::string_view> parts = SplitDosName(name, &absolute);
    if (parts.empty()) return {0, DosError::FileNotFound};
    const std::string_view pattern = parts.back();

    fs::path dir;
    std::vector<std::string> candidates;
    if (pattern.find_first_of("*?") != std::string_view::npos) {
        bool found = true;
        const std::string_view dirName = name.substr(0, static_cast<size_t>(pattern.data() - name.data()));
        dir = dirName.empty() ? cwd_ : Resolve(dirName, false, &found);
        if (!found) return {0, DosError::PathNotFound};
        ForEachName(Listing(dir), [&](std::string_view entry) {
            if (WildMatch(pattern, entry)) candidates.emplace_back(entry);
        });
        std::sort(candidates.begin(), candidates.end());
    } else {
        const ResolvedName resolved = ResolveName(name, false);
        if (resolved.missing != std::string_view::npos) {
            return {0, resolved.missing + 1 < parts.size() ? DosError::PathNotFound : DosError::NoMoreFiles};
        }
        dir = resolved.path.parent_path();
        candidates.push_back(resolved.path.filename().string());
    }
    for (const std::string& entry : candidates) {
        struct stat st {};
        if (::stat((dir / entry).c_str(), &st) != 0) {
            if (errno == EIO) {
                RaiseCriticalError(HostError(errno, false));
                return {0, DosError::GeneralFailure};
            }
            continue;
        }
        uint8_t attribute = S_ISDIR(st.st_mode) ? AttributeDirectory : AttributeArchive;
        if (!(st.st_mode & S_IWUSR)) attribute |= AttributeReadOnly;
        if ((attribute & AttributeDirectory) && !(attributeMask & AttributeDirectory)) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        if (dta_ != nullptr) {
            std::fill(dta_, dta_ + DtaSize, 0);
            dta_[0x15] = attribute;
            const uint32_t size = static_cast<uint32_t>(std::min<int64_t>(st.st_size, MaxDtaSize));
            for (int i = 0; i < 4; ++i) dta_[DtaSizeOffset + i] = static_cast<uint8_t>(size >> (8 * i));
            const std::string shown = UpperAscii(entry).substr(0, 12);
            std::memcpy(dta_ + DtaNameOffset, shown.data(), shown.size());
        }
        return {0, DosError::None};
    }
    return {0, DosError::NoMoreFiles};
}

FarPtr HostDos::GetVector(uint8_t number) { return memory_.ReadFarPtr(0, static_cast<uint16_t>(number * 4)); }

void HostDos::SetVector(uint8_t number, FarPtr vector) {
    memory_.WriteFarPtr(0, static_cast<uint16_t>(number * 4), vector);
}

FarPtr HostDos::RegisterCriticalErrorHandler(CriticalErrorHandler handler) {
    const FarPtr address{HandlerSegment, static_cast<uint16_t>(0x100 + 0x10 * handlers_.size())};
    handlers_[RealModeMemory::Linear(address.segment, address.offset)] = std::move(handler);
    return address;
}

uint8_t HostDos::RaiseCriticalError(DosError error) {
    const FarPtr vector = GetVector(CriticalErrorVector);
    const auto it = handlers_.find(RealModeMemory::Linear(vector.segment, vector.offset));
    if (it != handlers_.end()) return it->second(error);
    // DOS's own handler would ask "Abort, Retry, Ignore, Fail?"; a program
    // that installs no handler of its own gets the failure.
    ++userPrompts_;
    return 3;
}

DosError HostDos::HostError(int hostErrno, bool critical) {
    DosError error = DosError::GeneralFailure;
    switch (hostErrno) {
        case ENOENT: return DosError::FileNotFound;
        case ENOTDIR: return DosError::PathNotFound;
        case EMFILE:
        case ENFILE: return DosError::TooManyOpenFiles;
        case EBADF: return DosError::InvalidHandle;
        case EROFS: error = DosError::WriteProtected; break;
        case EACCES:
        case EPERM: error = DosError::AccessDenied; break;
        case EISDIR: return DosError::AccessDenied;
        default: break;
    }
    if (critical) RaiseCriticalError(error);
    return error;
}

HostDos::OpenFile* HostDos::FileOf(uint16_t handle) {
    const auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : &it->second;
}

uint16_t HostDos::AddHandle(int fd) {
    uint16_t handle = FirstHandle;
    while (handles_.count(handle)) ++handle;
    handles_[handle].fd = fd;
    return handle;
}

DosResult<uint16_t> HostDos::Create(std::string_view asciizName, uint16_t /*attribute*/) {
    const std::string_view name = asciizName.substr(0, asciizName.find('\0'));
    bool found = false;
    const fs::path path = Resolve(name, true, &found);
    struct stat st {};
    if (found && ::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return {0, DosError::AccessDenied};
    } else if (::stat(path.parent_path().c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
        // A directory without write permission takes no new file, for root
        // as for any user.
        return {0, HostError(EACCES, true)};
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {0, HostError(errno, true)};
    return {AddHandle(fd), DosError::None};
}

DosResult<uint16_t> HostDos::Open(std::string_view asciizName, uint8_t accessMode) {
    const std::string_view name = asciizName.substr(0, asciizName.find('\0'));
    bool found = false;
    const fs::path path = Resolve(name, false, &found);
    if (!found) return {0, DosError::FileNotFound};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, HostError(errno, true)};
    if (S_ISDIR(st.st_mode)) return {0, DosError::AccessDenied};
    const int mode = accessMode & 3;
    if (mode != 0 && !(st.st_mode & S_IWUSR)) return {0, DosError::AccessDenied};
    const int flags = (mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return {0, HostError(errno, true)};
    return {AddHandle(fd), DosError::None};
}

DosResult<uint16_t> HostDos::Close(uint16_t handle) {
    if (handle < FirstHandle) return {0, DosError::None};
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return {0, DosError::InvalidHandle};
    const int fd = file->fd;
    handles_.erase(handle);
    if (::close(fd) != 0 && errno == EIO) return {0, HostError(errno, true)};
    return {0, DosError::None};
}

namespace {

// Reads read ahead this much; larger reads go straight to the file.
constexpr size_t ReadAheadBytes = 32768;

// pread, or read where the file cannot be addressed by position.
ssize_t ReadAt(int fd, uint8_t* bytes, size_t count, int64_t position) {
    for (;;) {
        ssize_t n = ::pread(fd, bytes, count, static_cast<off_t>(position));
        if (n < 0 && errno == ESPIPE) n = ::read(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

ssize_t WriteAt(int fd, const uint8_t* bytes, size_t count, int64_t position) {
    for (;;) {
        ssize_t n = ::pwrite(fd, bytes, count, static_cast<off_t>(position));
        if (n < 0 && errno == ESPIPE) n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

}  // namespace

DosResult<uint16_t> HostDos::Read(uint16_t handle, std::span<uint8_t> buffer) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return {0, DosError::InvalidHandle};
    const size_t count = std::min<size_t>(buffer.size(), 0xFFFF);
    size_t done = 0;
    while (done < count) {
        const int64_t at = file->position + static_cast<int64_t>(done);
        const bool cached = at >= file->cacheStart &&
                            at < file->cacheStart + static_cast<int64_t>(file->cacheLength);
        if (cached) {
            const auto from = static_cast<size_t>(at - file->cacheStart);
            const size_t take = std::min(count - done, file->cacheLength - from);
            std::memcpy(buffer.data() + done, file->cache.data() + from, take);
            done += take;
            continue;
        }
        if (count - done < ReadAheadBytes / 2) {
            file->cache.resize(ReadAheadBytes);
            const ssize_t n = ReadAt(file->fd, file->cache.data(), ReadAheadBytes, at);
            file->cacheLength = 0;
            if (n < 0) {
                file->position += static_cast<int64_t>(done);
                return {static_cast<uint16_t>(done), HostError(errno, true)};
            }
            if (n == 0) break;
            file->cacheStart = at;
            file->cacheLength = static_cast<size_t>(n);
            continue;
        }
        const ssize_t n = ReadAt(file->fd, buffer.data() + done, count - done, at);
        if (n < 0) {
            file->position += static_cast<int64_t>(done);
            return {static_cast<uint16_t>(done), HostError(errno, true)};
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    file->position += static_cast<int64_t>(done);
    return {static_cast<uint16_t>(done), DosError::None};
}

DosResult<uint16_t> HostDos::Write(uint16_t handle, std::span<const uint8_t> bytes) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return {0, DosError::InvalidHandle};
    file->cacheLength = 0;
    const size_t count = std::min<size_t>(bytes.size(), 0xFFFF);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = WriteAt(file->fd, bytes.data() + done, count - done,
                                  file->position + static_cast<int64_t>(done));
        if (n < 0) {
            file->position += static_cast<int64_t>(done);
            return {static_cast<uint16_t>(done), HostError(errno, true)};
        }
        done += static_cast<size_t>(n);
    }
    file->position += static_cast<int64_t>(done);
    return {static_cast<uint16_t>(done), DosError::None};
}

DosResult<int64_t> HostDos::Seek(uint16_t handle, SeekMethod method, int64_t offset) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return {0, DosError::InvalidHandle};
    int64_t base = 0;
    if (method == SeekMethod::FromCurrent) {
        base = file->position;
    } else if (method == SeekMethod::FromEnd) {
        struct stat st {};
        if (::fstat(file->fd, &st) != 0) return {0, HostError(errno, true)};
        base = static_cast<int64_t>(st.st_size);
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return {0, DosError::InvalidFunction};
    file->position = base + offset;
    return {file->position, DosError::None};
}

void HostDos::DirectConsoleOutput(uint8_t character) {
    if (character == 7 && bell_) bell_();
}

void HostDos::RegisterExitRoutine(std::function<void()> routine) {
    exitRoutines_.push_back(std::move(routine));
}

void HostDos::RunExitRoutines() {
    auto routines = std::move(exitRoutines_);
    exitRoutines_.clear();
    for (auto it = routines.rbegin(); it != routines.rend(); ++it) (*it)();
}

}  // namespace vantrel
