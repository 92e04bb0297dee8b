#include "packed/code_tree.h"

#include "machine/pc.h"

#include <span>
#include <utility>

namespace {

void put_far(std::uint8_t* at, FarPtr p) {
    at[0] = static_cast<std::uint8_t>(p.offset);
    at[1] = static_cast<std::uint8_t>(p.offset >> 8);
    at[2] = static_cast<std::uint8_t>(p.segment);
    at[3] = static_cast<std::uint8_t>(p.segment >> 8);
}

FarPtr get_far(const std::uint8_t* at) {
    return {static_cast<std::uint16_t>(at[2] | at[3] << 8),
            static_cast<std::uint16_t>(at[0] | at[1] << 8)};
}

// node_list with the weight of each listed node beside it: a node's weight never changes, and
// the sort passes read weights some m^3/6 times.
struct NodeList {
    std::array<FarPtr, 256> node;
    std::array<std::int32_t, 256> weight;

    void put(int i, FarPtr p, std::int32_t w) {
        node[i] = p;
        weight[i] = w;
    }
    void swap(int i, int j) {
        std::swap(node[i], node[j]);
        std::swap(weight[i], weight[j]);
    }
};

// Selection by falling weight; the earliest of equal weights wins and the swap is not stable.
void sort_pass(NodeList& list, int n) {
    for (int i = 0; i <= n; ++i) {
        int best = i;
        // The position counters are bytes: after position 255 the scan starts again at 0.
        for (int j = (i + 1) & 0xFF; j <= n; ++j)
            if (list.weight[j] > list.weight[best]) best = j;
        list.swap(i, best);
    }
}

} // namespace

FarPtr new_code_node(const CodeNode& node) {
    FarPtr p = heap_alloc(kCodeNodeBytes);
    std::span<std::uint8_t> bytes = block_write(p, kCodeNodeBytes);
    bytes[0] = node.symbol;
    auto weight = static_cast<std::uint32_t>(node.weight);
    for (int k = 0; k < 4; ++k) bytes[1 + k] = static_cast<std::uint8_t>(weight >> (8 * k));
    put_far(&bytes[5], node.one);
    put_far(&bytes[9], node.zero);
    return p;
}

CodeNode code_node(FarPtr p) {
    std::span<const std::uint8_t> bytes = block_read(p, kCodeNodeBytes);
    std::uint32_t weight = 0;
    for (int k = 0; k < 4; ++k) weight |= std::uint32_t{bytes[1 + k]} << (8 * k);
    return {bytes[0], static_cast<std::int32_t>(weight), get_far(&bytes[5]), get_far(&bytes[9])};
}

FarPtr build_code_tree() {
    NodeList list;
    std::int16_t n = -1;
    for (int s = 0; s < 256; ++s) {
        std::int32_t weight = freq_table[s];
        if (weight <= 0) continue;
        ++n;
        list.put(n, new_code_node({static_cast<std::uint8_t>(s), weight, {}, {}}), weight);
    }
    if (n < 0) return {};
    sort_pass(list, n);
    while (n > 0) {
        --n;
        auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(list.weight[n + 1]) +
                                             static_cast<std::uint32_t>(list.weight[n]));
        FarPtr inner = new_code_node({0, sum, list.node[n + 1], list.node[n]});
        list.put(n, inner, sum);
        sort_pass(list, n);
    }
    return list.node[0];
}
