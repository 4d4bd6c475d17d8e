// What the monitor shows of the planes: the visible 640x350 pixels, each
// colour number looked up in the palette registers and turned into RGB as
// the EGA's six colour lines give it.
#pragma once

#ifndef VANTREL_HOST_FACE
#error "platform/host is the Linux host face: only the programs' main() and the host tests link it"
#endif

#include <cstdint>
#include <vector>

#include "platform/graphics.h"

namespace vantrel {

// An rgbRGB palette value (bits 5-0: secondary red, green, blue, then
// primary red, green, blue) as 0xRRGGBB.
uint32_t EgaColourRgb(uint8_t colour);

// The visible pixels as RGB, 3 bytes each, row by row (640 x 350).
void ComposePicture(const PlanarMemory& planes, std::vector<uint8_t>& rgb);

}  // namespace vantrel
