#include "tools/pakfile/code_tree.h"

#include <utility>

namespace pakfile {

namespace {

// Selection by falling weight over positions 0 to n; the earliest of equal weights wins and the
// swap is not stable. The position counters are bytes, so after position 255 the scan starts
// again at 0: with 256 leaves the last selection of the first pass sees the whole list.
void sort_pass(std::vector<int>& list, const CodeTree& tree, int n) {
    for (int i = 0; i <= n; ++i) {
        int best = i;
        for (int j = (i + 1) & 0xFF; j <= n; ++j)
            if (tree.nodes[list[j]].weight > tree.nodes[list[best]].weight) best = j;
        std::swap(list[i], list[best]);
    }
}

void collect(const CodeTree& tree, int n, std::string& path, Codes& codes) {
    if (tree.is_leaf(n)) {
        codes[tree.nodes[n].symbol] = path;
        return;
    }
    path.push_back('0');
    collect(tree, tree.nodes[n].zero, path, codes);
    path.back() = '1';
    collect(tree, tree.nodes[n].one, path, codes);
    path.pop_back();
}

} // namespace

CodeTree build_code_tree(const Weights& weights) {
    CodeTree tree;
    std::vector<int> list;
    for (int s = 0; s < 256; ++s) {
        if (weights[s] <= 0) continue;
        list.push_back(static_cast<int>(tree.nodes.size()));
        tree.nodes.push_back({s, weights[s], -1, -1});
    }
    int n = static_cast<int>(list.size()) - 1;
    if (n < 0) return tree;
    sort_pass(list, tree, n);
    while (n > 0) {
        --n;
        const auto& zero = tree.nodes[list[n]];
        const auto& one = tree.nodes[list[n + 1]];
        auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(one.weight) +
                                             static_cast<std::uint32_t>(zero.weight));
        CodeTree::Node inner{-1, sum, list[n], list[n + 1]};
        list[n] = static_cast<int>(tree.nodes.size());
        tree.nodes.push_back(inner);
        sort_pass(list, tree, n);
    }
    tree.root = list[0];
    return tree;
}

Codes codes_of(const CodeTree& tree) {
    Codes codes;
    if (tree.root < 0) return codes;
    std::string path;
    collect(tree, tree.root, path, codes);
    return codes;
}

} // namespace pakfile
