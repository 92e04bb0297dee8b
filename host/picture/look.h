#pragma once
#include "host/picture/scaling.h"

namespace host::picture {

// How a picture is drawn: its scaling, and the monitor's look on top or not.
struct Look {
    Scaling scaling = kDefaultScaling;
    bool crt = false;
    bool operator==(const Look&) const = default;
};

} // namespace host::picture
