#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace host::picture {

// The look of a VGA monitor, drawn at the output's resolution:
//  - scanlines: the beam draws 400 lines however many rows the mode has (mode 13h draws each
//    of its 200 rows twice), with dark gaps between them;
//  - the beam widens with its brightness, so bright lines fill the gaps (a slight bloom) and
//    push through the aperture grille, whose vertical red, green and blue stripes are one
//    output column each;
//  - the monitor's gamma: the beam's light is added up in linear terms through it (a VGA
//    monitor's tube and today's displays share about 2.2), so a gap next to a bright line
//    glows as it did rather than going dark in code values.
// Each level is evened out over a line's height and a stripe triad, so the picture with the
// look is as bright to the eye as without it.
// Where the output has too few rows for the lines to be seen (below two rows a line), the
// scanlines fade out rather than beat against the rows.
class CrtLook {
  public:
    static constexpr double kGamma = 2.2;
    // Rows are told apart by their distance from their line's centre, in this many steps.
    static constexpr int kRowClasses = 16;
    // The lines the beam draws for a picture `source_rows` tall.
    static int scanlines(int source_rows) {
        return source_rows < 300 ? 2 * source_rows : source_rows;
    }

    // For a picture of width x height output pixels showing `lines` scanlines.
    void prepare(int width, int height, int lines);
    // Row y of the picture, XRGB: `in` is the plain picture's row, `width` pixels.
    void apply_row(const std::uint32_t* in, std::uint32_t* out, int y) const;

    // The tables apply_row() reads, for a drawer of its own (the page's shader): the class
    // of row y of the picture, and the output level of `level` in a row of that class through
    // a bright stripe of the grille or a dim one (the same for red, green and blue).
    int row_class(int y) const { return class_[static_cast<std::size_t>(y)]; }
    std::uint8_t output_level(int row_class, bool bright, int level) const;

  private:
    int width_ = -1, height_ = -1, lines_ = -1;
    std::vector<std::uint8_t> class_; // of each row, by its distance from the line's centre
    // Per row class, each 256 levels: red, green and blue through a dim stripe, then through
    // a bright one, already in their places in an XRGB pixel (red with the alpha).
    std::vector<std::array<std::uint32_t, 6 * 256>> levels_;
};

} // namespace host::picture
