// Whole runs on the emulated PC against independent listers: for every LZH
// and ZOO fixture, what vncat saves with F3 agrees with what lsar -l says
// about the same file, and for every ZIP fixture with what unzip -lq says
// (the listings in tests/fixtures/listings). The ARC and PAK fixtures are
// checked against nomarch in arc_test.cpp. The ARJ, RAR and self-extractor
// fixtures are held against lsar -l, arj v, bsdtar -tv, unrar-free l,
// unzip -lq and lhasa l at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/vncat.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/keyboard.h"
#include "support/reader_support.h"
#include "support/saved_catalog.h"

namespace vantrel {
namespace {

using namespace readertest;

// One member as a lister shows it; times to the minute.
struct Listed {
    std::string name;
    long long sizeBytes = 0;
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
};

// What a lister said: its members, and the total line when it gave one.
struct ListerOutput {
    std::vector<Listed> members;
    std::optional<long long> totalBytes;
    std::optional<long long> totalCount;
    bool recognised = true;
    // The lister stopped on damage after listing what it could.
    bool failed = false;
};

// lsar -l: "  0. -----          50  64.0%  lh5   1990-04-01 08:00  README.TXT".
ListerOutput ParseLsar(const std::string& text) {
    ListerOutput out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("Couldn't recognize the archive format.") != std::string::npos) out.recognised = false;
        if (line.find("Archive parsing failed!") != std::string::npos) out.failed = true;
        Listed m;
        int index = 0;
        int nameStart = 0;
        if (std::sscanf(line.c_str(), " %d. %*s %lld %*s %*s %d-%d-%d %d:%d %n", &index, &m.sizeBytes,
                        &m.year, &m.month, &m.day, &m.hours, &m.minutes, &nameStart) == 7 &&
            nameStart > 0) {
            m.name = line.substr(static_cast<size_t>(nameStart));
            out.members.push_back(m);
        }
    }
    return out;
}

// unzip -lq: "      214  1988-03-14 00:05   README.TXT", and the closing
// "   104537                     6 files".
ListerOutput ParseUnzip(const std::string& text) {
    ListerOutput out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("End-of-central-directory signature not found") != std::string::npos) {
            out.recognised = false;
        }
        if (line.starts_with("error:")) out.failed = true;
        Listed m;
        int nameStart = 0;
        long long count = 0;
        char word[8] = {};
        if (std::sscanf(line.c_str(), " %lld %d-%d-%d %d:%d %n", &m.sizeBytes, &m.year, &m.month, &m.day,
                        &m.hours, &m.minutes, &nameStart) == 6 &&
            nameStart > 0) {
            m.name = line.substr(static_cast<size_t>(nameStart));
            out.members.push_back(m);
        } else if (std::sscanf(line.c_str(), " %lld %lld %7s", &m.sizeBytes, &count, word) == 3 &&
                   std::string(word).starts_with("file")) {
            out.totalBytes = m.sizeBytes;
            out.totalCount = count;
        }
    }
    return out;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// How the catalog names a member the lister shows as name.
enum class NameRule {
    // ZIP: the stored name, directory and all, cut to 12.
    Zip,
    // LZH level 0: the header's name holds the directory with "\"
    // separators (lsar shows "/"); the line cuts it to 13.
    LzhWithDirectory,
    // LZH levels 1 and 2: the header's name (level 1) or file-name extended
    // header (level 2) is the base name alone; lsar adds the directory from
    // its own extended header. Cut to 13.
    LzhBaseName,
    // ZOO: the entry's 13-byte name field holds the short name; lsar shows
    // the long name and the directory from the entry's variable part. The
    // generator (gen_pak_zoo.py) made the short name as zoo does for a name
    // that is no 8.3 name: the first 8 of the stem, the first 3 of the
    // extension.
    ZooShortName,
};

