#pragma once

#include <cstdint>

namespace mp_gui {

// The drawing layer's sRGB-to-linear table: 256 entries, filled once when the module file loads
// and only read afterwards.
const float* colourTable();

inline float linearFromByte(uint8_t channel) { return colourTable()[channel]; }

}  // namespace mp_gui
