// The collection run. The names and the walk give the archives in order; each
// is read by the same start-up, readers and catalog lines as a run of one.
// On a terminal they are paged one after the other on the main thread. Off
// a terminal, or with -a or --json, workers each with a PC of their own (its
// own memory, DOS and keyboard, a screen nobody sees) turn archives into
// whole texts, and they are written in order, by one thread at a time:
// standard output, ARCLIST.TXT under its lock, standard error, and the
// progress line.
#include "catalog/collection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "catalog/archive_run.h"
#include "catalog/arguments.h"
#include "catalog/json_lines.h"
#include "catalog/member_check.h"
#include "catalog/nested.h"
#include "catalog/readers.h"
#include "platform/ascii.h"

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view ListFileName = "ARCLIST.TXT";
// Appends to ARCLIST.TXT gather whole catalogs up to this much per lock.
constexpr size_t ListFlushBytes = size_t{256} * 1024;
constexpr size_t ListWriteBytes = size_t{32} * 1024;
constexpr size_t OutputFlushBytes = size_t{64} * 1024;
// Batches of archives in flight per worker, read ahead of the one written
// next, and archives per batch.
constexpr size_t WindowPerWorker = 4;
constexpr size_t BatchItems = 16;
// What a result's text keeps of its room for the next archive.
constexpr size_t KeptTextBytes = size_t{16} * 1024;
// What a header line holds of the name and the size together.
constexpr size_t HeaderNameWidth = 27;
// How deep archives inside archives are followed.
constexpr int MaxNesting = 8;
constexpr auto ProgressDelay = std::chrono::milliseconds(500);
constexpr auto ProgressRedraw = std::chrono::milliseconds(100);

// One step of the run, in order: an archive to catalogue, or an entry that
// cannot be used, which only gets its notice.
struct Item {
    std::string path;  // as named or walked; the DOS form: the name after "/", in upper case
    bool dosForm = false;
    int64_t dosSize = -1;  // the DOS form: the size FileSizeByName found
    bool walked = false;   // found in a folder
    std::string problem;   // an entry that cannot be used, and why
};

struct Tally {
    uint64_t listed = 0;
    uint64_t damaged = 0;
    uint64_t refused = 0;
};

struct ItemResult {
    Tally nestedTally;       // the archives inside it
    std::string outputText;  // for standard output: the listing or JSON Lines
    std::string listText;    // for ARCLIST.TXT
    std::string errorText;   // for standard error
    int status = ExitOk;
    bool skipped = false;  // a program found in a walk that holds no archive
    uint64_t bytes = 0;
    bool membersDamaged = false;  // --json --test: a member's test found damage
};

// What the run writes of each archive.
struct RunMode {
    bool listing = false;  // the catalog's text on standard output
    bool utf8 = false;     // the listing in UTF-8, Unicode names in their own characters
    bool append = false;   // the catalog appended to ARCLIST.TXT
    bool json = false;     // JSON Lines on standard output
    bool nested = false;   // archives inside archives catalogued too (-r)
    bool test = false;     // --json --test: each member's line carries its test
    uint64_t maxExpand = 0;
};

// The extension of a name's last component in upper case, in buffer; empty
// when it has none or one longer than any kind's. Asked once per entry of
// a walk and once per member, so it allocates nothing.
std::string_view UpperExtensionOf(std::string_view name, std::array<char, 8>& buffer) {
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot - 1 > buffer.size()) return {};
    const std::string_view extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), buffer.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return {buffer.data(), extension.size()};
}

bool IsKnownArchiveName(std::string_view name) {
    std::array<char, 8> buffer{};
    const std::string_view extension = UpperExtensionOf(name, buffer);
    if (extension.empty()) return false;
    const ReaderKind* kind = FindReaderKind(extension);
    return kind != nullptr && kind->catalog != nullptr;
}

