// The page writes no PNG files (it has no libpng and nowhere to put them); the frames capture
// that the session can make is never asked for in the browser.
#include "host/image/png_writer.h"

#include <stdexcept>

namespace host {

void write_png(const std::filesystem::path& path, const machine::Image&) {
    throw std::runtime_error("cannot write " + path.string() + ": no PNG files in the browser");
}

} // namespace host
