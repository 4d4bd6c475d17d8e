// ncurses' terminfo library, opened the first time a terminal is described,
// so that a run with no terminal at either end (a key script) neither loads
// nor relocates it; and the one way a library is opened with dlopen, which
// names the Debian package of a library that is missing.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <string>

namespace vantrel {

struct Tinfo {
    int (*setupterm)(const char* term, int fd, int* status) = nullptr;
    char* (*tigetstr)(const char* name) = nullptr;
    int (*tigetnum)(const char* name) = nullptr;
    int (*tigetflag)(const char* name) = nullptr;
    char* (*tiparm)(const char* text, ...) = nullptr;
    int (*tputs)(const char* text, int lines, int (*put)(int)) = nullptr;
    void** curTerm = nullptr;  // the library's cur_term

    // A terminal description has been set up.
    bool Described() const { return curTerm != nullptr && *curTerm != nullptr; }
};

// The library, or nullptr when it cannot be opened.
const Tinfo* LoadTinfo();
// The library if it has been opened already, else nullptr.
const Tinfo* LoadedTinfo();
// Why LoadTinfo gave nullptr.
std::string TinfoProblem();

// Opens a shared library with the dynamic loader
// (platform/host/library_loading.cpp), kept loaded for the life of the
// process; nullptr with "<soname> cannot be loaded (install <package>)" in
// problem when it cannot be opened.
void* OpenLibrary(const char* soname, const char* package, std::string& problem);

// The address of a symbol of a library OpenLibrary gave; nullptr when it
// has none.
// OpenLibrary for a library opened in the middle of a run with its own
// large buffers to come (libarchive and what it pulls in): when the open
// mapped new objects of 1 MB or more, the pages of every object's
// read-only segments that the loader touched while relocating are given
// back, so they weigh no more in the resident size than what the run
// touches again.
void* OpenLibraryLean(const char* soname, const char* package, std::string& problem);
void* LibrarySymbol(void* handle, const char* name);
void CloseLibrary(void* handle);

}  // namespace vantrel
