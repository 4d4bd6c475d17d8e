// Emulated display: counts the finished drawings and the whole-screen saves
// and restores, and lets a test look at each drawing as it is presented.
#pragma once

#include <functional>

#include "platform/video_bios.h"

namespace vantrel {

class EmulatedDisplay final : public Display {
public:
    void Present() override {
        ++presents_;
        if (onPresent) onPresent();
    }
    // Called at every Present, so a test can look at each finished drawing.
    std::function<void()> onPresent;
    void WholeScreenSaved() override { ++saves_; }
    void WholeScreenRestored() override { ++restores_; }
    int Presents() const { return presents_; }
    int Saves() const { return saves_; }
    int Restores() const { return restores_; }

private:
    int presents_ = 0, saves_ = 0, restores_ = 0;
};

}  // namespace vantrel
