#pragma once
#include <cstdint>

struct Grain {
    std::uint16_t x = 0; // 0 to 319
    std::uint16_t y = 0; // 0 to 199
};

// One frame of one grain: drawn into page2 where it is, then it falls, drifts, slides or comes
// to rest in page1 (and starts again at the top). Only page1 is tested.
void update_grain(Grain& grain);
