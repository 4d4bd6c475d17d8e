// vncat: the archive catalog on the Linux host.
#include <string>
#include <vector>

#include "catalog/arguments.h"
#include "catalog/collection.h"
#include "catalog/vncat.h"
#include "platform/host/collection.h"
#include "platform/host/host_pc.h"

int main(int argc, char** argv) {
    return vantrel::RunOnHost("vncat", [&](std::string& failure) {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        // The member test writes text only, also on a terminal.
        const bool textOnly = vantrel::ParseVncatArguments(arguments).test;
        vantrel::HostPc host(
            argc, argv, vantrel::HostPc::MachineFacts::None,
            textOnly ? vantrel::HostPc::Screen::TextOnly : vantrel::HostPc::Screen::Terminal);
        if (!host.TerminalProblem().empty()) {
            failure = host.TerminalProblem();
            return vantrel::ExitFailure;
        }
        // The archive and ARCLIST.TXT are found from the current directory.
        if (!host.WorkingDirectoryError().empty()) {
            failure = "the current directory cannot be found: " + host.WorkingDirectoryError();
            return vantrel::ExitFailure;
        }
        vantrel::HostCollectionMachine machine;
        return vantrel::RunVncatCommand(host.Machine(), arguments, machine);
    });
}
