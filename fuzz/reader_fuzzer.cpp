// Runs one reader and the pager (or the picture viewer) on the emulated PC
// with the fuzz input as the file. FUZZ_EXTENSION names the kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One machine for the whole run: making its temporary directory again
    // for every input would cost more than the reader.
    static EmulatedPc* machine = new EmulatedPc(Adapter::VgaColor);
    const std::string name = std::string("FUZZ.") + FUZZ_EXTENSION;
    machine->AddFile(name, std::string(reinterpret_cast<const char*>(data), size));
    machine->log.clear();
    machine->errorOutput.str("");

    Vncat vn(machine->pc());
    vn.ArchivePath = name;
    vn.ArchiveName = name;
    vn.ScreenColor = ColorWindow;
    const std::string kind = FUZZ_EXTENSION;
    if (kind == "ZIP") CatalogZip(vn);
    else if (kind == "ARC") CatalogArc(vn);
    else if (kind == "LZH") CatalogLzh(vn);
    else if (kind == "PAK") CatalogPak(vn);
    else if (kind == "ZOO") CatalogZoo(vn);
    if (kind == "PCX") {
        // A few keys step the background colour, then Esc.
        machine->keyboard.TypeLater({0x1E61, 0x1E61, KeyEsc});
        ShowPcx(vn);
    } else {
        ShowCatalog(vn);
    }
    return 0;
}
