// The dynamic loader's calls: libtinfo, libchafa and zlib are opened only
// when a run needs them, so a catalog run off a terminal maps none of them.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/host/tinfo.h"

namespace vantrel {

namespace {

// The objects the loader has mapped, in the order it mapped them: how
// many, and the size of the read-only segments of those from the first'th
// on.
struct Mapped {
    size_t first = 0;
    size_t objects = 0;
    uint64_t readOnlyBytes = 0;
};

Mapped LoadedObjects(size_t first) {
    Mapped mapped;
    mapped.first = first;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& m = *static_cast<Mapped*>(data);
            if (m.objects++ < m.first) return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && (header.p_flags & PF_W) == 0)
                    m.readOnlyBytes += header.p_memsz;
            }
            return 0;
        },
        &mapped);
    return mapped;
}

// Opens that map less than this (zlib, libbz2, liblhasa) leave little
// behind; giving pages back would cost more faults than it saves.
constexpr uint64_t ReleaseFrom = uint64_t{1} << 20;
// glibc's own starting mapping threshold, kept from then on.
constexpr int MappedFrom = 128 * 1024;

// Whether an object's code is patched by its relocations (DT_TEXTREL):
// its read-only pages may then hold private copies.
bool HasTextRelocations(const dl_phdr_info& info) {
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC) continue;
        for (const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + header.p_vaddr);
             entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0) return true;
        }
    }
    return false;
}

// Gives back the pages of an object's read-only segments (code, constants,
// symbol tables). Nothing ever writes them, so each is the file's own page
// and the next touch maps it again from the page cache: only the resident
// size changes. (The relocated tables the loader wrote are in the writable
// segments and stay.)
int ReleaseReadOnlySegments(dl_phdr_info* info, size_t, void* page) {
    const auto pageSize = *static_cast<uintptr_t*>(page);
    if (info->dlpi_phnum == 0 || HasTextRelocations(*info)) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0 || header.p_memsz == 0) continue;
        const uintptr_t from = info->dlpi_addr + header.p_vaddr;
        // The kernel's own code page is not a file's.
        if (from == getauxval(AT_SYSINFO_EHDR)) return 0;
        const uintptr_t start = (from + pageSize - 1) & ~(pageSize - 1);
        const uintptr_t end = (from + header.p_memsz) & ~(pageSize - 1);
        if (end <= start) continue;
        void* pages = reinterpret_cast<void*>(start);  // NOLINT(performance-no-int-to-ptr)
        ::madvise(pages, end - start, MADV_DONTNEED);
        // Mapped again one page at a time as the run needs them, not in
        // the kernel's runs of 16 around every page touched.
        ::madvise(pages, end - start, MADV_RANDOM);
    }
    return 0;
}

}  // namespace

void* OpenLibrary(const char* soname, const char* package, std::string& problem) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) problem = std::string(soname) + " cannot be loaded (install " + package + ")";
    return handle;
}

void* OpenLibraryLean(const char* soname, const char* package, std::string& problem) {
    const size_t before = LoadedObjects(SIZE_MAX).objects;
    void* handle = OpenLibrary(soname, package, problem);
    if (handle != nullptr && LoadedObjects(before).readOnlyBytes >= ReleaseFrom) {
        auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        dl_iterate_phdr(&ReleaseReadOnlySegments, &pageSize);
        // Such a library's large buffers (libarchive's windows, one per
        // archive) are mapped for themselves and unmapped when freed:
        // glibc would otherwise raise its mapping threshold past the first
        // one freed and keep the next ones in the heap, where a freed
        // window stays resident beside the one after it.
        ::mallopt(M_MMAP_THRESHOLD, MappedFrom);
    }
    return handle;
}

void* LibrarySymbol(void* handle, const char* name) {
    return handle != nullptr ? ::dlsym(handle, name) : nullptr;
}

void CloseLibrary(void* handle) {
    if (handle != nullptr) ::dlclose(handle);
}

}  // namespace vantrel
