// The key parser fed bytes and fake time: the xterm and VT forms, the
// terminal description's strings, lone ESC, unknown sequences, UTF-8.
#include "platform/host/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

std::vector<uint16_t> Keys(KeyParser& parser) {
    std::vector<uint16_t> keys;
    while (parser.HasKey()) keys.push_back(parser.TakeKey());
    return keys;
}

// The keys for the bytes fed one at a time, then the end of input.
std::vector<uint16_t> Parse(const std::string& bytes, UnknownSequence unknown = UnknownSequence::EscapeThen) {
    KeyParser parser(unknown);
    for (char c : bytes) parser.Add(static_cast<uint8_t>(c));
    parser.Finish();
    return Keys(parser);
}

struct SequenceCase {
    const char* bytes;
    uint16_t key;
};

class KeyParserSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeyParserSequence, GivesItsKeyAsSoonAsItIsComplete) {
    const SequenceCase& c = GetParam();
    const std::string bytes = c.bytes;
    for (UnknownSequence unknown : {UnknownSequence::EscapeThen, UnknownSequence::Dropped}) {
        KeyParser parser(unknown);
        for (size_t i = 0; i < bytes.size(); ++i) {
            EXPECT_FALSE(parser.HasKey()) << "after byte " << i;
            parser.Add(static_cast<uint8_t>(bytes[i]));
        }
        // No wait and no end of input needed.
        EXPECT_EQ(std::vector<uint16_t>{c.key}, Keys(parser));
        EXPECT_FALSE(parser.Holding());
    }
}

INSTANTIATE_TEST_SUITE_P(
    XtermAndVtForms, KeyParserSequence,
    ::testing::Values(
        SequenceCase{"\x1bOP", 0x3B00}, SequenceCase{"\x1bOQ", 0x3C00}, SequenceCase{"\x1bOR", 0x3D00},
        SequenceCase{"\x1bOS", 0x3E00}, SequenceCase{"\x1b[11~", 0x3B00}, SequenceCase{"\x1b[12~", 0x3C00},
        SequenceCase{"\x1b[13~", 0x3D00}, SequenceCase{"\x1b[14~", 0x3E00}, SequenceCase{"\x1b[15~", 0x3F00},
        SequenceCase{"\x1b[17~", 0x4000}, SequenceCase{"\x1b[18~", 0x4100}, SequenceCase{"\x1b[19~", 0x4200},
        SequenceCase{"\x1b[20~", 0x4300}, SequenceCase{"\x1b[21~", 0x4400}, SequenceCase{"\x1b[A", 0x4800},
        SequenceCase{"\x1b[B", 0x5000}, SequenceCase{"\x1b[C", 0x4D00}, SequenceCase{"\x1b[D", 0x4B00},
        SequenceCase{"\x1bOA", 0x4800}, SequenceCase{"\x1bOB", 0x5000}, SequenceCase{"\x1bOC", 0x4D00},
        SequenceCase{"\x1bOD", 0x4B00}, SequenceCase{"\x1b[H", 0x4700}, SequenceCase{"\x1b[F", 0x4F00},
        SequenceCase{"\x1bOH", 0x4700}, SequenceCase{"\x1bOF", 0x4F00}, SequenceCase{"\x1b[1~", 0x4700},
        SequenceCase{"\x1b[4~", 0x4F00}, SequenceCase{"\x1b[7~", 0x4700}, SequenceCase{"\x1b[8~", 0x4F00},
        SequenceCase{"\x1b[5~", 0x4900}, SequenceCase{"\x1b[6~", 0x5100},
        // Keys with a modifier, as the PC reports them.
        SequenceCase{"\x1b[1;2R", 0x5600}, SequenceCase{"\x1b[19;5~", 0x6500},
        SequenceCase{"\x1b[1;5D", 0x7300}, SequenceCase{"\x1b[1;3A", 0x9800},
        SequenceCase{"\x1b[1;2A", 0x4800},
        // Plain bytes.
        SequenceCase{"\r", 0x1C0D}, SequenceCase{"\n", 0x1C0D}, SequenceCase{"\x7f", 0x0E08},
        SequenceCase{"\b", 0x0E08}, SequenceCase{"\t", 0x0F09}, SequenceCase{"a", 0x1E61},
        SequenceCase{"A", 0x1E41}, SequenceCase{"1", 0x0231}, SequenceCase{" ", 0x3920},
        SequenceCase{"\x01", 0x1E01},
        // UTF-8 of a character that code page 437 has.
        SequenceCase{"\xc3\xa9", 0x0082}, SequenceCase{"\xe2\x94\x80", 0x00C4}));