std::string CatalogName(const std::string& listed, NameRule rule) {
    switch (rule) {
        case NameRule::Zip: return listed.substr(0, 12);
        case NameRule::LzhWithDirectory: {
            std::string name = listed;
            for (char& c : name) {
                if (c == '/') c = '\\';
            }
            return name.substr(0, 13);
        }
        case NameRule::LzhBaseName: return BaseName(listed).substr(0, 13);
        case NameRule::ZooShortName: {
            const std::string base = BaseName(listed);
            const size_t dot = base.rfind('.');
            const std::string stem = base.substr(0, dot);
            if (dot == std::string::npos) return stem.substr(0, 8);
            return stem.substr(0, 8) + "." + base.substr(dot + 1, 3);
        }
    }
    return listed;
}

struct Case {
    const char* fixture;  // under tests/fixtures
    NameRule rule;
    // The listing the catalog is held against, when not the fixture's own.
    const char* listing = nullptr;
    // Members at the end of the listing that the catalog leaves out.
    size_t leftOut = 0;
    // The member count of the total line, when it is not the lister's.
    std::optional<long long> totalCount = std::nullopt;
};

// Runs vncat over the fixture, saves with F3 and holds the saved entries,
// blank line and total line against the lister's output.
void ExpectAgreement(const Case& c) {
    const std::string fixture = c.fixture;
    SCOPED_TRACE(fixture);
    const std::string file = fixture.substr(fixture.find('/') + 1);
    const std::string listingText =
        Fixture("listings/" + std::string(c.listing ? c.listing : c.fixture) + ".txt");
    const ListerOutput lister = c.rule == NameRule::Zip ? ParseUnzip(listingText) : ParseLsar(listingText);

    const std::string archive = Upper(file);
    const SavedRun run = RunSaved(fixture, archive);

    if (!lister.recognised && c.rule == NameRule::Zip) {
        // unzip finds no end record: vncat shows its failure screen and
        // saves nothing either.
        EXPECT_EQ(ExitFailure, run.status);
        EXPECT_FALSE(run.saved);
        return;
    }
    // lsar does not recognise a closing byte alone (empty.lzh): like the
    // lister, the catalog lists no member. Where the lister stops on damage,
    // the run ends with status 3 and says why; else with 0 and nothing said.
    ASSERT_EQ(lister.failed ? ExitDamaged : ExitOk, run.status);
    EXPECT_EQ(lister.failed, !run.errorText.empty()) << run.errorText;

    const std::vector<std::string>& saved = run.written;
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(" " + HeaderLine(archive, static_cast<int64_t>(Fixture(fixture).size())), saved[1]);

    ASSERT_GE(lister.members.size(), c.leftOut);
    const size_t count = std::min<size_t>(lister.members.size() - c.leftOut, MaxListedMembers);
    long long listedBytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const Listed& member = lister.members[i];
        listedBytes += member.sizeBytes;
        ASSERT_LT(3 + i, saved.size());
        // Compared without case: ZOO names are shown in upper case, the
        // listers show ARC names in lower case.
        EXPECT_EQ(Upper(" " + EntryLine(CatalogName(member.name, c.rule), member.sizeBytes,
                                        Date(member.year, member.month, member.day),
                                        Time(member.hours, member.minutes))),
                  Upper(saved[3 + i]))
            << member.name;
    }
    ASSERT_GE(saved.size(), count + 5);
    // The blank line; it is 37 blanks once shown in a left column.
    EXPECT_EQ(std::string::npos, saved[3 + count].find_first_not_of(' '));
    // The ZIP total counts every member, listed or not, as unzip's does; the
    // other readers total the members they list.
    const long long totalBytes = lister.totalBytes.value_or(listedBytes);
    const long long totalCount =
        c.totalCount.value_or(lister.totalCount.value_or(static_cast<long long>(count)));
    EXPECT_EQ(" " + TotalLine(totalBytes, totalCount), saved[4 + count]);
}

