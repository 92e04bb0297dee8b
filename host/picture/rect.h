#pragma once

namespace host::picture {

// A rectangle of an output, in its pixels: where a picture or a panel goes.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

} // namespace host::picture