TEST(KeyParser, LoneEscIsEscOnlyAfterTheWait) {
    KeyParser parser(UnknownSequence::Dropped);
    parser.Add(0x1B);
    EXPECT_FALSE(parser.HasKey());
    parser.Timeout(KeyParser::DefaultEscapeWaitMs - 1);
    EXPECT_FALSE(parser.HasKey());
    parser.Timeout(1);
    EXPECT_EQ(std::vector<uint16_t>{0x011B}, Keys(parser));
    EXPECT_FALSE(parser.Holding());

    // A byte that comes within the wait starts the wait afresh.
    parser.Add(0x1B);
    parser.Timeout(40);
    parser.Add('O');
    parser.Timeout(40);
    EXPECT_FALSE(parser.HasKey());
    parser.Add('R');
    EXPECT_EQ(std::vector<uint16_t>{0x3D00}, Keys(parser));

    // A sequence left half way is Esc and its bytes after the wait.
    parser.Add(0x1B);
    parser.Add('[');
    parser.Add('1');
    parser.Timeout(KeyParser::DefaultEscapeWaitMs);
    EXPECT_EQ((std::vector<uint16_t>{0x011B, 0x1A5B, 0x0231}), Keys(parser));
}

TEST(KeyParser, AFunctionKeyOverASlowLinkStaysOneKey) {
    // F3's ESC, then O R 150 ms later, as ssh or a serial line may bring
    // them: one key with the default wait; with ESCDELAY=100, Esc and two
    // letters.
    for (const auto& [waitMs, keys] : std::vector<std::pair<int, std::vector<uint16_t>>>{
             {KeyParser::DefaultEscapeWaitMs, {0x3D00}}, {100, {0x011B, 0x184F, 0x1352}}}) {
        KeyParser parser(UnknownSequence::Dropped, waitMs);
        parser.Add(0x1B);
        parser.Timeout(150);
        parser.Add('O');
        parser.Add('R');
        EXPECT_EQ(keys, Keys(parser)) << waitMs;
    }
}

TEST(KeyParser, EscapeDelaySettingAsNcursesReadsIt) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, KeyParser::DefaultEscapeWaitMs},
        {"", KeyParser::DefaultEscapeWaitMs},
        {"25", 25},
        {"0", 0},
        {"1000", 1000},
        {"10000", 10000},
        {"10001", KeyParser::DefaultEscapeWaitMs},
        {"-5", KeyParser::DefaultEscapeWaitMs},
        {"50ms", KeyParser::DefaultEscapeWaitMs},
        {"99999999999", KeyParser::DefaultEscapeWaitMs},
    };
    for (const auto& [value, waitMs] : cases)
        EXPECT_EQ(waitMs, EscapeWaitFromSetting(value)) << (value ? value : "none");
}

TEST(KeyParser, ALateColourAnswerIsNoKey) {
    // An OSC 4 answer that came after its wait, ended by BEL or by ST,
    // between keys; cut short, it is Esc and its bytes after the wait.
    EXPECT_EQ((std::vector<uint16_t>{0x1E61, 0x3D00, 0x3062}),
              Parse("a\x1b]4;255;rgb:eeee/eeee/eeee\x07\x1bOR\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\b",
                    UnknownSequence::Dropped));
    EXPECT_EQ((std::vector<uint16_t>{0x011B, 0x1B5D, 0x0534}), Parse("\x1b]4", UnknownSequence::Dropped));
}

