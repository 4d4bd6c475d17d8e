// The archive catalog program: one object per run holds what the program
// keeps for its whole life.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_lines.h"
#include "catalog/file_routines.h"
#include "catalog/member.h"
#include "platform/pc.h"
#include "screen/screen.h"

namespace vantrel {

constexpr int16_t ColorMono = 7;
constexpr int16_t ColorWindow = 23;
constexpr int16_t ColorAdvice = 31;
constexpr int16_t ColorStatus = 112;

struct Vncat {
    explicit Vncat(Pc& machine) : pc(machine), screen(machine), files(machine) {}

    Pc& pc;
    TextScreen screen;
    FileRoutines files;
    CatalogModel catalog;
    std::string ArchivePath;
    std::string ArchiveName;
    int16_t MonitorType = 0;
    int16_t ScreenColor = ColorMono;
    std::vector<int16_t> ScreenBuffer;
    // Why the run showed nothing useful; written to standard error once the
    // user's screen is back, and the run ends with status 1.
    std::string failureNotice;
    // What ended a walk early when an archive is damaged ("header at offset
    // 18342 is cut short"): the catalog keeps what was read, and once the
    // user's screen is back one standard-error line names the archive and
    // this, and the run ends with status 3.
    std::string damageNotice;
    // What a volume of a multi-volume set says of itself ("the first volume
    // of a set; ..."), written as the damage line is when there is none; a
    // volume that is not the first ends with status 3.
    std::string volumeNotice;
    bool volumeContinues = false;
    // When set, every reader hands it each member it walks, whole, as well
    // as building the catalog lines (the member test, JSON Lines, nested
    // catalogs).
    MemberVisitor memberVisitor;
};

// Keeps the first damage a reader found; later ones are consequences of it.
void NoteDamage(Vncat& vn, std::string what);

// The version comes from the build (the last entry of packaging/changelog).
constexpr std::string_view VncatVersion = VANTREL_VERSION;

// Exit statuses.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
constexpr int ExitDamaged = 3;

// The command tail as DOS hands it over (leading blanks gone, letters in
// upper case) and the text after its first "/", or nothing without a "/".
std::optional<std::string> ArchivePathFromTail(std::string_view commandTail);
// The part after the last "\" or "/" (the whole path without one).
std::string ArchiveNameOf(const std::string& archivePath);
// What follows the last "." of that last part; empty when it has no ".".
std::string ExtensionOf(const std::string& archivePath);

// Runs the program on one command tail (the text after the program name).
int RunVncat(Pc& pc, std::string_view commandTail);

// Readers, pager and viewer.
void CatalogZip(Vncat& vn);
void CatalogArc(Vncat& vn);
void CatalogLzh(Vncat& vn);
void CatalogPak(Vncat& vn);
void CatalogZoo(Vncat& vn);
void CatalogArj(Vncat& vn);
void CatalogRar(Vncat& vn);
void CatalogExe(Vncat& vn);
void ShowCatalog(Vncat& vn);
// Writes the whole catalog to standard output as text: the lines F3 saves
// once every page has been shown, with LF line ends, whatever keys paging
// met. False when standard output did not take all of it.
bool ListCatalog(Vncat& vn);
// Adds the whole catalog to text as F3 or F8 saves it once every page has
// been shown, each line ended by lineEnd ("\r\n" for ARCLIST.TXT, "\n" for
// the listing, which is then the text ListCatalog writes). Nothing for a
// catalog without entries. With utf8, the text is UTF-8 for
// StandardOutput::WriteUtf8: names marked Unicode in their own characters,
// all else as the screen shows it.
void AppendCatalogText(const CatalogModel& catalog, std::string_view lineEnd, std::string& text,
                       bool utf8 = false);
void ShowPcx(Vncat& vn);

}  // namespace vantrel
