// Terminfo look-ups for the whole host face, with the built-in description
// for a TERM that terminfo does not know.
#include "platform/host/terminfo_text.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/tinfo.h"

namespace vantrel {

namespace {

// Answers capability look-ups from libtinfo's entry or from the built-in table, a choice
// DescribeTerminal makes once and keeps in source. Before that call, and after a refusal, the
// look-ups give empty, -1 or false. A string found is still a template: TerminfoParm fills in its
// parameters and AppendCapability passes it through tputs. Both of these need libtinfo loaded,
// even for text from the built-in table.
DescriptionSource source = DescriptionSource::None;
bool describedOnce = false;
std::string firstProblem;

struct BuiltInString {
    const char* name;
    const char* text;
};

// What every xterm-compatible terminal does: cursor addressing, SGR in 16
// and 256 colours, the alternate screen 1049, cursor visibility, DEC line
// drawing and the keys in their normal-mode xterm forms (the application
// forms, ESC O x, are known to the key parser anyway).
constexpr BuiltInString BuiltInStrings[] = {
    {"clear", "\x1b[H\x1b[2J"},
    {"cup", "\x1b[%i%p1%d;%p2%dH"},
    {"home", "\x1b[H"},
    {"smcup", "\x1b[?1049h"},
    {"rmcup", "\x1b[?1049l"},
    {"civis", "\x1b[?25l"},
    {"cnorm", "\x1b[?25h"},
    {"sgr0", "\x1b(B\x1b[m"},
    {"bold", "\x1b[1m"},
    {"blink", "\x1b[5m"},
    {"rev", "\x1b[7m"},
    {"smul", "\x1b[4m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"bel", "\x07"},
    {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    {"smacs", "\x1b(0"},
    {"rmacs", "\x1b(B"},
    {"kf1", "\x1bOP"},
    {"kf2", "\x1bOQ"},
    {"kf3", "\x1bOR"},
    {"kf4", "\x1bOS"},
    {"kf5", "\x1b[15~"},
    {"kf6", "\x1b[17~"},
    {"kf7", "\x1b[18~"},
    {"kf8", "\x1b[19~"},
    {"kf9", "\x1b[20~"},
    {"kf10", "\x1b[21~"},
    {"kf11", "\x1b[23~"},
    {"kf12", "\x1b[24~"},
    {"khome", "\x1b[H"},
    {"kend", "\x1b[F"},
    {"kcuu1", "\x1b[A"},
    {"kcud1", "\x1b[B"},
    {"kcuf1", "\x1b[C"},
    {"kcub1", "\x1b[D"},
    {"kpp", "\x1b[5~"},
    {"knp", "\x1b[6~"},
    {"kich1", "\x1b[2~"},
    {"kdch1", "\x1b[3~"},
    {"kcbt", "\x1b[Z"},
};
// Agrees with setaf and setab above, which have a short form for colours below 16 and the 38;5 or
// 48;5 form beyond: setaf turns 12 into ESC [ 94 m and 200 into ESC [ 38;5;200 m.
constexpr int BuiltInColours = 256;

// tputs hands each byte to a plain function; it lands here.
std::string* collected = nullptr;

int CollectByte(int byte) {
    collected->push_back(static_cast<char>(byte));
    return byte;
}

std::string TermName() {
    const char* name = std::getenv("TERM");
    return name != nullptr ? name : "";
}

}  // namespace

DescriptionSource DescribeTerminal(int fd, std::string& problem) {
    if (describedOnce) {
        problem = firstProblem;
        return source;
    }
    // Set before the checks, so that a refusal is remembered as well as a success.
    describedOnce = true;
    const std::string name = TermName();
    // Records the reason for later calls and also undoes a source already set to Terminfo.
    auto refuse = [&](std::string why) {
        source = DescriptionSource::None;
        firstProblem = std::move(why);
        problem = firstProblem;
        return source;
    };
    if (name.empty()) return refuse("TERM is not set; set TERM to your terminal's name");
    const std::string cannotShow =
        "the terminal \"" + name + "\" cannot show this screen; set TERM to your terminal's name";
    // Unset and "dumb" are turned away before libtinfo is opened, so such runs do not pay for
    // loading it.
    if (name == "dumb") return refuse(cannotShow);
    const Tinfo* tinfo = LoadTinfo();
    if (tinfo == nullptr) return refuse(TinfoProblem());
    int status = 0;
    // A description the library already holds is used as it is. Passing a status pointer matters:
    // without one, setupterm prints a message and exits the program on failure.
    if (tinfo->Described() || tinfo->setupterm(name.c_str(), fd, &status) == 0) {
        source = DescriptionSource::Terminfo;
        // TerminfoString answers from the library only once source is Terminfo, hence the
        // assignment before this test.
        if (TerminfoString("cup").empty()) return refuse(cannotShow);
        return source;
    }
    // 1: a hard-copy terminal; 0: no entry for the name; -1: no terminfo
    // database at all.
    if (status == 1) return refuse(cannotShow);
    source = DescriptionSource::BuiltIn;
    return source;
}

std::string TerminfoString(const char* capability) {
    if (source == DescriptionSource::BuiltIn) {
        for (const BuiltInString& entry : BuiltInStrings) {
            if (std::strcmp(entry.name, capability) == 0) return entry.text;
        }
        return {};
    }
    const Tinfo* tinfo = LoadedTinfo();
    if (source != DescriptionSource::Terminfo || tinfo == nullptr || !tinfo->Described()) return {};
    const char* text = tinfo->tigetstr(capability);
    // tigetstr gives null for a capability the terminal lacks and -1 cast to a pointer for a name
    // that is no string capability; neither may be read as text.
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
    return text;
}

int TerminfoNumber(const char* capability) {
    if (source == DescriptionSource::BuiltIn)
        return std::strcmp(capability, "colors") == 0 ? BuiltInColours : -1;
    const Tinfo* tinfo = LoadedTinfo();
    if (source != DescriptionSource::Terminfo || tinfo == nullptr || !tinfo->Described()) return -1;
    const int number = tinfo->tigetnum(capability);
    // tigetnum gives -2 for a name that is not numeric, which is folded into -1 here.
    return number < 0 ? -1 : number;
}

bool TerminfoFlag(const char* capability) {
    if (source == DescriptionSource::BuiltIn)
        return std::strcmp(capability, "am") == 0 || std::strcmp(capability, "xenl") == 0;
    const Tinfo* tinfo = LoadedTinfo();
    if (source != DescriptionSource::Terminfo || tinfo == nullptr || !tinfo->Described()) return false;
    // tigetflag gives -1 for a name that is not a flag, so a plain test for non-zero would take it
    // as true.
    return tinfo->tigetflag(capability) > 0;
}

// Both numbers are always passed; a template that uses one ignores the second. With the built-in
// cup, 4 and 9 give ESC [ 5;10 H, because %i adds one to each.
std::string TerminfoParm(const std::string& capability, int first, int second) {
    const Tinfo* tinfo = LoadedTinfo();
    if (capability.empty() || tinfo == nullptr) return {};
    const char* text = tinfo->tiparm(capability.c_str(), first, second);
    return text != nullptr ? std::string(text) : std::string();
}

void AppendCapability(std::string& out, const std::string& capability) {
    const Tinfo* tinfo = LoadedTinfo();
    if (capability.empty() || tinfo == nullptr) return;
    // The tputs callback has no argument for context, so the destination is held here for the
    // length of this one call; overlapping calls would mix their output.
    collected = &out;
    tinfo->tputs(capability.c_str(), 1, CollectByte);
    collected = nullptr;
}

// Fits only capabilities without parameters, since nothing fills in a template on the way.
std::string CapabilityText(const char* capability) {
    std::string out;
    AppendCapability(out, TerminfoString(capability));
    return out;
}

std::string TerminfoHome() {
    std::string out;
    const std::string home = TerminfoString("home");
    // cup counts rows and columns from zero, so 0, 0 is the corner. With neither capability the
    // result is empty.
    AppendCapability(out, home.empty() ? TerminfoParm(TerminfoString("cup"), 0, 0) : home);
    return out;
}

}  // namespace vantrel
