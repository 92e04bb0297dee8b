/*
 * Turns a packed file back into data. The header and the weights are checked first, the code tree
 * is rebuilt from those weights, and the stream then steers a walk from the root that yields one
 * byte at each leaf. No length is stored, so the walk ends only with the stream.
 */
#include "tools/pakfile/reader.h"

#include "tools/pakfile/code_tree.h"

#include <algorithm>
#include <string>

namespace pakfile {

Unpacked unpack(std::span<const std::uint8_t> file) {
    if (file.size() < kHeaderBytes)
        throw Error(
            "damaged: shorter than the 6-byte header (the demo stops with run-time error 100)");
    if (!std::equal(kMagic.begin(), kMagic.end(), file.begin()))
        throw Error("not a packed file: it does not begin with PKHF");
    // Only the low byte is tested; a field of 256 passes and, not being 0, selects delta decoding.
    if (file[4] > 1) throw Error("refused: unknown mode " + std::to_string(file[4] | file[5] << 8));
    if (file.size() < kStreamOffset)
        throw Error(
            "damaged: the weight table is cut short (the demo stops with run-time error 100)");

    Unpacked out;
    out.mode_field = static_cast<std::uint16_t>(file[4] | file[5] << 8);
    int leaves = 0;
    std::int64_t total = 0;
    for (int s = 0; s < 256; ++s) {
        const std::uint8_t* b = &file[kHeaderBytes + 4 * s];
        out.weights[s] =
            static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                      std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
        if (out.weights[s] > 0) {
            ++leaves;
            total += out.weights[s];
        }
    }
    // With a single leaf the root would itself be a leaf, and the first step would lead to child
    // -1.
    if (leaves < 2) throw Error("refused: fewer than two byte values have a positive weight");
    // Each inner node's weight is a sum of leaf weights, so this bound keeps them all within 31
    // bits.
    if (total >= (std::int64_t{1} << 31)) throw Error("refused: the weights total 2^31 or more");

    CodeTree tree = build_code_tree(out.weights);
    std::span<const std::uint8_t> stream = file.subspan(kStreamOffset);
    out.stream_bytes = stream.size();
    int node = tree.root;
    std::size_t depth = 0;
    std::uint8_t running_value = 0;
    for (std::uint8_t byte : stream) {
        for (int bit = 7; bit >= 0; --bit) {
            const CodeTree::Node& n = tree.nodes[node];
            node = (byte >> bit) & 1 ? n.one : n.zero;
            ++depth;
            if (!tree.is_leaf(node)) continue;
            auto symbol = static_cast<std::uint8_t>(tree.nodes[node].symbol);
            if (out.mode() == Mode::Delta) {
                // Undoes previous minus current, modulo 256: symbols 246 and 3 give 0 - 246 = 10,
                // then 10 - 3 = 7.
                running_value = static_cast<std::uint8_t>(running_value - symbol);
                symbol = running_value;
            }
            out.data.push_back(symbol);
            node = tree.root;
            depth = 0;
        }
    }
    out.dropped_bits = depth;
    return out;
}

} // namespace pakfile
