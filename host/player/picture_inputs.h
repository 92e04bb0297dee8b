#pragma once
#include "machine/machine.h"

#include <cstdint>
#include <vector>

namespace host {

// What the monitor's picture is made of: display memory, the colour table, the cursor and its
// blink phase (16 frames on, 16 off). Rendering again is only worth it when one of them changed.
class PictureInputs {
  public:
    bool changed(const machine::Machine& m, std::uint64_t frame);

  private:
    std::vector<std::uint8_t> last_;
    std::vector<std::uint8_t> now_;
};

} // namespace host
