// EGA/VGA graphics: the 640x350 16-colour mode, its four planes behind the
// sequencer map mask, and the attribute controller's palette.
#pragma once

namespace vantrel {

class Graphics {
public:
    virtual ~Graphics() = default;
};

}  // namespace vantrel
