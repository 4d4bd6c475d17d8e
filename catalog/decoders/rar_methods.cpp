// RAR archives through libarchive's read interface, opened by soname when
// an archive is tested: the archive is read through callbacks over the
// file, each entry's data is read into one fixed buffer, and libarchive's
// error words are turned into a verdict. libarchive's read object cannot
// go on after a fatal error, so after a damaged entry the archive is
// opened again and the entries up to it are skipped.
//
// libarchive's RAR 5 reader allocates the window a file header states (up
// to 64 MB) and its pages become resident as the decoded data fills it;
// its RAR 3 reader never takes more than 4 MB. So the RAR 5 headers are
// walked first, and a member that would fill more than RarWindowLimit is
// not handed to libarchive at all.
#include "catalog/decoders/rar_methods.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/utf8.h"

namespace vantrel {

namespace {

// libarchive's return codes and the directory file type (archive.h,
// archive_entry.h).
constexpr int ArchiveEof = 1;
constexpr int ArchiveWarn = -20;
constexpr unsigned FileTypeMask = 0170000;
constexpr unsigned FileTypeRegular = 0100000;
constexpr unsigned FileTypeDirectory = 0040000;
// Past this many reopenings the archive is taken as beyond testing.
constexpr uint64_t MaxReopenings = 4096;

extern "C" {
using ReadCallback = ptrdiff_t (*)(void* archive, void* client, const void** buffer);
using SeekCallback = int64_t (*)(void* archive, void* client, int64_t offset, int whence);
using SkipCallback = int64_t (*)(void* archive, void* client, int64_t request);
using NewFunction = void* (*)();
using ArchiveFunction = int (*)(void* archive);
using SetDataFunction = int (*)(void* archive, void* client);
using SetReadFunction = int (*)(void* archive, ReadCallback callback);
using SetSeekFunction = int (*)(void* archive, SeekCallback callback);
using SetSkipFunction = int (*)(void* archive, SkipCallback callback);
using NextHeaderFunction = int (*)(void* archive, void** entry);
using ReadDataFunction = ptrdiff_t (*)(void* archive, void* buffer, size_t length);
using ErrorStringFunction = const char* (*)(void* archive);
using PositionFunction = int64_t (*)(void* archive);
using EntryStringFunction = const char* (*)(void* entry);
using EntryWideFunction = const wchar_t* (*)(void* entry);
using EntryIntFunction = int (*)(void* entry);
using EntryTypeFunction = unsigned (*)(void* entry);
}

struct Libarchive {
    NewFunction readNew = nullptr;
    ArchiveFunction supportRar = nullptr;
    ArchiveFunction supportRar5 = nullptr;
    SetDataFunction setCallbackData = nullptr;
    SetReadFunction setRead = nullptr;
    SetSeekFunction setSeek = nullptr;
    SetSkipFunction setSkip = nullptr;
    ArchiveFunction open = nullptr;
    NextHeaderFunction nextHeader = nullptr;
    ReadDataFunction readData = nullptr;
    ArchiveFunction skipData = nullptr;
    ErrorStringFunction errorString = nullptr;
    PositionFunction headerPosition = nullptr;
    ArchiveFunction readFree = nullptr;
    EntryStringFunction pathUtf8 = nullptr;
    EntryStringFunction path = nullptr;
    EntryWideFunction pathWide = nullptr;
    EntryIntFunction isDataEncrypted = nullptr;
    EntryTypeFunction fileType = nullptr;
};

template <typename Function>
bool LookUp(Libraries& libraries, void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(libraries.Symbol(handle, name));
    return function != nullptr;
}

bool OpenLibarchive(Libraries* libraries, Libarchive& la, std::string& problem) {
    if (libraries == nullptr) {
        problem = std::string(LibarchiveSoname) + " cannot be loaded (install " + LibarchivePackage + ")";
        return false;
    }
    void* h = libraries->Open(LibarchiveSoname, LibarchivePackage, problem);
    if (h == nullptr) return false;
    Libraries& l = *libraries;
    if (LookUp(l, h, "archive_read_new", la.readNew) &&
        LookUp(l, h, "archive_read_support_format_rar", la.supportRar) &&
        LookUp(l, h, "archive_read_support_format_rar5", la.supportRar5) &&
        LookUp(l, h, "archive_read_set_callback_data", la.setCallbackData) &&
        LookUp(l, h, "archive_read_set_read_callback", la.setRead) &&
        LookUp(l, h, "archive_read_set_seek_callback", la.setSeek) &&
        LookUp(l, h, "archive_read_set_skip_callback", la.setSkip) &&
        LookUp(l, h, "archive_read_open1", la.open) &&
        LookUp(l, h, "archive_read_next_header", la.nextHeader) &&
        LookUp(l, h, "archive_read_data", la.readData) &&
        LookUp(l, h, "archive_read_data_skip", la.skipData) &&
        LookUp(l, h, "archive_error_string", la.errorString) &&
        LookUp(l, h, "archive_read_header_position", la.headerPosition) &&
        LookUp(l, h, "archive_read_free", la.readFree) &&
        LookUp(l, h, "archive_entry_pathname_utf8", la.pathUtf8) &&
        LookUp(l, h, "archive_entry_pathname", la.path) &&
        LookUp(l, h, "archive_entry_pathname_w", la.pathWide) &&
        LookUp(l, h, "archive_entry_is_data_encrypted", la.isDataEncrypted) &&
        LookUp(l, h, "archive_entry_filetype", la.fileType))
        return true;
    problem = std::string(LibarchiveSoname) + " has no archive reading interface";
    return false;
}

// What libarchive reads through: the file from a position, in one buffer.
struct FileClient {
    explicit FileClient(ArchiveFileReader& reader) : file(reader), size(reader.Size()) {}