// The kind as the table names it: "LZH" for a .LHA or .LZS file too.
std::string KindOf(const std::string& path) {
    const ReaderKind* kind = FindReaderKind(UpperAscii(ExtensionOf(path)));
    return kind != nullptr ? std::string(kind->extension) : std::string();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The names, then the folders among them walked depth first, each folder's
// entries in byte order of their names.
class ItemSource {
public:
    ItemSource(const VncatArguments& arguments, CollectionMachine& machine, FileRoutines& files)
        : arguments_(arguments), machine_(machine), files_(files) {}

    bool Next(Item& item) {
        for (;;) {
            if (!folders_.empty()) {
                if (NextInFolder(item)) return true;
                continue;
            }
            if (nextName_ == arguments_.names.size()) return false;
            if (FromName(arguments_.names[nextName_++], item)) return true;
        }
    }

private:
    struct Folder {
        std::string path;
        std::vector<FolderEntry> entries;
        size_t next = 0;
    };

    // The next item of the innermost folder; false when none came of this
    // entry (the folder ended, an entry of another kind, a folder entered).
    bool NextInFolder(Item& item) {
        Folder& folder = folders_.back();
        if (folder.next == folder.entries.size()) {
            spareEntries_.push_back(std::move(folder.entries));
            folders_.pop_back();
            return false;
        }
        const FolderEntry& entry = folder.entries[folder.next++];
        const std::string path = JoinPath(folder.path, entry.name);
        switch (entry.facts.kind) {
            case HostFileKind::Folder: return !Enter(path, item);
            case HostFileKind::File:
                if (!IsKnownArchiveName(entry.name) && !StartsAsAnArchive(path)) return false;
                item = Item{path, false, -1, true, {}};
                return true;
            case HostFileKind::Other:
                if (!IsKnownArchiveName(entry.name)) return false;
                item = Item{path, false, -1, true, entry.facts.problem};
                return true;
            case HostFileKind::Unreadable:
                item = Item{path, false, -1, true, entry.facts.problem};
                return true;
            // Links to folders are not followed; an entry gone since is left.
            case HostFileKind::FolderLink:
            case HostFileKind::Missing: return false;
        }
        return false;
    }

    // A file whose name tells no kind is one when its first bytes are an
    // archive's start, as for a name on the command line: a .jar, an .epub,
    // an archive misnamed.
    bool StartsAsAnArchive(const std::string& path) {
        files_.AllowHostPathNames();
        int handle = NoHandle;
        files_.FileOpenReadOnly(path, handle);
        if (handle == NoHandle) return false;
        std::array<uint8_t, ProbeBytes> start{};
        const size_t got = files_.FileRead(handle, start);
        files_.FileClose(handle);
        const std::span<const uint8_t> bytes(start.data(), got);
        for (const ReaderKind& kind : ReaderKinds())
            if (kind.probe != nullptr && kind.catalog != nullptr && kind.probe(bytes)) return true;
        return false;
    }

    // Reads the folder onto the walk; false with the item of its notice
    // when it cannot be read.
    bool Enter(const std::string& path, Item& item) {
        Folder folder{path, {}, 0};
        if (!spareEntries_.empty()) {
            folder.entries = std::move(spareEntries_.back());
            spareEntries_.pop_back();
        }
        std::string problem;
        if (!machine_.ListFolder(path, folder.entries, problem)) {
            item = Item{path, false, -1, true, "the folder cannot be read: " + problem};
            return false;
        }
        folders_.push_back(std::move(folder));
        return true;
    }

    bool FromName(const std::string& name, Item& item) {
        item = Item{name, false, -1, false, {}};
        if (name.starts_with('/')) {
            // The DOS form; a name it finds nothing for, which is a host
            // path from the root, is taken as that.
            const std::string dosName = UpperAscii(std::string_view(name).substr(1));
            const int64_t size = files_.FileSizeByName(dosName);
            const HostFileFacts facts = size < 0 ? machine_.Facts(name) : HostFileFacts{};
            if (dosName.empty() || size >= 0 || facts.kind == HostFileKind::Missing) {
                item = Item{dosName, true, size, false, {}};
                return true;
            }
            if (facts.kind != HostFileKind::Folder && facts.kind != HostFileKind::FolderLink) return true;
        }
        if (arguments_.recursive) {
            const HostFileFacts facts = machine_.Facts(name);
            // A link named on the command line is followed.
            if (facts.kind == HostFileKind::Folder || facts.kind == HostFileKind::FolderLink)
                return !Enter(name, item);
        }
        return true;
    }

    const VncatArguments& arguments_;
    CollectionMachine& machine_;
    FileRoutines& files_;
    size_t nextName_ = 0;
    std::vector<Folder> folders_;
    // The entries of folders done, kept for their names' room: with -j the
    // walk moves from thread to thread, and a name freed by another thread
    // than the one that made it costs more.
    std::vector<std::vector<FolderEntry>> spareEntries_;
};

// The size of the item's file for CatalogArchive, or the problem that stops
// it before any reader.
int64_t SizeOf(const Item& item, CollectionMachine& machine, std::string& problem) {
    if (item.dosForm) return item.dosSize;
    const HostFileFacts facts = machine.Facts(item.path);
    switch (facts.kind) {
        case HostFileKind::File: return facts.length;
        case HostFileKind::Missing: return -1;
        case HostFileKind::Folder:
        case HostFileKind::FolderLink: problem = "a folder (vncat -r walks folders)"; return -1;
        case HostFileKind::Other:
        case HostFileKind::Unreadable: problem = facts.problem; return -1;
    }
    return -1;
}

// A program found in a walk with no archive inside is a program, not an
// archive the walk refuses.
bool IsPlainProgram(const Item& item, const Vncat& vn) {
    return item.walked && UpperAscii(ExtensionOf(item.path)) == "EXE" && vn.catalog.EntryCount < 1 &&
           vn.damageNotice.empty();
}

void Count(int status, Tally& tally) {
    if (status == ExitOk)
        ++tally.listed;
    else if (status == ExitDamaged)
        ++tally.damaged;
    else
        ++tally.refused;
}

// The parts of a worker's PC that are its own.
class NoDisplay final : public Display {
public:
    void Present() override {}
    void WholeScreenSaved() override {}
    void WholeScreenRestored() override {}
};

// No key is waited for: every wait gets Esc.
class EscKeyboard final : public Keyboard {
public:
    std::optional<uint16_t> PeekKey() override { return std::nullopt; }
    uint16_t ReadKey() override { return KeyEsc; }
};

class NoErrorOutput final : public ErrorOutput {
public:
    void Write(std::string_view) override {}
};

class NoStandardOutput final : public StandardOutput {
public:
    bool Write(std::string_view) override { return true; }
    bool TakesUtf8() const override { return false; }
    bool WriteUtf8(std::string_view) override { return true; }
};

// A member that is itself an archive the walk goes into: a kind with a
// reader, by its extension (programs are left: most hold none).
bool IsNestedArchive(const ArchiveMember& member) {
    if (member.isDirectory) return false;
    std::array<char, 8> buffer{};
    const std::string_view extension = UpperExtensionOf(member.name, buffer);
    if (extension.empty() || extension == "EXE") return false;
    const ReaderKind* kind = FindReaderKind(extension);
    return kind != nullptr && kind->catalog != nullptr;
}

// The header's name of a nested archive: the path through its parents,
// cut from the left to what the header line has room for beside the size.
std::string NestedHeaderName(const std::string& path, uint64_t size) {
    const size_t room = HeaderNameWidth - std::min(HeaderNameWidth - 1, NumberText(size).size());
    return path.size() <= room ? path : path.substr(path.size() - room);
}

// What one archive's walk gathers beside its catalog: its JSON member
// lines, and the members to catalogue after it.
struct Walk {
    const std::string& path;  // the top archive's file
    std::vector<std::string> parents;
    std::string memberLines;
    uint64_t memberCount = 0;
    bool partOfVolumeSet = false;
    std::vector<ArchiveMember> nested;
    std::vector<ArchiveMember> tested;  // --json --test: the members, tested once the walk is done
};

MemberVisitor WalkVisitor(const RunMode& mode, Walk& walk) {
    if (!mode.json && !mode.nested) return nullptr;
    return [&mode, &walk](const ArchiveMember& member) {
        ++walk.memberCount;
        if (member.volume != MemberVolume::Whole) walk.partOfVolumeSet = true;
        if (mode.json && mode.test)
            walk.tested.push_back(member);
        else if (mode.json)
            AppendJsonMember(walk.path, walk.parents, member, std::nullopt, walk.memberLines);
        if (mode.nested && IsNestedArchive(member)) walk.nested.push_back(member);
    };
}

// Called after each nested archive's catalog, with its status; false ends
// the walk (the user ended the run).
using NestedDone = std::function<bool(const Vncat& vn, const Walk& walk, uint64_t length, int status)>;

// Catalogues the archives among the members of the archive that parentPc
// opens as parentFile, each after its parent and before the parent's next
// member: decoded into memory (never written to disk) under the budget of
// the top archive, at most MaxNesting deep. Notices go to errorText, the
// count of catalogues to tally. False when done asked to end.
bool CatalogNested(const RunMode& mode, ArchiveShown shown, Pc& parentPc, const std::string& parentFile,
                   const std::string& headerPath, const Walk& parent, int depth, uint64_t& budget,
                   std::string& errorText, Tally& tally, const NestedDone& done) {
    for (const ArchiveMember& member : parent.nested) {
        const std::string shownPath = headerPath + ">" + UpperAscii(ArchiveNameOf(member.name));
        const std::string named = PrintableNotice(parent.path + shownPath.substr(shownPath.find('>')));
        if (depth > MaxNesting) {
            errorText += "vncat: " + named + ": not catalogued: archives nested more than " +
                         std::to_string(MaxNesting) + " deep\n";
            ++tally.refused;
            continue;
        }
        std::string why;
        std::optional<std::string> bytes = DecodeMemberToMemory(parentPc, parentFile, member, budget, why);
        if (!bytes) {
            if (why.starts_with("passes the budget"))
                why = "passes the budget of decoded bytes (--max-expand)";
            errorText += "vncat: " + named + ": not catalogued: " + why + "\n";
            ++tally.refused;
            continue;
        }
        const uint64_t length = bytes->size();
        const std::string file = NestedFileName(member.name);
        MemberFileDos dos(parentPc.dos, file, std::move(*bytes));
        Pc pc = WithDos(parentPc, dos);
        Vncat vn(pc);
        vn.ArchivePath = file;
        vn.ArchiveName = NestedHeaderName(shownPath, length);
        Walk walk{parent.path, parent.parents, {}, 0, false, {}, {}};
        walk.parents.push_back(member.name);
        vn.memberVisitor = WalkVisitor(mode, walk);
        if (shown == ArchiveShown::Paged) {
            TakeScreenColour(vn);
            vn.screen.FillBox(1, 1, 25, 80, vn.ScreenColor);
        }
        CatalogArchive(vn, static_cast<int64_t>(length), shown, true);
        std::string notice;
        const int status = ArchiveOutcome(vn, named, notice);
        // The notice names the member, not the name it is opened by.
        if (status == ExitFailure) notice = "vncat: " + named + ": not an archive that can be listed\n";
        errorText += notice;
        Count(status, tally);
        if (!done(vn, walk, length, status)) return false;
        if (!walk.nested.empty() &&
            !CatalogNested(mode, shown, pc, file, shownPath, walk, depth + 1, budget, errorText, tally, done))
            return false;
    }
    return true;
}

// Reads archives into whole texts. A worker's PC has its own memory, DOS,
// keyboard and display, and nobody sees its screen, so none of the screen
// routines touches the ports, BIOS or graphics it shares with the run's PC.
class Worker {
public:
    Worker(Pc& main, CollectionMachine& machine, const RunMode& mode)
        : machine_(machine),
          mode_(mode),
          dos_(machine.NewDos(memory_)),
          pc_{memory_, main.ports,   main.cpu,      main.videoBios, display_, keyboard_,
              *dos_,   main.drivers, main.graphics, errors_,        output_,  main.libraries},
          vn_(pc_) {
        pc_.standardOutputIsTerminal = false;
        pc_.screenSeen = false;
        pc_.standardOutputDiscarded = main.standardOutputDiscarded;
    }

    // The result's texts are emptied but keep their room: a batch's results
    // go round the run again, and the worker that fills them allocates
    // nothing once they are big enough.
    void Process(const Item& item, ItemResult& result) {
        result.nestedTally = Tally{};
        result.outputText.clear();
        result.listText.clear();
        result.errorText.clear();
        result.status = ExitOk;
        result.skipped = false;
        result.bytes = 0;
        result.membersDamaged = false;
        std::string problem = item.problem;
        int64_t size = -1;
        if (problem.empty()) size = SizeOf(item, machine_, problem);
        ForNextArchive(vn_);
        vn_.ArchivePath = item.path;
        Walk walk{item.path, {}, {}, 0, false, {}, {}};
        vn_.memberVisitor = WalkVisitor(mode_, walk);
        if (problem.empty()) {
            CatalogArchive(vn_, size, ArchiveShown::Read, item.dosForm);
            if (IsPlainProgram(item, vn_)) {
                result.skipped = true;
                return;
            }
        } else {
            vn_.failureNotice = item.path + ": " + problem;
        }
        result.status = ArchiveOutcome(vn_, item.path, result.errorText);
        result.bytes = static_cast<uint64_t>(std::max<int64_t>(size, 0));
        AppendTexts(vn_, walk, size, result.status, result);
        if (result.membersDamaged && result.status == ExitOk) result.status = ExitDamaged;
        vn_.memberVisitor = nullptr;
        if (walk.nested.empty()) return;
        uint64_t budget = mode_.maxExpand;
        CatalogNested(mode_, ArchiveShown::Read, pc_, vn_.ArchivePath, UpperAscii(ArchiveNameOf(item.path)),
                      walk, 1, budget, result.errorText, result.nestedTally,
                      [&](const Vncat& vn, const Walk& nestedWalk, uint64_t length, int status) {
                          AppendTexts(vn, nestedWalk, static_cast<int64_t>(length), status, result);
                          return true;
                      });
    }

private:
    void AppendTexts(const Vncat& vn, const Walk& walk, int64_t size, int status, ItemResult& result) const {
        if (mode_.listing && !pc_.standardOutputDiscarded)
            AppendCatalogText(vn.catalog, "\n", result.outputText, mode_.utf8);
        if (mode_.append) AppendCatalogText(vn.catalog, "\r\n", result.listText);
        if (!mode_.json) return;
        JsonArchive archive;
        archive.path = walk.path;
        archive.parents = walk.parents;
        archive.kind = KindOf(walk.parents.empty() ? walk.path : walk.parents.back());
        archive.length = size >= 0 ? size : -1;
        archive.members = walk.memberCount;
        archive.partOfVolumeSet = walk.partOfVolumeSet;
        if (status == ExitFailure) {
            archive.status = ArchiveStatus::Refused;
            // The object names the file already.
            archive.error = vn.failureNotice;
            const std::string named = vn.ArchivePath + ": ";
            if (archive.error.starts_with(named)) archive.error.erase(0, named.size());
        } else if (status == ExitDamaged) {
            archive.status = ArchiveStatus::Damaged;
            archive.damage = vn.damageNotice;
        }
        AppendJsonArchive(archive, result.outputText);
        if (!mode_.test) {
            result.outputText += walk.memberLines;
            return;
        }
        const std::vector<MemberCheck> checks = TestMembers(vn.pc, vn.ArchivePath, walk.tested);
        for (size_t i = 0; i < walk.tested.size(); ++i) {
            const MemberVerdict verdict = checks[i].verdict;
            if (verdict != MemberVerdict::Ok && verdict != MemberVerdict::NotSupported &&
                verdict != MemberVerdict::Encrypted)
                result.membersDamaged = true;
            AppendJsonMember(walk.path, walk.parents, walk.tested[i], VerdictJson(walk.tested[i], checks[i]),
                             result.outputText);
        }
    }

    CollectionMachine& machine_;
    // A copy of its own: read for every member, it is not to share a cache
    // line with what the writing thread counts.
    const RunMode mode_;
    RealModeMemory memory_;
    std::unique_ptr<Dos> dos_;
    NoDisplay display_;
    EscKeyboard keyboard_;
    NoErrorOutput errors_;
    NoStandardOutput output_;
    Pc pc_;
    Vncat vn_;
};

// The keyboard of archives paged one after the other: Esc at a prompt goes
// on to the next archive, and an Esc that is the first key there ends the
// run; every wait after that gets Esc, so the archive on the screen ends
// at once, unsaved.
class PagingKeyboard final : public Keyboard {
public:
    explicit PagingKeyboard(Keyboard& keyboard) : keyboard_(keyboard) {}
    std::optional<uint16_t> PeekKey() override {
        if (ended_) return std::nullopt;
        return keyboard_.PeekKey();
    }
    uint16_t ReadKey() override {
        if (ended_) return KeyEsc;
        const uint16_t key = keyboard_.ReadKey();
        const bool esc = (key & 0xFF) == (KeyEsc & 0xFF);
        if (firstOfArchive_ && lastWasEsc_ && esc) ended_ = true;
        firstOfArchive_ = false;
        lastWasEsc_ = esc;
        return key;
    }
    // The next archive starts; its first key is watched.
    void NextArchive() { firstOfArchive_ = true; }
    bool Ended() const { return ended_; }

private:
    Keyboard& keyboard_;
    bool firstOfArchive_ = true;
    bool lastWasEsc_ = false;
    bool ended_ = false;
};

// The progress line on standard error: archives done of how many,
// megabytes read and the current rate, redrawn in place and cleared at the
// end. Only on a terminal, and only once the run has lasted half a second.
class Progress {
public:
    Progress(ErrorOutput& errors, bool enabled, uint64_t total, int columns)
        : errors_(errors), enabled_(enabled), total_(total), columns_(std::max(columns, 20)) {
        start_ = sampleTime_ = Clock::now();
    }

    void Done(uint64_t bytes) {
        ++done_;
        bytes_ += bytes;
        Tick();
    }

    void Tick() {
        if (!enabled_) return;
        const Clock::time_point now = Clock::now();
        if (now - start_ < ProgressDelay || (shown_ && now - drawnAt_ < ProgressRedraw)) return;
        const double sinceSample = std::chrono::duration<double>(now - sampleTime_).count();
        if (sinceSample >= 1.0 || rate_ < 0) {
            rate_ = sinceSample > 0 ? static_cast<double>(done_ - sampleDone_) / sinceSample : 0;
            sampleTime_ = now;
            sampleDone_ = done_;
        }
        std::array<char, 160> text{};
        std::snprintf(text.data(), text.size(), "vncat: %llu of %llu archives, %.1f MB, %.0f archives/s",
                      static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_),
                      static_cast<double>(bytes_) / 1e6, rate_);
        std::string line(text.data());
        line.resize(static_cast<size_t>(columns_ - 1), ' ');
        errors_.Write("\r" + line + "\r");
        shown_ = true;
        drawnAt_ = now;
    }

    bool Enabled() const { return enabled_; }

    // Takes the line away, before a notice and at the end.
    void Clear() {
        if (!shown_) return;
        errors_.Write("\r" + std::string(static_cast<size_t>(columns_ - 1), ' ') + "\r");
        shown_ = false;
    }

private:
    ErrorOutput& errors_;
    bool enabled_;
    uint64_t total_;
    int columns_;
    Clock::time_point start_;
    Clock::time_point drawnAt_;
    Clock::time_point sampleTime_;
    uint64_t sampleDone_ = 0;
    double rate_ = -1;
    uint64_t done_ = 0;
    uint64_t bytes_ = 0;
    bool shown_ = false;
};

