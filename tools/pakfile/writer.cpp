/*
 * Packs bytes with codes drawn from their own counts. The data becomes symbols, the symbols are
 * counted into weights, and the tree built from the weights gives each symbol its bits. The file
 * stores the weights and not the codes, so a reader has to rebuild the same tree from them.
 * Packing in both modes and keeping the smaller result is layered on top.
 */
#include "tools/pakfile/writer.h"

#include "tools/pakfile/code_tree.h"

#include <algorithm>
#include <optional>
#include <string>

namespace pakfile {

namespace {

class BitWriter {
  public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(const std::string& bits) {
        for (char b : bits) {
            // A byte is added only when a bit needs it, so a stream that ends on a byte boundary
            // gets no empty byte after it.
            if (used_ == 0) out_.push_back(0);
            if (b == '1') out_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    int free_bits() const { return used_ == 0 ? 0 : 8 - used_; }

  private:
    // Nothing else may append to this vector while used_ is not 0, because put sets bits in its
    // last byte.
    std::vector<std::uint8_t>& out_;
    int used_ = 0;
};

// The loader decodes the fill bits too. The leading bits of a code longer than the fill complete
// nothing; where every code is shorter, whole codes go first (the longest that fits) so that as
// few extra bytes as possible are decoded.
std::string fill_bits(const Codes& codes, int count) {
    std::string fill;
    while (static_cast<int>(fill.size()) < count) {
        int left = count - static_cast<int>(fill.size());
        const std::string* longest = nullptr;
        for (const std::string& code : codes)
            if (!code.empty() && (!longest || code.size() > longest->size())) longest = &code;
        // With a longest code of 3 bits and 7 bits to fill, two whole codes go in, then 1 bit of a
        // third. The pointer is set because pack insists on two symbols, which gives at least two
        // codes.
        if (static_cast<int>(longest->size()) > left) {
            fill += longest->substr(0, left);
            break;
        }
        fill += *longest;
    }
    return fill;
}

// Low byte first, the order in which unpack reassembles the weights.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

} // namespace

std::vector<std::uint8_t> symbols_of(std::span<const std::uint8_t> data, Mode mode) {
    std::vector<std::uint8_t> symbols(data.begin(), data.end());
    if (mode == Mode::Delta) {
        std::uint8_t previous = 0;
        for (std::uint8_t& s : symbols) {
            std::uint8_t current = s;
            // Wraps modulo 256: the bytes 10, 7 become 246, 3. The original value is saved
            // beforehand because the symbol overwrites it in place.
            s = static_cast<std::uint8_t>(previous - current);
            previous = current;
        }
    }
    return symbols;
}

std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data, Mode mode) {
    // Keeps each count, and their total, within the signed 32-bit weights.
    if (data.size() >= (std::size_t{1} << 31))
        throw Error("input too large: a packed file holds less than 2^31 bytes");
    std::vector<std::uint8_t> symbols = symbols_of(data, mode);
    Weights weights{};
    for (std::uint8_t s : symbols) ++weights[s];
    // A lone symbol would sit at the root with an empty code, leaving no bits to write for it.
    if (std::count_if(weights.begin(), weights.end(), [](std::int32_t w) { return w > 0; }) < 2)
        throw Error(
            mode == Mode::Delta
                ? "cannot pack: the delta-coded input holds fewer than two different symbols"
                : "cannot pack: the input holds fewer than two different byte values");
    Codes codes = codes_of(build_code_tree(weights));

    std::vector<std::uint8_t> file(kMagic.begin(), kMagic.end());
    file.push_back(static_cast<std::uint8_t>(mode));
    file.push_back(0);
    for (std::int32_t w : weights) put_u32(file, static_cast<std::uint32_t>(w));
    put_u32(file, 0); // the reserved entry
    BitWriter bits(file);
    for (std::uint8_t s : symbols) bits.put(codes[s]);
    bits.put(fill_bits(codes, bits.free_bits()));
    return file;
}

Packed pack_smallest(std::span<const std::uint8_t> data) {
    std::optional<Packed> best;
    std::optional<Error> refused;
    for (Mode mode : {Mode::Plain, Mode::Delta}) {
        try {
            Packed packed{mode, pack(data, mode)};
            if (!best || packed.file.size() < best->file.size()) best = std::move(packed);
        } catch (const Error& e) {
            // One mode may fail where the other works: 5, 5 has one byte value but the delta
            // symbols 251, 0. If both fail, the plain mode's error is the one reported.
            if (!refused) refused = e;
        }
    }
    if (!best) throw *refused;
    return *best;
}

} // namespace pakfile