    static ptrdiff_t Read(void*, void* self, const void** buffer) {
        auto& c = *static_cast<FileClient*>(self);
        ptrdiff_t got = c.file.ReadAt(c.position, c.buffer);
        if (got < 0) {
            c.diskError = true;
            return -1;
        }
        if (got == 0) c.reachedEnd = true;
        c.position += static_cast<uint64_t>(got);
        *buffer = c.buffer.data();
        return got;
    }
    static int64_t Skip(void*, void* self, int64_t request) {
        auto& c = *static_cast<FileClient*>(self);
        if (request <= 0) return 0;
        uint64_t room = c.size > c.position ? c.size - c.position : 0;
        uint64_t step = std::min<uint64_t>(room, static_cast<uint64_t>(request));
        c.position += step;
        return static_cast<int64_t>(step);
    }
    static int64_t Seek(void*, void* self, int64_t offset, int whence) {
        auto& c = *static_cast<FileClient*>(self);
        int64_t base = whence == 1   ? static_cast<int64_t>(c.position)
                       : whence == 2 ? static_cast<int64_t>(c.size)
                                     : 0;
        int64_t target = base + offset;
        if (target < 0) return -1;
        c.position = static_cast<uint64_t>(target);
        return target;
    }

    ArchiveFileReader& file;
    uint64_t size;
    uint64_t position = 0;
    bool diskError = false;
    bool reachedEnd = false;
    std::array<uint8_t, DecodeBufferSize> buffer{};
};

// A wide name as UTF-8; what is not a Unicode scalar value becomes "?".
std::string Utf8Of(const wchar_t* wide) {
    std::string text;
    for (; *wide != 0; ++wide) {
        int32_t code = *wide;  // NOLINT(bugprone-signed-char-misuse): a wide character
        uint32_t c = code < 0 ? 0x3F : static_cast<uint32_t>(code);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0x3F;  // "?"
        AppendUtf8(text, static_cast<char32_t>(c));
    }
    return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A verdict from libarchive's error words and what the reads saw.
RarResult ErrorResult(const std::string& words, const FileClient& client) {
    if (client.diskError) return RarResult::DiskError;
    if (Contains(words, "CRC") || Contains(words, "Checksum error")) return RarResult::CrcError;
    if (Contains(words, "ncryption") || Contains(words, "ncrypted")) return RarResult::Encrypted;
    if (Contains(words, "nsupported") || Contains(words, "No support")) return RarResult::Unsupported;
    if (Contains(words, "runcated") || Contains(words, "Premature end") || client.reachedEnd)
        return RarResult::CutShort;
    return RarResult::BadData;
}

// What a RAR 5 file header says of the window its decoding fills.
struct WindowUse {
    std::string name;     // as stored: UTF-8
    uint64_t window = 0;  // the window the header states; 0 for stored data and directories
    uint64_t filled = 0;  // how much of it is filled by the member's end
};

// The RAR 5 headers as far as they can be read, one WindowUse per file
// header, in order; empty for RAR 1.5-4. solid: the archive is solid (its
// members cannot be skipped without decoding them).
class Rar5Windows {
public:
    explicit Rar5Windows(ArchiveFileReader& file) : file_(file) { Walk(); }
    const std::vector<WindowUse>& Files() const { return files_; }
    bool Solid() const { return solid_; }

private:
    static constexpr std::array<uint8_t, 8> Marker{'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    static constexpr size_t CrcLength = 4;
    static constexpr size_t VintMaxLength = 10;
    static constexpr uint64_t HeaderLimit = uint64_t{64} << 10;  // longer headers end the walk
    static constexpr uint64_t HeaderExtra = 0x0001;
    static constexpr uint64_t HeaderData = 0x0002;
    static constexpr uint64_t ArchiveSolid = 0x0004;
    static constexpr uint64_t FileDirectory = 0x0001;
    static constexpr uint64_t FileTime = 0x0002;
    static constexpr uint64_t FileCrc = 0x0004;
    static constexpr uint64_t FileSizeUnknown = 0x0008;
    static constexpr uint64_t SmallestWindow = uint64_t{128} << 10;

    // The header's fields, read in order; Failed once one does not fit.
    class Fields {
    public:
        explicit Fields(std::span<const uint8_t> bytes) : bytes_(bytes) {}
        uint64_t Vint() {
            uint64_t value = 0;
            for (unsigned shift = 0; shift < 70; shift += 7) {
                if (at_ >= bytes_.size()) break;
                const uint8_t byte = bytes_[at_++];
                if (shift < 64) value |= uint64_t{byte & 0x7Fu} << shift;
                if ((byte & 0x80) == 0) return value;
            }
            failed_ = true;
            return 0;
        }
        std::span<const uint8_t> Take(uint64_t length) {
            if (length > bytes_.size() - std::min(at_, bytes_.size())) {
                failed_ = true;
                return {};
            }
            const auto piece = bytes_.subspan(at_, static_cast<size_t>(length));
            at_ += static_cast<size_t>(length);
            return piece;
        }
        size_t Offset() const { return at_; }
        bool Failed() const { return failed_; }

    private:
        std::span<const uint8_t> bytes_;
        size_t at_ = 0;
        bool failed_ = false;
    };

    // Exactly into.size() bytes from position.
    bool ReadExactly(uint64_t position, std::span<uint8_t> into) {
        while (!into.empty()) {
            const ptrdiff_t got = file_.ReadAt(position, into);
            if (got <= 0) return false;
            position += static_cast<uint64_t>(got);
            into = into.subspan(static_cast<size_t>(got));
        }
        return true;
    }

    void Walk() {
        const uint64_t size = file_.Size();
        std::vector<uint8_t> bytes(Marker.size());
        if (!ReadExactly(0, bytes) || !std::equal(Marker.begin(), Marker.end(), bytes.begin())) return;
        uint64_t filled = 0;  // of a solid archive's window, by the end of the member before
        for (uint64_t position = Marker.size(); position < size;) {
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(size - position, CrcLength + VintMaxLength)));
            if (bytes.size() <= CrcLength || !ReadExactly(position, bytes)) return;
            Fields start(std::span<const uint8_t>(bytes).subspan(CrcLength));
            const uint64_t headerSize = start.Vint();
            if (start.Failed() || headerSize == 0 || headerSize > HeaderLimit) return;
            const uint64_t headerStart = position + CrcLength + start.Offset();
            if (headerStart > size || headerSize > size - headerStart) return;
            bytes.resize(static_cast<size_t>(headerSize));
            if (!ReadExactly(headerStart, bytes)) return;
            Fields fields(bytes);
            const uint64_t type = fields.Vint();
            const uint64_t flags = fields.Vint();
            if ((flags & HeaderExtra) != 0) fields.Vint();
            const uint64_t dataSize = (flags & HeaderData) != 0 ? fields.Vint() : 0;
            if (fields.Failed()) return;
            if (type == 1) {
                solid_ = (fields.Vint() & ArchiveSolid) != 0;
            } else if (type == 2) {
                if (!File(fields, filled)) return;
            } else if (type == 4 || type == 5) {
                return;  // the headers after are encrypted, or this is the end
            }
            const uint64_t next = headerStart + headerSize;
            if (dataSize > size - std::min(size, next)) return;
            position = next + dataSize;
        }
    }

    bool File(Fields& fields, uint64_t& filled) {
        const uint64_t fileFlags = fields.Vint();
        const uint64_t original = fields.Vint();
        fields.Vint();  // attributes
        if ((fileFlags & FileTime) != 0) fields.Take(4);
        if ((fileFlags & FileCrc) != 0) fields.Take(4);
        const uint64_t compression = fields.Vint();
        fields.Vint();  // host system
        const std::span<const uint8_t> name = fields.Take(fields.Vint());
        if (fields.Failed()) return false;
        WindowUse use;
        use.name.assign(name.begin(), name.end());
        const bool stored = (compression >> 7 & 7) == 0;
        if ((fileFlags & FileDirectory) == 0 && !stored) {
            use.window = SmallestWindow << (compression >> 10 & 15);
            const uint64_t decoded = (fileFlags & FileSizeUnknown) != 0 ? UINT64_MAX : original;
            filled = solid_ ? filled + std::min(decoded, UINT64_MAX - filled) : decoded;
            use.filled = std::min(use.window, filled);
        }
        files_.push_back(std::move(use));
        return true;
    }

    ArchiveFileReader& file_;
    std::vector<WindowUse> files_;
    bool solid_ = false;
};

// "window of 32 MB over the 4 MB limit"
std::string OverLimitText(uint64_t window) {
    auto size = [](uint64_t bytes) {
        return bytes % (uint64_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MB"
                                                : std::to_string(bytes >> 10) + " KB";
    };
    return "window of " + size(window) + " over the " + size(RarWindowLimit) + " limit";
}

class RarTest {
public:
    RarTest(const Libarchive& la, ArchiveFileReader& file,
            const std::function<void(const RarEntryVerdict&)>& onEntry, UnpackedSink* data)
        : la_(la), file_(file), onEntry_(onEntry), data_(data) {}

    RarArchiveOutcome Run();

private:
    struct ArchiveDeleter {
        ArchiveFunction readFree;
        void operator()(void* archive) const { readFree(archive); }
    };
    using Archive = std::unique_ptr<void, ArchiveDeleter>;

    enum class Walk { End, Reopen, Stop };
    Walk WalkFrom(uint64_t resumeAt, RarArchiveOutcome& outcome);
    RarEntryVerdict TestEntry(void* archive, void* entry, uint64_t index, bool& fatal);
    std::string Error(void* archive) const {
        const char* words = la_.errorString(archive);
        return words != nullptr ? words : "";
    }

    // The window use of entry index when its header walk agrees on the
    // name; nullptr otherwise.
    const WindowUse* Window(uint64_t index, const std::string& name) const {
        const auto& files = windows_.Files();
        return index < files.size() && files[index].name == name ? &files[index] : nullptr;
    }
    // The entries of a solid archive from index on, none of which can be
    // decoded without the one over the limit.
    void PastTheLimit(uint64_t index, RarArchiveOutcome& outcome);

    const Libarchive& la_;
    ArchiveFileReader& file_;
    const std::function<void(const RarEntryVerdict&)>& onEntry_;
    UnpackedSink* data_;
    Rar5Windows windows_{file_};
    bool overLimit_ = false;   // a solid archive's entry is over the window limit
    uint64_t overWindow_ = 0;  // and the window it states
    std::unique_ptr<FileClient> client_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(DecodeBufferSize);
    bool stopped_ = false;
};

RarEntryVerdict RarTest::TestEntry(void* archive, void* entry, uint64_t index, bool& fatal) {
    RarEntryVerdict verdict;
    verdict.index = index;
    if (const char* utf8 = la_.pathUtf8(entry)) {
        verdict.name = utf8;
    } else if (const wchar_t* wide = la_.pathWide(entry)) {
        verdict.name = Utf8Of(wide);
    } else if (const char* bytes = la_.path(entry)) {
        verdict.name = bytes;
    }
    verdict.headerPosition = la_.headerPosition(archive);
    unsigned type = la_.fileType(entry) & FileTypeMask;
    verdict.isDirectory = type != FileTypeRegular && type != 0;
    if (la_.isDataEncrypted(entry) != 0) {
        verdict.result = RarResult::Encrypted;
        fatal = la_.skipData(archive) < ArchiveWarn;
        return verdict;
    }
    if (verdict.isDirectory && type == FileTypeDirectory) {
        fatal = la_.skipData(archive) < ArchiveWarn;
        return verdict;
    }
    if (const WindowUse* use = Window(index, verdict.name); use != nullptr && use->filled > RarWindowLimit) {
        verdict.result = RarResult::OverLimit;
        verdict.detail = OverLimitText(use->window);
        // Skipping a solid archive's entry decodes it.
        overLimit_ = windows_.Solid();
        overWindow_ = use->window;
        if (!overLimit_) fatal = la_.skipData(archive) < ArchiveWarn;
        return verdict;
    }
    for (;;) {
        ptrdiff_t got = la_.readData(archive, buffer_.data(), buffer_.size());
        if (got == 0) return verdict;
        if (got < 0) {
            verdict.detail = Error(archive);
            verdict.result = ErrorResult(verdict.detail, *client_);
            fatal = got < ArchiveWarn;
            return verdict;
        }
        if (data_ != nullptr &&
            !data_->Write(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(got)))) {
            stopped_ = true;
            verdict.written += static_cast<uint64_t>(got);
            return verdict;
        }
        verdict.written += static_cast<uint64_t>(got);
    }
}

RarTest::Walk RarTest::WalkFrom(uint64_t resumeAt, RarArchiveOutcome& outcome) {
    client_ = std::make_unique<FileClient>(file_);
    Archive archive(la_.readNew(), ArchiveDeleter{la_.readFree});
    if (archive == nullptr) {
        outcome = {RarResult::BadData, outcome.entries, "libarchive cannot start a reader"};
        return Walk::Stop;
    }
    void* a = archive.get();
    la_.supportRar(a);
    la_.supportRar5(a);
    la_.setCallbackData(a, client_.get());
    la_.setRead(a, &FileClient::Read);
    la_.setSeek(a, &FileClient::Seek);
    la_.setSkip(a, &FileClient::Skip);
    if (la_.open(a) < ArchiveWarn) {
        std::string words = Error(a);
        outcome = {ErrorResult(words, *client_), outcome.entries, words};
        if (outcome.result == RarResult::CrcError) outcome.result = RarResult::BadData;
        return Walk::Stop;
    }
    for (uint64_t index = 0;; ++index) {
        void* entry = nullptr;
        int status = la_.nextHeader(a, &entry);
        if (status == ArchiveEof) return Walk::End;
        if (status < ArchiveWarn) {
            std::string words = Error(a);
            RarResult result = ErrorResult(words, *client_);
            // A header that fails where an earlier walk passed it is not
            // one more verdict.
            if (result == RarResult::CrcError || result == RarResult::Unsupported)
                result = RarResult::BadData;
            outcome = {result, outcome.entries, words};
            return Walk::Stop;
        }
        if (index < resumeAt) {
            if (la_.skipData(a) < ArchiveWarn) {
                outcome = {
                    RarResult::BadData, outcome.entries,
                    "the archive cannot be read past entry " + std::to_string(index + 1) + ": " + Error(a)};
                return Walk::Stop;
            }
            continue;
        }
        bool fatal = false;
        RarEntryVerdict verdict = TestEntry(a, entry, index, fatal);
        ++outcome.entries;
        onEntry_(verdict);
        if (stopped_) {
            outcome.result = RarResult::Stopped;
            return Walk::Stop;
        }
        if (overLimit_) {
            PastTheLimit(index + 1, outcome);
            return Walk::End;
        }
        if (fatal) return Walk::Reopen;
    }
}

void RarTest::PastTheLimit(uint64_t index, RarArchiveOutcome& outcome) {
    const auto& files = windows_.Files();
    for (; index < files.size(); ++index) {
        RarEntryVerdict verdict;
        verdict.index = index;
        verdict.name = files[index].name;
        verdict.result = RarResult::OverLimit;
        verdict.detail = OverLimitText(overWindow_);
        ++outcome.entries;
        onEntry_(verdict);
    }
}

RarArchiveOutcome RarTest::Run() {
    RarArchiveOutcome outcome;
    for (uint64_t reopenings = 0; reopenings <= MaxReopenings; ++reopenings) {
        Walk walk = WalkFrom(outcome.entries, outcome);
        if (walk != Walk::Reopen) return outcome;
    }
    outcome.result = RarResult::BadData;
    outcome.detail = "too many damaged entries";
    return outcome;
}

}  // namespace

RarArchiveOutcome TestRarArchive(ArchiveFileReader& file, Libraries* libraries,
                                 const std::function<void(const RarEntryVerdict&)>& onEntry,
                                 UnpackedSink* data) {
    Libarchive la;
    std::string problem;
    if (!OpenLibarchive(libraries, la, problem)) return {RarResult::NoLibrary, 0, problem};
    auto test = std::make_unique<RarTest>(la, file, onEntry, data);
    return test->Run();
}

bool RarMethodDecoded(unsigned unpackVersion, unsigned method) {
    return method == 0x30 || unpackVersion >= 29;
}

}  // namespace vantrel
