// A whole vncat run on the emulated PC over one fixture, saved with F3:
// its status, its standard-error text and ARCLIST.TXT as lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/keyboard.h"
#include "support/reader_support.h"

namespace vantrel::readertest {

struct SavedRun {
    int status = -1;
    std::string errorText;
    bool saved = false;                // ARCLIST.TXT exists after the run
    std::string arclist;               // the file's bytes ("" when none was saved)
    std::vector<std::string> written;  // its lines without CR LF
    std::vector<std::string> lines;    // its lines without CR LF and without their leading blank
    int bells = 0;
    int waits = 0;
};

// Runs vncat over the fixture under the name (in upper case), with Enter
// for every page of a 500-member catalog and then F3.
inline SavedRun RunSaved(const std::string& fixture, const std::string& name, size_t shortReads = 0) {
    EmulatedPc m;
    m.AddFile(name, Fixture(fixture));
    if (shortReads != 0) m.dos.SetShortReads(shortReads);
    std::vector<uint16_t> keys(13, KeyEnter);
    keys.push_back(KeyF3);
    m.keyboard.TypeLater(keys);
    SavedRun run;
    run.status = RunVncat(m.Machine(), "/" + name);
    run.errorText = m.errorOutput.Text();
    run.bells = m.dos.Bells();
    run.waits = m.keyboard.Waits();
    run.saved = m.FileExists("ARCLIST.TXT");
    if (run.saved) run.arclist = m.ReadFile("ARCLIST.TXT");
    std::istringstream in(run.arclist);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        run.written.push_back(line);
        if (!line.empty() && line.front() == ' ') line.erase(0, 1);
        run.lines.push_back(line);
    }
    return run;
}

// The saved lines of a catalog: the empty line that opens it, the header,
// the empty line, the entries, the blank line and the total line. Lines in
// the left column of the pager are 37 characters; the entries' own layout
// is that of EntryLine.
inline std::vector<std::string> CatalogText(const SavedRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.lines) {
        const size_t end = line.find_last_not_of(' ');
        lines.push_back(end == std::string::npos ? std::string() : line.substr(0, end + 1));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// What CatalogText gives for a catalog of these entries: the member count
// of the total line may differ from the entries shown (the 500 cap).
inline std::vector<std::string> ExpectedText(const std::string& name, int64_t length,
                                             const std::vector<Entry>& entries, int64_t total,
                                             int64_t memberCount) {
    auto trimmed = [](std::string line) {
        const size_t end = line.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : line.substr(0, end + 1);
    };
    std::vector<std::string> lines = {"", trimmed(HeaderLine(name, length)), ""};
    for (const Entry& e : entries) lines.push_back(trimmed(EntryLine(e.name, e.sizeBytes, e.date, e.time)));
    lines.push_back("");
    lines.push_back(TotalLine(total, memberCount));
    return lines;
}

// The bytes of these members together.
inline int64_t TotalBytes(const std::vector<Entry>& members) {
    int64_t total = 0;
    for (const Entry& e : members) total += e.sizeBytes;
    return total;
}

// Runs vncat over the fixture under its file name in upper case and holds
// the run against the catalog of these members: without damage it ends
// well and says nothing, else it ends with status 3 and names the damage;
// either way it saves that catalog.
inline SavedRun ExpectSavedEntries(const std::string& fixture, const std::vector<Entry>& members,
                                   int64_t total, int64_t memberCount, const std::string& damage = "") {
    const std::string name = Upper(fixture.substr(fixture.rfind('/') + 1));
    const SavedRun run = RunSaved(fixture, name);
    EXPECT_EQ(damage.empty() ? ExitOk : ExitDamaged, run.status);
    EXPECT_EQ(damage.empty() ? "" : "vncat: " + name + ": " + damage + "\n", run.errorText);
    EXPECT_EQ(ExpectedText(name, static_cast<int64_t>(Fixture(fixture).size()), members, total, memberCount),
              CatalogText(run));
    return run;
}

}  // namespace vantrel::readertest
