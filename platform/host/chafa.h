// libchafa, loaded only when a picture is shown: it turns an RGB picture
// into sixel, kitty or iTerm2 image sequences, or into coloured symbol art.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

enum class PictureMode { Symbols, Sixels, Kitty, Iterm2 };
enum class SymbolColours { Colours8, Colours16, Colours256, TrueColour };

struct PictureCells {
    int columns = 80;
    int rows = 25;
    // Pixel size of one cell, for the image protocols.
    int cellWidth = 10;
    int cellHeight = 20;
};

class ChafaLibrary final {
public:
    ChafaLibrary() = default;
    ~ChafaLibrary();
    ChafaLibrary(const ChafaLibrary&) = delete;
    ChafaLibrary& operator=(const ChafaLibrary&) = delete;

    // Loads libchafa.so.0 and what it is asked for; false, with the reason
    // in problem, when that fails. Loading again is free.
    bool Load(std::string& problem);
    bool Loaded() const { return handle_ != nullptr; }

    // What the terminal the environment describes can show: an image
    // protocol chafa knows it for, else symbols. Asked once; later calls
    // give the same answer.
    PictureMode DetectMode(char** environment);

    // The terminal text that draws an RGB picture (3 bytes a pixel) into the
    // given cells, from the cursor position. Any mode may be asked for:
    // the sequences of the terminal DetectMode found are used where it has
    // them, the common ones elsewhere.
    std::string Render(const uint8_t* rgb, int width, int height, const PictureCells& cells, PictureMode mode,
                       SymbolColours colours);

private:
    struct GString;
    // The functions used, bound by Load.
    struct Api {
        void* (*symbolMapNew)();
        void (*symbolMapAddByTags)(void*, unsigned);
        void (*symbolMapUnref)(void*);
        void* (*canvasConfigNew)();
        void (*canvasConfigSetGeometry)(void*, int, int);
        void (*canvasConfigSetCellGeometry)(void*, int, int);
        void (*canvasConfigSetCanvasMode)(void*, int);
        void (*canvasConfigSetPixelMode)(void*, int);
        void (*canvasConfigSetSymbolMap)(void*, const void*);
        void (*canvasConfigSetWorkFactor)(void*, float);
        void (*canvasConfigUnref)(void*);
        void* (*canvasNew)(const void*);
        void (*canvasDrawAllPixels)(void*, int, const uint8_t*, int, int, int);
        GString* (*canvasPrint)(void*, void*);
        void (*canvasUnref)(void*);
        void* (*termDbGetDefault)();
        void* (*termDbDetect)(void*, char**);
        int (*termInfoHaveSeq)(const void*, int);
        void (*termInfoUnref)(void*);
        char* (*stringFree)(GString*, int);
        // Optional: where they are missing, a detected terminal's description
        // is used as it is.
        void* (*termDbGetFallbackInfo)(void*);
        void (*termInfoSupplement)(void*, void*);
    };
    void* handle_ = nullptr;
    std::optional<Api> api_;
    void* termInfo_ = nullptr;
    bool detected_ = false;
    PictureMode detectedMode_ = PictureMode::Symbols;
};

}  // namespace vantrel
