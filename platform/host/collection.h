// The host's side of a run over many files: its folders, its files' facts,
// a DOS for each worker thread and its processors.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <filesystem>

#include "platform/collection.h"

namespace vantrel {

class HostCollectionMachine final : public CollectionMachine {
public:
    HostCollectionMachine();
    HostFileFacts Facts(const std::string& path) override;
    bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries,
                    std::string& problem) override;
    std::unique_ptr<Dos> NewDos(RealModeMemory& memory) override;
    void StartWorkerThread() override;
    unsigned UsableProcessors() override;
    int ErrorOutputColumns() override;

private:
    std::filesystem::path workingDir_;
};

}  // namespace vantrel