TEST(KeyParser, EscFollowedByWhatNamesNoKeyIsEscThenThoseBytes) {
    struct Case {
        std::string bytes;
        std::vector<uint16_t> keys;
    };
    const std::vector<Case> cases = {
        {"\x1b", {0x011B}},                // end of input
        {"\x1bx", {0x011B, 0x2D78}},       // ESC then a letter
        {"\x1b\x1b", {0x011B, 0x011B}},    // two Esc
        {"\x1b\x1bOR", {0x011B, 0x3D00}},  // Esc, then F3
        {"\x1b[", {0x011B, 0x1A5B}},       // cut short by the end
        {"\x1bO", {0x011B, 0x184F}},       // cut short by the end
        {"\x1b[99~", {0x011B, 0x1A5B, 0x0A39, 0x0A39, 0x297E}},
        {"\x1b[19\x1bOR", {0x011B, 0x1A5B, 0x0231, 0x0A39, 0x3D00}},
        {"\x1bOz", {0x011B, 0x184F, 0x2C7A}},
        {"\x1bOR\x1b[19~\r", {0x3D00, 0x4200, 0x1C0D}},  // a whole key script
    };
    for (const Case& c : cases) EXPECT_EQ(c.keys, Parse(c.bytes)) << ::testing::PrintToString(c.bytes);
}

TEST(KeyParser, AtATerminalUnknownSequencesAreDroppedWhole) {
    // A focus report, a mouse report and a key the PC lacks, between keys.
    EXPECT_EQ((std::vector<uint16_t>{0x1E61, 0x3D00, 0x3062}),
              Parse("a\x1b[I\x1b[<0;10;5M\x1bOR\x1b[99~b", UnknownSequence::Dropped));
    // What is not a sequence at all still gives Esc.
    EXPECT_EQ((std::vector<uint16_t>{0x011B, 0x2D78}), Parse("\x1bx", UnknownSequence::Dropped));
}

TEST(KeyParser, TheTerminalsOwnKeyStringsComeFirst) {
    KeyParser parser;
    parser.AddKeyString("\x1b[[A", 0x3B00);  // the Linux console's F1
    parser.AddKeyString("\x1b[2$", 0x4200);  // some terminal's F8
    parser.AddKeyString("x", 0x4300);        // not a sequence: ignored
    for (char c : std::string("\x1b[[A\x1b[2$x")) parser.Add(static_cast<uint8_t>(c));
    EXPECT_EQ((std::vector<uint16_t>{0x3B00, 0x4200, 0x2D78}), Keys(parser));

    // A string that a longer one begins with waits for the rest, and is
    // taken when the rest does not come.
    parser.AddKeyString("\x1b[2", 0x4100);
    for (char c : std::string("\x1b[2")) parser.Add(static_cast<uint8_t>(c));
    EXPECT_FALSE(parser.HasKey());
    parser.Timeout(KeyParser::DefaultEscapeWaitMs);
    EXPECT_EQ(std::vector<uint16_t>{0x4100}, Keys(parser));
}

TEST(KeyParser, Utf8CharactersSplitOrBrokenOrWithoutACode) {
    // Split over two reads with a pause that is shorter than the wait.
    KeyParser parser;
    parser.Add(0xC3);
    parser.Timeout(10);
    EXPECT_FALSE(parser.HasKey());
    parser.Add(0xBC);  // U+00FC
    EXPECT_EQ(std::vector<uint16_t>{0x0081}, Keys(parser));
    // A lead byte with no continuation is that byte; a character that code
    // page 437 lacks is no key at all.
    EXPECT_EQ((std::vector<uint16_t>{0x00C3, 0x1E61}), Parse("\xc3"
                                                             "a"));
    EXPECT_EQ((std::vector<uint16_t>{0x1E61}), Parse("\xe2\x82\xac"
                                                     "a"));  // euro sign
    EXPECT_EQ((std::vector<uint16_t>{0x00E2, 0x0082}), Parse("\xe2\x82"));
}

}  // namespace
}  // namespace vantrel