TEST(ListerAgreement, LzhCatalogsAgreeWithLsar) {
    // Level-2 headers carry a Unix time, which the catalog shows in local
    // time; the listings were made in UTC.
    ScopedTimeZone utc("UTC0");
    const Case cases[] = {
        {"lzh/level0.lzh", NameRule::LzhWithDirectory},
        {"lzh/level1.lzh", NameRule::LzhBaseName},
        {"lzh/level2.lzh", NameRule::LzhBaseName},
        {"lzh/empty.lzh", NameRule::LzhBaseName},
        // 520 members: the catalog lists the first 500 and totals them.
        {"lzh/many520.lzh", NameRule::LzhBaseName},
    };
    for (const Case& c : cases) ExpectAgreement(c);
}

TEST(ListerAgreement, ZooCatalogsAgreeWithLsar) {
    const Case cases[] = {
        {"zoo/three.zoo", NameRule::ZooShortName},
        {"zoo/type1.zoo", NameRule::ZooShortName},
        {"zoo/empty.zoo", NameRule::ZooShortName},
        {"zoo/deleted.zoo", NameRule::ZooShortName},
        {"zoo/longname.zoo", NameRule::ZooShortName},
        {"zoo/comment.zoo", NameRule::ZooShortName},
        // lsar wants the tag in the archive header and lists nothing without
        // it; the catalog takes the first entry at byte 42 then. The entries
        // there are those of comment.zoo.
        {"zoo/notag.zoo", NameRule::ZooShortName, "zoo/comment.zoo"},
        {"zoo/nextlen.zoo", NameRule::ZooShortName},
        // The last entry's next-pointer lies past the end of the file: lsar
        // lists that entry and then fails; the catalog ends the chain at it
        // without listing it.
        {"zoo/nextpast.zoo", NameRule::ZooShortName, nullptr, 1},
        // 520 entries: the catalog lists the first 500 and totals them.
        {"zoo/many520.zoo", NameRule::ZooShortName},
    };
    for (const Case& c : cases) ExpectAgreement(c);
}

TEST(ListerAgreement, ZipCatalogsAgreeWithUnzip) {
    const Case cases[] = {
        {"zip/sample.zip", NameRule::Zip},
        {"zip/two.zip", NameRule::Zip},
        {"zip/comment600.zip", NameRule::Zip},
        {"zip/comment65000.zip", NameRule::Zip},
        {"zip/names.zip", NameRule::Zip},
        {"zip/ten.zip", NameRule::Zip},
        {"zip/pages45.zip", NameRule::Zip},
        // 520 members: 500 listed, all 520 in the total line, as unzip's.
        {"zip/many520.zip", NameRule::Zip},
        {"zip/empty.zip", NameRule::Zip},
        {"zip/nested.zip", NameRule::Zip},
        {"zip/sevenzip.zip", NameRule::Zip},
        // The end record was patched to count 5 members: unzip lists the 3
        // and stops with an error, before any total line; the catalog lists
        // the 3 and takes its count from the end record.
        {"zip/short_count.zip", NameRule::Zip, nullptr, 0, 5},
        {"zip/zip64.zip", NameRule::Zip},
        {"zip/notzip5000.zip", NameRule::Zip},
        {"zip/notzip1000.zip", NameRule::Zip},
        {"zip/notzip300.zip", NameRule::Zip},
    };
    for (const Case& c : cases) ExpectAgreement(c);
}

// The ARJ, RAR and .EXE fixtures. Their totals count every member, listed
// or not, so they are held against the lister's whole listing.
enum class Lister { Lsar, ArjV, Bsdtar, Unrar, Unzip, Lha };

struct KindListed {
    std::string name;
    long long sizeBytes = 0;
    // Without a date the member has no time at all; without a time the
    // lister shows the date alone.
    bool dated = true, timed = true;
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
};

int MonthOf(const std::string& name) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name == names[i]) return i + 1;
    }
    return 0;
}