class CollectionRun {
public:
    CollectionRun(Pc& pc, const VncatArguments& arguments, CollectionMachine& machine)
        : pc_(pc), arguments_(arguments), machine_(machine), files_(pc), source_(arguments, machine, files_) {
        mode_.append = arguments.append;
        mode_.json = arguments.json;
        mode_.test = arguments.test && arguments.json;
        mode_.listing = !arguments.append && !arguments.json;
        mode_.nested = arguments.recursive;
        mode_.maxExpand = arguments.maxExpand;
        mode_.utf8 = pc.standardOutput.TakesUtf8();
    }

    // On the screen: the archives paged one after the other.
    bool OnScreen() const { return pc_.standardOutputIsTerminal && mode_.listing; }

    int RunOnScreen() {
        PagingKeyboard keys(pc_.keyboard);
        Pc paging{pc_.memory, pc_.ports,   pc_.cpu,      pc_.videoBios,   pc_.display,        keys,
                  pc_.dos,    pc_.drivers, pc_.graphics, pc_.errorOutput, pc_.standardOutput, pc_.libraries};
        paging.standardOutputIsTerminal = pc_.standardOutputIsTerminal;
        paging.screenSeen = pc_.screenSeen;
        paging.standardOutputDiscarded = pc_.standardOutputDiscarded;
        Vncat vn(paging);
        StartScreen(vn);
        std::string errorText;
        Item item;
        while (!keys.Ended() && source_.Next(item)) {
            ForNextArchive(vn);
            vn.ArchivePath = item.path;
            std::string problem = item.problem;
            int64_t size = -1;
            if (problem.empty()) size = SizeOf(item, machine_, problem);
            Walk walk{item.path, {}, {}, 0, false, {}, {}};
            vn.memberVisitor = WalkVisitor(mode_, walk);
            if (problem.empty()) {
                keys.NextArchive();
                TakeScreenColour(vn);
                vn.screen.FillBox(1, 1, 25, 80, vn.ScreenColor);
                CatalogArchive(vn, size, ArchiveShown::Paged, item.dosForm);
                if (IsPlainProgram(item, vn)) continue;
            } else {
                vn.failureNotice = item.path + ": " + problem;
            }
            vn.memberVisitor = nullptr;
            Count(ArchiveOutcome(vn, item.path, errorText), tally_);
            if (walk.nested.empty() || keys.Ended()) continue;
            uint64_t budget = mode_.maxExpand;
            keys.NextArchive();
            CatalogNested(mode_, ArchiveShown::Paged, paging, vn.ArchivePath,
                          UpperAscii(ArchiveNameOf(item.path)), walk, 1, budget, errorText, tally_,
                          [&](const Vncat&, const Walk&, uint64_t, int) {
                              if (keys.Ended()) return false;
                              keys.NextArchive();
                              return true;
                          });
        }
        EndScreen(vn);
        if (!errorText.empty()) pc_.errorOutput.Write(errorText);
        return Finish();
    }

