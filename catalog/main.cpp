// vncat: the archive catalog on the Linux host.
#include "catalog/vncat.h"
#include "platform/host/host_pc.h"

int main(int argc, char** argv) {
    vantrel::HostPc host(argc, argv);
    return vantrel::RunVncat(host.pc(), host.CommandTail());
}