int FullYear(int twoDigits) { return twoDigits >= 80 ? 1900 + twoDigits : 2000 + twoDigits; }

std::vector<KindListed> ParseKindListing(Lister lister, const std::string& text) {
    // lsar -l: "  0. -----  50  64.0%  lh5  1990-04-01 08:00  README.TXT"; a
    // member without a time shows 16 dashes, a directory dashes for its size.
    static const std::regex lsar(
        R"(^\s*\d+\.\s+\S+\s+(\S+)\s+\S+\s+\S+\s+(?:(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d)|-{16})  (.*)$)");
    // arj v: "001) src/lib/util.c", then " 11 UNIX  2000  27 0.014 12-12-12 00:12:12 ...".
    static const std::regex arjName(R"(^\d{3}\) (.*)$)");
    static const std::regex arjLine(R"((\d+)\s+\d+\s+\d+\.\d{3} (\d\d)-(\d\d)-(\d\d) (\d\d):(\d\d):\d\d)");
    // bsdtar -tv: "-rw-r--r--  0 0  0  50 Apr  1  1990 README.TXT".
    static const std::regex bsdtar(R"(^\S+\s+\d+\s+\S+\s+\S+\s+(\d+)\s+(\w{3})\s+(\d+)\s+(\d{4})\s(.*)$)");
    // unrar-free l: " README.TXT", then "      50 01-04-90 08:00   .....A".
    static const std::regex unrarLine(R"(^\s+(\d+) (\d\d)-(\d\d)-(\d\d) (\d\d):(\d\d)\s+\S+$)");
    // unzip -lq: "      214  1988-03-14 00:05   README.TXT".
    static const std::regex unzip(R"(^\s*(\d+)\s+(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d)\s+(.*)$)");
    // lhasa l: "[generic]   50  36.0% Apr  1  1990 readme.txt".
    static const std::regex lha(R"(^\[[^\]]*\]\s+(\d+)\s+\S+\s+(\w{3})\s+(\d+)\s+(\d{4})\s(.*)$)");

    std::vector<KindListed> members;
    std::istringstream in(text);
    std::string previous;
    std::smatch m;
    auto number = [&](int i) { return std::stoi(m[i].str()); };
    for (std::string line; std::getline(in, line); previous = line) {
        KindListed k;
        switch (lister) {
            case Lister::Lsar:
                if (!std::regex_match(line, m, lsar)) continue;
                k.sizeBytes =
                    m[1].str().find_first_not_of('-') == std::string::npos ? 0 : std::stoll(m[1].str());
                k.dated = k.timed = m[2].matched;
                if (k.dated) k.year = number(2), k.month = number(3), k.day = number(4);
                if (k.timed) k.hours = number(5), k.minutes = number(6);
                k.name = m[7].str();
                break;
            case Lister::ArjV: {
                std::smatch name;
                if (!std::regex_match(previous, name, arjName) || !std::regex_search(line, m, arjLine))
                    continue;
                k.name = name[1].str();
                k.sizeBytes = std::stoll(m[1].str());
                k.year = FullYear(number(2)), k.month = number(3), k.day = number(4);
                k.hours = number(5), k.minutes = number(6);
                break;
            }
            case Lister::Bsdtar:
            case Lister::Lha:
                if (!std::regex_match(line, m, lister == Lister::Bsdtar ? bsdtar : lha)) continue;
                k.sizeBytes = std::stoll(m[1].str());
                k.month = MonthOf(m[2].str()), k.day = number(3), k.year = number(4);
                k.timed = false;
                k.name = m[5].str();
                // bsdtar shows a member without a time at the Unix epoch.
                if (k.year == 1970 && k.month == 1 && k.day == 1) k.dated = false;
                break;
            case Lister::Unrar:
                if (!std::regex_match(line, m, unrarLine) || previous.size() < 2 || previous[0] != ' ')
                    continue;
                k.name = previous.substr(1);
                k.sizeBytes = std::stoll(m[1].str());
                k.day = number(2), k.month = number(3), k.year = FullYear(number(4));
                k.hours = number(5), k.minutes = number(6);
                break;
            case Lister::Unzip:
                if (!std::regex_match(line, m, unzip)) continue;
                k.sizeBytes = std::stoll(m[1].str());
                k.year = number(2), k.month = number(3), k.day = number(4);
                k.hours = number(5), k.minutes = number(6);
                k.name = m[7].str();
                break;
        }
        members.push_back(k);
    }
    return members;
}

