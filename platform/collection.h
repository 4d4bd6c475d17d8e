// What a run over many files asks of the machine beyond its one PC: the
// folders of the host's file system as they are (for walking a tree), the
// kind and length of a file named by a host path, a DOS of its own for each
// worker thread, and how many processors the run may use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/memory.h"

namespace vantrel {

enum class HostFileKind : uint8_t {
    Missing,     // nothing by that name
    File,        // a regular file (a symbolic link to one included)
    Folder,      // a folder (not a symbolic link to one)
    FolderLink,  // a symbolic link to a folder
    Other,       // a device, FIFO, socket, dangling link, ...
    Unreadable,  // there, but it cannot be looked at or opened
};

struct HostFileFacts {
    HostFileKind kind = HostFileKind::Missing;
    int64_t length = -1;  // a regular file's length
    std::string problem;  // why it cannot be used, as the host says it
};

struct FolderEntry {
    std::string name;
    HostFileFacts facts;
};

class CollectionMachine {
public:
    virtual ~CollectionMachine() = default;
    // The facts of a host path (relative to the current folder, or from
    // the root when it starts with "/"); a symbolic link is followed unless
    // it leads to a folder.
    virtual HostFileFacts Facts(const std::string& path) = 0;
    // The entries of a folder in byte order of their names, "." and ".."
    // left out; false with the reason when the folder cannot be read.
    virtual bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries,
                            std::string& problem) = 0;
    // A DOS of its own, on the same disk and current folder as the run's
    // PC, for one worker thread; its interrupt vectors live in memory.
    virtual std::unique_ptr<Dos> NewDos(RealModeMemory& memory) = 0;
    // Called on each worker thread before it reads: what the thread needs
    // of its own so that the workers do not wait for one another.
    virtual void StartWorkerThread() {}
    // The processors this process may run on (at least 1).
    virtual unsigned UsableProcessors() = 0;
    // How wide standard error is when it is a terminal (80 when unknown).
    virtual int ErrorOutputColumns() = 0;
};

}  // namespace vantrel
