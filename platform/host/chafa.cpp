// libchafa through dlopen: the few functions used are declared here with
// opaque types, so neither its headers nor glib's are needed to build, and a
// program that shows no picture never loads it.
#include "platform/host/chafa.h"

#include <cstddef>
#include <type_traits>

#include "platform/host/tinfo.h"

namespace vantrel {

namespace {

// Values of chafa's enums (stable across its 1.x releases).
constexpr int ChafaCanvasModeTrueColour = 0;
constexpr int ChafaCanvasModeIndexed256 = 1;
constexpr int ChafaCanvasModeIndexed16 = 3;
constexpr int ChafaCanvasModeIndexed8 = 6;
constexpr int ChafaPixelModeSymbols = 0;
constexpr int ChafaPixelModeSixels = 1;
constexpr int ChafaPixelModeKitty = 2;
constexpr int ChafaPixelModeIterm2 = 3;
constexpr int ChafaPixelRgb8 = 8;
// Symbol tags are single bits, so a set of them is made with OR.
constexpr unsigned ChafaSymbolTagSpace = 1u << 0;
constexpr unsigned ChafaSymbolTagBlock = 1u << 3;
constexpr int ChafaTermSeqBeginSixels = 40;
// Sequence numbers to ask termInfoHaveSeq about; they are a separate enum from the pixel modes
// above.
constexpr int ChafaTermSeqBeginKittyImmediateImageV1 = 43;
constexpr int ChafaTermSeqBeginIterm2Image = 47;

}  // namespace

// glib's GString, as chafa_canvas_print returns it.
struct ChafaLibrary::GString {
    // Render reads these fields straight from glib's memory, so their order and types must match
    // glib's own struct.
    char* str;
    size_t len;
    size_t allocatedLen;
};

ChafaLibrary::~ChafaLibrary() {
    // The terminal description goes first: its unref function lives in the library that the next
    // line gives up.
    if (termInfo_ != nullptr) api_->termInfoUnref(termInfo_);
    if (handle_ != nullptr) CloseLibrary(handle_);
}

// Binds the functions into api_ and sets handle_ last, so Loaded() is true only when all the
// required ones are there. After a failure the object is as before, and Load may be called again.
bool ChafaLibrary::Load(std::string& problem) {
    if (handle_ != nullptr) return true;
    // glib and chafa keep process-wide state and are not made to be
    // unloaded: once loaded they stay for the life of the process.
    void* handle = OpenLibrary("libchafa.so.0", "libchafa0", problem);
    if (handle == nullptr) return false;
    Api* api = &api_.emplace();
    bool complete = true;
    // The pointer type is deduced from the Api member, so the cast follows the signature declared
    // there; a wrong declaration in Api would not be noticed here. A missing name does not stop
    // the loop of binds, it only clears complete.
    auto bind = [&](auto& function, const char* name) {
        void* address = LibrarySymbol(handle, name);
        if (address == nullptr) complete = false;
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    bind(api->symbolMapNew, "chafa_symbol_map_new");
    bind(api->symbolMapAddByTags, "chafa_symbol_map_add_by_tags");
    bind(api->symbolMapUnref, "chafa_symbol_map_unref");
    bind(api->canvasConfigNew, "chafa_canvas_config_new");
    bind(api->canvasConfigSetGeometry, "chafa_canvas_config_set_geometry");
    bind(api->canvasConfigSetCellGeometry, "chafa_canvas_config_set_cell_geometry");
    bind(api->canvasConfigSetCanvasMode, "chafa_canvas_config_set_canvas_mode");
    bind(api->canvasConfigSetPixelMode, "chafa_canvas_config_set_pixel_mode");
    bind(api->canvasConfigSetSymbolMap, "chafa_canvas_config_set_symbol_map");
    bind(api->canvasConfigSetWorkFactor, "chafa_canvas_config_set_work_factor");
    bind(api->canvasConfigUnref, "chafa_canvas_config_unref");
    bind(api->canvasNew, "chafa_canvas_new");
    bind(api->canvasDrawAllPixels, "chafa_canvas_draw_all_pixels");
    bind(api->canvasPrint, "chafa_canvas_print");
    bind(api->canvasUnref, "chafa_canvas_unref");
    bind(api->termDbGetDefault, "chafa_term_db_get_default");
    bind(api->termDbDetect, "chafa_term_db_detect");
    bind(api->termInfoHaveSeq, "chafa_term_info_have_seq");
    bind(api->termInfoUnref, "chafa_term_info_unref");
    // This one belongs to glib, not chafa: it frees the GString that canvasPrint returns, and is
    // looked up through the same handle.
    bind(api->stringFree, "g_string_free");
    if (complete) {
        // These two are looked up without bind, so that a library lacking them still loads;
        // DetectMode tests both for null before using them.
        api->termDbGetFallbackInfo =
            reinterpret_cast<void* (*)(void*)>(LibrarySymbol(handle, "chafa_term_db_get_fallback_info"));
        api->termInfoSupplement =
            reinterpret_cast<void (*)(void*, void*)>(LibrarySymbol(handle, "chafa_term_info_supplement"));
    }
    if (!complete) {
        // The table is dropped before the library is closed, so no pointer into it is left behind.
        api_.reset();
        CloseLibrary(handle);
        problem = "libchafa.so.0 is older than version 1.6, which is needed to show the picture";
        return false;
    }
    handle_ = handle;
    return true;
}

PictureMode ChafaLibrary::DetectMode(char** environment) {
    // Nothing is recorded here, so a call before Load gives symbols but does not keep a later call
    // from asking the terminal database.
    if (!Loaded()) return PictureMode::Symbols;
    if (detected_) return detectedMode_;
    // Set before the detection, so that an empty result is remembered too and the question is not
    // asked again.
    detected_ = true;
    termInfo_ = api_->termDbDetect(api_->termDbGetDefault(), environment);
    if (termInfo_ == nullptr) return detectedMode_;
    // The order is the preference: a terminal that knows both the kitty and the sixel sequences
    // gets Kitty. These questions must come before the supplement below, which adds sequences the
    // terminal was not known for and would make it seem to support them.
    if (api_->termInfoHaveSeq(termInfo_, ChafaTermSeqBeginKittyImmediateImageV1))
        detectedMode_ = PictureMode::Kitty;
    else if (api_->termInfoHaveSeq(termInfo_, ChafaTermSeqBeginIterm2Image))
        detectedMode_ = PictureMode::Iterm2;
    else if (api_->termInfoHaveSeq(termInfo_, ChafaTermSeqBeginSixels))
        detectedMode_ = PictureMode::Sixels;
    // The image sequences chafa does not know this terminal for are added
    // from its common forms, for a mode found out by other means (the
    // terminal's own answer, or the user's setting).
    if (api_->termDbGetFallbackInfo != nullptr && api_->termInfoSupplement != nullptr) {
        void* fallback = api_->termDbGetFallbackInfo(api_->termDbGetDefault());
        if (fallback != nullptr) {
            api_->termInfoSupplement(termInfo_, fallback);
            // Only the borrowed fallback is released here; termInfo_ is kept for Render and
            // released by the destructor.
            api_->termInfoUnref(fallback);
        }
    }
    return detectedMode_;
}

// Sets up a canvas for one picture, draws it, copies the printed text and releases everything
// again, so nothing but termInfo_ carries over between calls. Call DetectMode first if the
// terminal's own sequences are wanted; without it termInfo_ is still null when it is passed on.
// The buffer must hold width * height * 3 bytes.
std::string ChafaLibrary::Render(const uint8_t* rgb, int width, int height, const PictureCells& cells,
                                 PictureMode mode, SymbolColours colours) {
    if (!Loaded() || cells.columns < 1 || cells.rows < 1) return {};
    void* config = api_->canvasConfigNew();
    api_->canvasConfigSetGeometry(config, cells.columns, cells.rows);
    // The cell size turns cells into pixels for the image modes: 80 by 25 cells of 10 by 20 pixels
    // cover 800 by 500.
    api_->canvasConfigSetCellGeometry(config, cells.cellWidth, cells.cellHeight);
    int pixelMode = ChafaPixelModeSymbols;
    switch (mode) {
        case PictureMode::Symbols: pixelMode = ChafaPixelModeSymbols; break;
        case PictureMode::Sixels: pixelMode = ChafaPixelModeSixels; break;
        case PictureMode::Kitty: pixelMode = ChafaPixelModeKitty; break;
        case PictureMode::Iterm2: pixelMode = ChafaPixelModeIterm2; break;
    }
    api_->canvasConfigSetPixelMode(config, pixelMode);
    int canvasMode = ChafaCanvasModeTrueColour;
    switch (colours) {
        case SymbolColours::Colours8: canvasMode = ChafaCanvasModeIndexed8; break;
        case SymbolColours::Colours16: canvasMode = ChafaCanvasModeIndexed16; break;
        case SymbolColours::Colours256: canvasMode = ChafaCanvasModeIndexed256; break;
        case SymbolColours::TrueColour: canvasMode = ChafaCanvasModeTrueColour; break;
    }
    // The colour limit counts for symbols only: Kitty with Colours16 is still sent in true colour.
    if (mode != PictureMode::Symbols) canvasMode = ChafaCanvasModeTrueColour;
    api_->canvasConfigSetCanvasMode(config, canvasMode);
    void* symbols = api_->symbolMapNew();
    // Symbol art is built from block characters and spaces alone; the two tags combine to 1 | 8 =
    // 9.
    api_->symbolMapAddByTags(symbols, ChafaSymbolTagBlock | ChafaSymbolTagSpace);
    api_->canvasConfigSetSymbolMap(config, symbols);
    // The work factor runs from 0 to 1; a low value trades some quality in the choice of symbols
    // for speed.
    api_->canvasConfigSetWorkFactor(config, 0.2f);
    void* canvas = api_->canvasNew(config);
    // The last argument is the length of a row in bytes. Rows follow each other without padding,
    // so a picture 640 pixels wide has 1920.
    api_->canvasDrawAllPixels(canvas, ChafaPixelRgb8, rgb, width, height, width * 3);
    GString* printed = api_->canvasPrint(canvas, termInfo_);
    // Copied by length and not up to a zero byte, and before stringFree releases the buffer.
    std::string text = printed != nullptr ? std::string(printed->str, printed->len) : std::string();
    // The 1 makes glib free the characters together with the struct.
    if (printed != nullptr) api_->stringFree(printed, 1);
    // The canvas, symbol map and configuration are released only here, so a return added between
    // their creation and this point would leak them.
    api_->canvasUnref(canvas);
    api_->symbolMapUnref(symbols);
    api_->canvasConfigUnref(config);
    return text;
}

}  // namespace vantrel