struct KindCase {
    const char* fixture;  // under tests/fixtures
    Lister lister;
    // The listing the catalog is held against: the fixture's own listing
    // for this lister when not given.
    const char* listing = nullptr;
    // The catalog shows the stored separator "\" where the lister shows "/".
    bool dosSeparators = false;
    size_t cut = 12;
};

std::string ListingFile(const KindCase& c) {
    if (c.listing != nullptr) return c.listing;
    const std::string base = std::string("listings/") + c.fixture;
    switch (c.lister) {
        case Lister::ArjV: return base + ".arj.txt";
        case Lister::Bsdtar: return base + ".bsdtar.txt";
        case Lister::Unrar: return base + ".unrar.txt";
        default: return base + ".txt";
    }
}

// Runs vncat over the fixture, saves with F3 and holds the saved catalog
// against the lister's members: the names cut as the reader cuts them (a
// directory without the "/" listers add), sizes, dates and, where the
// lister shows one, the time to the minute; a member without a time has
// DOS date and time words 0.
void ExpectKindAgreement(const KindCase& c) {
    SCOPED_TRACE(std::string(c.fixture) + " against " + ListingFile(c));
    const std::vector<KindListed> members = ParseKindListing(c.lister, Fixture(ListingFile(c)));
    ASSERT_FALSE(members.empty());
    const std::string fixture = c.fixture;
    const std::string archive = Upper(fixture.substr(fixture.find('/') + 1));

    const SavedRun run = RunSaved(fixture, archive);
    ASSERT_EQ(ExitOk, run.status);
    const std::vector<std::string>& saved = run.written;
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(" " + HeaderLine(archive, static_cast<int64_t>(Fixture(fixture).size())), saved[1]);

    const size_t count = std::min<size_t>(members.size(), MaxListedMembers);
    long long totalBytes = 0;
    for (const KindListed& member : members) totalBytes += member.sizeBytes;
    for (size_t i = 0; i < count; ++i) {
        const KindListed& member = members[i];
        std::string name = member.name;
        if (name.size() > 1 && name.back() == '/') name.pop_back();
        if (c.dosSeparators) std::replace(name.begin(), name.end(), '/', '\\');
        const uint16_t date = member.dated ? Date(member.year, member.month, member.day) : 0;
        const uint16_t time = member.timed ? Time(member.hours, member.minutes) : 0;
        std::string expected = " " + EntryLine(name.substr(0, c.cut), member.sizeBytes, date, time);
        ASSERT_LT(3 + i, saved.size());
        std::string line = saved[3 + i];
        if (member.dated && !member.timed) {
            expected.resize(expected.rfind(' '));
            line.resize(std::min(line.size(), expected.size()));
        }
        if (c.lister == Lister::Lha) {
            expected = Upper(expected);
            line = Upper(line);
        }
        EXPECT_EQ(expected, line) << member.name;
    }
    ASSERT_GE(saved.size(), count + 5);
    EXPECT_EQ(std::string::npos, saved[3 + count].find_first_not_of(' '));
    EXPECT_EQ(" " + TotalLine(totalBytes, static_cast<long long>(members.size())), saved[4 + count]);
}

