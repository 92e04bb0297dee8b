#pragma once
// The code tree that fixes every code of a packed file, built from its weights by repeated
// selection sorts; every order and tie-break of the procedure decides codes, so the demo's
// loader and this writer must build the very same tree.
#include "tools/pakfile/pakfile.h"

#include <string>
#include <vector>

namespace pakfile {

struct CodeTree {
    struct Node {
        int symbol = -1; // a leaf's byte value, -1 in an inner node
        std::int32_t weight = 0;
        int zero = -1; // child indices; -1 in a leaf
        int one = -1;
    };
    std::vector<Node> nodes;
    int root = -1; // -1 when no weight is positive

    bool is_leaf(int n) const { return nodes[n].zero < 0; }
};

CodeTree build_code_tree(const Weights& weights);

// Each byte value's code as the steps from the root, '0' and '1'; empty for a value with no leaf.
using Codes = std::array<std::string, 256>;
Codes codes_of(const CodeTree& tree);

} // namespace pakfile
