#pragma once
// The two pictures of the demo, drawn from nothing but code.
#include "tools/pakfile/picture.h"

namespace assets {

pakfile::Picture draw_skull();
pakfile::Picture draw_zupip();

} // namespace assets
