#include "sdk/colour_table.h"

#include <array>
#include <cmath>

namespace mp_gui {

namespace {

std::array<float, 256> buildTable() {
    std::array<float, 256> table{};
    table[0] = 0.0f;
    for (int i = 1; i < 256; ++i) {
        // The float nearest 1/255, multiplied in double precision.
        const double c = i * 0.003921568859368563;
        table[static_cast<size_t>(i)] = static_cast<float>(
            c <= 0.0404482362771082 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
}

// Filled by the module file's static initialisation, before any instance exists.
const std::array<float, 256> table = buildTable();

}  // namespace

const float* colourTable() { return table.data(); }

}  // namespace mp_gui
