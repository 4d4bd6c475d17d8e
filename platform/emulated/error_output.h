// The process's standard error and standard output on the emulated PC:
// strings the test reads.
#pragma once

#include <string>
#include <string_view>

#include "platform/pc.h"

namespace vantrel {

// Standard error as a string the test reads.
class EmulatedErrorOutput final : public ErrorOutput {
public:
    void Write(std::string_view text) override { text_ += text; }
    bool IsTerminal() const override { return terminal; }
    const std::string& Text() const { return text_; }
    // Whether the program is told standard error is a terminal.
    bool terminal = false;
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

// Standard output as a string the test reads: text written in code page
// 437 and text written in UTF-8 land in it as they come, so a test of a
// UTF-8 locale (utf8) reads the bytes the host would write there but for
// its conversion of code page 437.
class EmulatedStandardOutput final : public StandardOutput {
public:
    bool Write(std::string_view text) override {
        text_ += text;
        return true;
    }
    bool TakesUtf8() const override { return utf8; }
    bool WriteUtf8(std::string_view text) override {
        text_ += text;
        return true;
    }
    // Whether the program is told the locale takes UTF-8.
    bool utf8 = false;
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace vantrel