    int RunBatch(unsigned jobs) {
        const bool progressPossible = pc_.errorOutput.IsTerminal();
        uint64_t total = 0;
        if (progressPossible) {
            FileRoutines countFiles(pc_);
            ItemSource counter(arguments_, machine_, countFiles);
            for (Item item; counter.Next(item);) ++total;
        }
        progress_.emplace(pc_.errorOutput, progressPossible, total, machine_.ErrorOutputColumns());
        if (jobs <= 1) {
            Worker worker(pc_, machine_, mode_);
            ItemResult result;
            for (Item item; source_.Next(item);) {
                worker.Process(item, result);
                Emit(result);
            }
        } else {
            RunWorkers(jobs);
        }
        FlushOutput();
        FlushList();
        progress_->Clear();
        return Finish();
    }

private:
    // Archives go to the workers in batches: one hand-over costs more than
    // reading a small archive.
    struct Batch {
        std::vector<Item> items;
        std::vector<ItemResult> results;
        bool done = false;
    };

    // jobs threads read batches. Whichever of them finds the next batch to
    // write done takes the turn: it writes the batches that are ready, in
    // order, and walks on to keep the window full, while the others go on
    // reading; so no thread of its own waits to write, and the writing and
    // the walk cost no more than their share. This thread only draws the
    // progress line. Batches written go back for their room, so the texts
    // are seldom freed on another thread than the one that made them.
    void RunWorkers(unsigned jobs) {
        std::mutex mutex;
        std::condition_variable wake;  // a batch to read, the turn free, or the end
        std::deque<Batch> window;
        std::vector<Batch> spare;
        size_t frontIndex = 0;  // the index in the run of window.front()
        size_t nextClaim = 0;   // the index of the next batch to read
        bool turnTaken = false;
        bool sourceDone = false;
        bool ended = false;
        const size_t capacity = WindowPerWorker * jobs;

        // The rest of these run under the lock.
        auto claim = [&]() -> Batch* {
            if (nextClaim >= frontIndex + window.size()) return nullptr;
            return &window[nextClaim++ - frontIndex];
        };
        auto turnWanted = [&] {
            return (!window.empty() && window.front().done) || (!sourceDone && window.size() < capacity);
        };
        auto takeTurn = [&](std::unique_lock<std::mutex>& lock) {
            turnTaken = true;
            for (;;) {
                while (!window.empty() && window.front().done) {
                    Batch batch = std::move(window.front());
                    window.pop_front();
                    ++frontIndex;
                    lock.unlock();
                    for (ItemResult& result : batch.results) Emit(result);
                    Recycle(batch);
                    lock.lock();
                    spare.push_back(std::move(batch));
                }
                if (sourceDone || window.size() >= capacity) break;
                Batch batch;
                if (!spare.empty()) {
                    batch = std::move(spare.back());
                    spare.pop_back();
                }
                lock.unlock();
                batch.done = false;
                // Copied into the items there are, which keep their room.
                size_t count = 0;
                for (Item item; count < BatchItems && source_.Next(item); ++count) {
                    if (count < batch.items.size())
                        batch.items[count] = item;
                    else
                        batch.items.push_back(std::move(item));
                }
                batch.items.resize(count);
                lock.lock();
                if (count < BatchItems) sourceDone = true;
                if (batch.items.empty()) {
                    spare.push_back(std::move(batch));
                } else {
                    window.push_back(std::move(batch));
                    wake.notify_one();
                }
            }
            turnTaken = false;
            if (sourceDone && window.empty()) ended = true;
            wake.notify_all();
        };
        auto work = [&] {
            machine_.StartWorkerThread();
            Worker worker(pc_, machine_, mode_);
            std::unique_lock lock(mutex);
            for (;;) {
                if (!turnTaken && turnWanted()) {
                    takeTurn(lock);
                    continue;
                }
                if (Batch* batch = claim()) {
                    lock.unlock();
                    batch->results.resize(batch->items.size());
                    for (size_t i = 0; i < batch->items.size(); ++i)
                        worker.Process(batch->items[i], batch->results[i]);
                    lock.lock();
                    batch->done = true;
                    continue;
                }
                if (ended) return;
                wake.wait(lock);
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(jobs);
        for (unsigned i = 0; i < jobs; ++i) threads.emplace_back(work);
        if (progress_->Enabled()) {
            // The line is redrawn while a long archive keeps the run waiting.
            std::unique_lock lock(mutex);
            while (!ended) {
                if (wake.wait_for(lock, ProgressRedraw, [&] { return ended; })) break;
                if (turnTaken) continue;
                turnTaken = true;
                lock.unlock();
                progress_->Tick();
                lock.lock();
                turnTaken = false;
                wake.notify_all();
            }
        }
        for (std::thread& thread : threads) thread.join();
    }

    // A batch's results keep their room for the next batch, unless one of
    // them grew beyond what a usual catalog needs.
    static void Recycle(Batch& batch) {
        for (ItemResult& result : batch.results) {
            for (std::string* text : {&result.outputText, &result.listText, &result.errorText})
                if (text->capacity() > KeptTextBytes) std::string().swap(*text);
        }
    }

    void Emit(ItemResult& result) {
        if (result.skipped) return;
        if (!result.outputText.empty() && !outputFailed_) {
            pendingOutput_ += result.outputText;
            if (pendingOutput_.size() >= OutputFlushBytes) FlushOutput();
        }
        if (!result.listText.empty() && !listFailed_) {
            pendingList_ += result.listText;
            if (pendingList_.size() >= ListFlushBytes) FlushList();
        }
        if (!result.errorText.empty()) Notice(result.errorText);
        Count(result.status, tally_);
        tally_.listed += result.nestedTally.listed;
        tally_.damaged += result.nestedTally.damaged;
        tally_.refused += result.nestedTally.refused;
        progress_->Done(result.bytes);
    }

    // Standard output gets the catalogs gathered into larger writes.
    void FlushOutput() {
        if (pendingOutput_.empty() || outputFailed_) return;
        StandardOutput& out = pc_.standardOutput;
        if (!(mode_.utf8 ? out.WriteUtf8(pendingOutput_) : out.Write(pendingOutput_))) {
            outputFailed_ = true;
            Notice("vncat: standard output could not be written\n");
        }
        pendingOutput_.clear();
    }

    void Notice(const std::string& text) {
        // What came before the notice goes out before it.
        if (!outputFailed_ && !pendingOutput_.empty()) FlushOutput();
        progress_->Clear();
        pc_.errorOutput.Write(text);
    }

    // Appends what has gathered to ARCLIST.TXT as F8 does: held for this
    // run alone from open to close.
    void FlushList() {
        if (pendingList_.empty() || listFailed_) return;
        int handle = NoHandle;
        files_.FileOpenExclusive(std::string(ListFileName), WriteStart::AtEnd, handle);
        // A DOS write moves at most 64 KiB: the text goes out in pieces,
        // all under the one lock.
        bool written = handle != NoHandle;
        std::string piece;
        for (size_t at = 0; written && at < pendingList_.size(); at += ListWriteBytes) {
            piece.assign(pendingList_, at, ListWriteBytes);
            written = files_.FileWriteString(handle, piece);
        }
        if (handle != NoHandle) files_.FileClose(handle);
        if (handle != NoHandle && files_.LastCallFailed()) written = false;
        pendingList_.clear();
        if (!written) {
            listFailed_ = true;
            Notice("vncat: ARCLIST.TXT could not be written\n");
        }
    }

    int Finish() {
        if (arguments_.recursive) {
            std::array<char, 128> text{};
            std::snprintf(text.data(), text.size(),
                          "vncat: %llu archives listed, %llu damaged, %llu refused\n",
                          static_cast<unsigned long long>(tally_.listed),
                          static_cast<unsigned long long>(tally_.damaged),
                          static_cast<unsigned long long>(tally_.refused));
            pc_.errorOutput.Write(text.data());
        }
        if (tally_.damaged != 0) return ExitDamaged;
        if (tally_.refused != 0 || outputFailed_ || listFailed_) return ExitFailure;
        return ExitOk;
    }

    Pc& pc_;
    const VncatArguments& arguments_;
    CollectionMachine& machine_;
    FileRoutines files_;
    ItemSource source_;
    RunMode mode_;
    Tally tally_;
    std::optional<Progress> progress_;
    std::string pendingList_;
    std::string pendingOutput_;
    bool outputFailed_ = false;
    bool listFailed_ = false;
};

// One archive given by a host path, or by a DOS name taken as one, run as
// RunVncat runs the DOS form.
// The member test of every archive named or walked, one after another:
// each archive's lines and summary, after a line naming it when there are
// several. 3 when any was damaged, else 1 when any could not be tested,
// else 4 when some member was not tested, else 0.
int RunMemberTests(Pc& pc, const VncatArguments& arguments, CollectionMachine& machine) {
    FileRoutines files(pc);
    ItemSource source(arguments, machine, files);
    const bool several = arguments.names.size() > 1 || arguments.recursive;
    bool damaged = false;
    bool refused = false;
    bool untested = false;
    Item item;
    while (source.Next(item)) {
        if (!item.problem.empty()) {
            pc.errorOutput.Write("vncat: " + PrintableNotice(item.path + ": " + item.problem) + "\n");
            refused = true;
            continue;
        }
        if (several && !pc.standardOutput.Write("Archive: " + item.path + "\n")) return ExitFailure;
        const int status = RunMemberTest(pc, item.path, !item.dosForm);
        damaged = damaged || status == ExitDamaged;
        refused = refused || status == ExitFailure;
        untested = untested || status == ExitNotAllTested;
    }
    if (damaged) return ExitDamaged;
    if (refused) return ExitFailure;
    return untested ? ExitNotAllTested : ExitOk;
}

int RunOne(Pc& pc, const Item& item, CollectionMachine& machine) {
    Vncat vn(pc);
    vn.ArchivePath = item.path;
    StartScreen(vn);
    std::string problem;
    const int64_t size = SizeOf(item, machine, problem);
    if (problem.empty())
        CatalogArchive(vn, size, pc.standardOutputIsTerminal ? ArchiveShown::Paged : ArchiveShown::Listed,
                       false);
    else
        vn.failureNotice = item.path + ": " + problem;
    EndScreen(vn);
    std::string errorText;
    const int status = ArchiveOutcome(vn, vn.ArchiveName, errorText);
    if (!errorText.empty()) pc.errorOutput.Write(errorText);
    return status;
}

}  // namespace

int RunVncatCommand(Pc& pc, std::span<const std::string> arguments, CollectionMachine& machine) {
    const VncatArguments parsed = ParseVncatArguments(arguments);
    if (!parsed.problem.empty()) {
        pc.errorOutput.Write("vncat: " + PrintableNotice(parsed.problem) + " (vncat --help tells more)\n");
        return ExitUsage;
    }
    if (parsed.help) return RunVncat(pc, "--help");
    if (parsed.version) return RunVncat(pc, "--version");
    if (parsed.names.empty()) {
        if (parsed.test) {
            pc.errorOutput.Write("Usage: vncat --test file... (vncat --help tells more)\n");
            return ExitUsage;
        }
        if (!parsed.AnyCollectionOption()) return RunVncat(pc, "");
        pc.errorOutput.Write("vncat: no archive or folder named (vncat --help tells more)\n");
        return ExitUsage;
    }

    if (parsed.test && parsed.append) {
        pc.errorOutput.Write("vncat: --test writes its own lines; it does not go with -a\n");
        return ExitUsage;
    }
    if (parsed.test && !parsed.json) return RunMemberTests(pc, parsed, machine);

    if (parsed.names.size() == 1 && !parsed.AnyCollectionOption()) {
        const std::string& name = parsed.names.front();
        if (name.starts_with('/')) {
            // The DOS form as it always was, unless it names nothing and the
            // same text is a host path from the root.
            FileRoutines files(pc);
            const std::string dosName = UpperAscii(std::string_view(name).substr(1));
            if (dosName.empty() || files.FileSizeByName(dosName) >= 0 ||
                machine.Facts(name).kind == HostFileKind::Missing)
                return RunVncat(pc, name);
        }
        return RunOne(pc, Item{name, false, -1, false, {}}, machine);
    }

    CollectionRun run(pc, parsed, machine);
    if (run.OnScreen()) return run.RunOnScreen();
    const unsigned jobs = parsed.jobs != 0 ? parsed.jobs : machine.UsableProcessors();
    return run.RunBatch(jobs);
}

}  // namespace vantrel