TEST(ListerAgreement, ArjCatalogsAgreeWithLsarAndArj) {
    // sample.arj and many520.arj hold Unix times (UNIX host), which the
    // catalog and the listers show in local time; the listings were made
    // in UTC.
    ScopedTimeZone utc("UTC0");
    const KindCase cases[] = {
        {"arj/sample.arj", Lister::Lsar},
        {"arj/sample.arj", Lister::ArjV},
        {"arj/dos.arj", Lister::Lsar},
        {"arj/dos.arj", Lister::ArjV},
        // The first volume of a set: the member that goes on in the next
        // volume shows the size of its part here, as the listers show it.
        {"arj/volume.arj", Lister::Lsar},
        {"arj/volume.arj", Lister::ArjV},
        // 520 members: 500 listed, all 520 in the total line.
        {"arj/many520.arj", Lister::Lsar},
        {"arj/many520.arj", Lister::ArjV},
    };
    for (const KindCase& c : cases) ExpectKindAgreement(c);
}

TEST(ListerAgreement, RarCatalogsAgreeWithLsarBsdtarAndUnrar) {
    ScopedTimeZone utc("UTC0");
    const KindCase cases[] = {
        // RAR 1.5-4 keeps "\" between directories; the listers show "/".
        {"rar/oldsample.rar", Lister::Lsar, nullptr, true},
        {"rar/oldsample.rar", Lister::Bsdtar, nullptr, true},
        {"rar/oldsample.rar", Lister::Unrar, nullptr, true},
        {"rar/oldnoend.rar", Lister::Lsar, nullptr, true},
        {"rar/oldnoend.rar", Lister::Bsdtar, nullptr, true},
        {"rar/oldnoend.rar", Lister::Unrar, nullptr, true},
        {"rar/oldlarge.rar", Lister::Lsar},
        {"rar/oldlarge.rar", Lister::Bsdtar},
        {"rar/oldlarge.rar", Lister::Unrar},
        {"rar/oldmany.rar", Lister::Lsar},
        {"rar/oldmany.rar", Lister::Bsdtar},
        {"rar/oldmany.rar", Lister::Unrar},
        // RAR 5. EMPTY has no time: lsar shows dashes, bsdtar the Unix
        // epoch, the catalog DOS date and time words 0.
        {"rar/newsample.rar", Lister::Lsar},
        {"rar/newsample.rar", Lister::Bsdtar},
        // Without the end header bsdtar leaves out the last member (docs)
        // and says nothing; lsar lists it, as the catalog does.
        {"rar/newnoend.rar", Lister::Lsar},
        // lsar shows the 5000000000 bytes of BIG.DAT cut to 32 bits
        // (705032704); bsdtar shows them whole, as the catalog does.
        {"rar/newlarge.rar", Lister::Bsdtar},
        {"rar/newmany.rar", Lister::Lsar},
        {"rar/newmany.rar", Lister::Bsdtar},
    };
    for (const KindCase& c : cases) ExpectKindAgreement(c);
}

TEST(ListerAgreement, SelfExtractorCatalogsAgreeWithTheirListers) {
    ScopedTimeZone utc("UTC0");
    const KindCase cases[] = {
        {"exe/zipsfx.exe", Lister::Unzip},
        {"exe/arjsfx.exe", Lister::Lsar},
        {"exe/arjsfx.exe", Lister::ArjV},
        // lhasa shows the names in lower case and dates without times for
        // members this old; LZH names are cut to 13.
        {"exe/lzhsfx.exe", Lister::Lha, nullptr, false, 13},
        // No lister here recognises a RAR archive after a program that is
        // no DOS or Windows one; the appended archive is newsample.rar.
        {"exe/rarsfx.exe", Lister::Lsar, "listings/rar/newsample.rar.txt"},
        {"exe/rarsfx.exe", Lister::Bsdtar, "listings/rar/newsample.rar.bsdtar.txt"},
    };
    for (const KindCase& c : cases) ExpectKindAgreement(c);
}

}  // namespace
}  // namespace vantrel
