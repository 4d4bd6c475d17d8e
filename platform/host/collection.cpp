// Folders read with readdir, facts with stat and lstat; a worker's DOS is a
// HostDos of its own on the same root and current folder.
#include "platform/host/collection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/dos.h"

namespace vantrel {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// The facts of what a stat of the entry found (following links) and, for a
// link, that it was one.
HostFileFacts FactsOf(const struct stat& st, bool link) {
    HostFileFacts facts;
    if (S_ISDIR(st.st_mode)) {
        facts.kind = link ? HostFileKind::FolderLink : HostFileKind::Folder;
    } else if (S_ISREG(st.st_mode)) {
        facts.kind = HostFileKind::File;
        facts.length = st.st_size;
    } else {
        facts.kind = HostFileKind::Other;
        facts.problem = S_ISFIFO(st.st_mode)   ? "a FIFO, not a regular file"
                        : S_ISSOCK(st.st_mode) ? "a socket, not a regular file"
                                               : "a device, not a regular file";
    }
    return facts;
}

// The facts of name in the folder dirFd (AT_FDCWD for paths), from lstat
// and, for a link, stat.
HostFileFacts FactsAt(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        HostFileFacts facts;
        const int error = errno;
        facts.kind = error == ENOENT || error == ENOTDIR ? HostFileKind::Missing : HostFileKind::Unreadable;
        facts.problem = ErrnoText(error);
        return facts;
    }
    if (!S_ISLNK(st.st_mode)) return FactsOf(st, false);
    struct stat target {};
    if (::fstatat(dirFd, name, &target, 0) != 0) {
        HostFileFacts facts;
        const int error = errno;
        facts.kind = HostFileKind::Unreadable;
        facts.problem = error == ENOENT ? "a symbolic link to nothing" : ErrnoText(error);
        return facts;
    }
    return FactsOf(target, true);
}

}  // namespace

HostCollectionMachine::HostCollectionMachine() {
    std::error_code code;
    workingDir_ = std::filesystem::current_path(code);
    if (code) workingDir_ = ".";
}

HostFileFacts HostCollectionMachine::Facts(const std::string& path) {
    if (path.empty()) return {HostFileKind::Missing, -1, "no such file"};
    return FactsAt(AT_FDCWD, path.c_str());
}

bool HostCollectionMachine::ListFolder(const std::string& path, std::vector<FolderEntry>& entries,
                                       std::string& problem) {
    // The entries there are take the names, in the room they have.
    size_t count = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        problem = ErrnoText(errno);
        entries.clear();
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        problem = ErrnoText(errno);
        ::close(fd);
        entries.clear();
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (count == entries.size()) entries.emplace_back();
        FolderEntry& item = entries[count++];
        item.name.assign(name);
        item.facts.length = -1;
        item.facts.problem.clear();
        switch (entry->d_type) {
            // A plain file's length is only asked for when it is read.
            case DT_REG: item.facts.kind = HostFileKind::File; break;
            case DT_DIR: item.facts.kind = HostFileKind::Folder; break;
            default: item.facts = FactsAt(fd, entry->d_name); break;
        }
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    entries.resize(count);
    if (readError != 0) {
        problem = ErrnoText(readError);
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

std::unique_ptr<Dos> HostCollectionMachine::NewDos(RealModeMemory& memory) {
    return std::make_unique<HostDos>(memory, "/", workingDir_, std::string());
}

// A table of open files of the thread's own: every open and close takes
// the table's lock, and a descriptor shared between threads is counted on
// each read, which four threads opening thousands of small files feel. The
// table starts as a copy (standard input, output and error stay), and a
// file a worker opens is only ever used and closed by that thread. When the
// host refuses, the thread goes on with the shared table.
void HostCollectionMachine::StartWorkerThread() { ::unshare(CLONE_FILES); }

unsigned HostCollectionMachine::UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

int HostCollectionMachine::ErrorOutputColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace vantrel
