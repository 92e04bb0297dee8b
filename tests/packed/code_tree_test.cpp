// The code tree: the worked examples, and the demo's tree in heap nodes against the writer's.
#include "machine/machine.h"
#include "packed/code_tree.h"
#include "tools/pakfile/code_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <map>
#include <random>
#include <string>

namespace {

using pakfile::Codes;
using pakfile::Weights;

// Walks the tree depth first and records the path to each leaf, '0' for the zero branch and '1'
// for the one branch. The single path string is shared by the whole recursion, so every call must
// leave it as it found it. A root that is itself a leaf gets the empty code, which looks the same
// as no code.
void collect(FarPtr node, std::string& path, Codes& codes) {
    CodeNode n = code_node(node);
    if (is_leaf(n)) {
        codes[n.symbol] = path;
        return;
    }
    CodeNode zero = code_node(n.zero), one = code_node(n.one);
    // Added as unsigned, because a signed sum that overflowed would be undefined behaviour.
    EXPECT_EQ(n.weight, static_cast<std::int32_t>(static_cast<std::uint32_t>(zero.weight) +
                                                  static_cast<std::uint32_t>(one.weight)));
    path.push_back('0');
    collect(n.zero, path, codes);
    // Replaces the '0' in place, so the path keeps its length and one pop_back restores it.
    path.back() = '1';
    collect(n.one, path, codes);
    path.pop_back();
}

// The codes of the tree that the demo builds in the heap of an emulated PC.
Codes demo_codes(const Weights& weights) {
    // A new machine for each call, so every tree is built in a fresh heap.
    machine::Machine m;
    machine::MachineScope scope(m);
    // freq_table is the input of the demo's build_code_tree, which takes no arguments. It is
    // global, so all 256 entries are overwritten and nothing is left from an earlier table.
    std::copy(weights.begin(), weights.end(), freq_table.begin());
    Codes codes;
    std::string path;
    FarPtr root = build_code_tree();
    // Without a positive weight there is no root, and every code stays empty.
    if (!root.is_null()) collect(root, path, codes);
    return codes;
}

// The qualified build_code_tree is the tools' own, which takes the weights as an argument; the
// unqualified one above is the demo's.
Codes writer_codes(const Weights& weights) {
    return pakfile::codes_of(pakfile::build_code_tree(weights));
}

// Byte values that are not named get weight 0 and so no leaf.
Weights weights_of(const std::map<int, std::int32_t>& given) {
    Weights w{};
    for (auto [s, v] : given) w[s] = v;
    return w;
}

Weights all(std::int32_t (*f)(int)) {
    Weights w{};
    for (int s = 0; s < 256; ++s) w[s] = f(s);
    return w;
}

struct TreeCase {
    const char* name;
    Weights weights;
    std::map<int, std::string> codes; // some or all of the codes the tree must give
    bool complete;                    // no other byte value has a code
    std::size_t every_length = 0;     // when not 0, the length of every code

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw
    // bytes of the case.
    friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<TreeCase>& tree_cases() {
    // The heavier branch gets '0': with weights 1 and 10, value 9 has code "0" and value 5 has
    // "1". The last case pins a pairing that a strict two-lightest rule would not give. Values 0
    // and 1 are the lightest there, yet 1 shares its parent with 255 and has 8 bits while 0 has
    // 14. A change to the choice of nodes must keep that, or the demo and the writer no longer
    // give these codes.
    static const std::vector<TreeCase> cases{
        {"six symbols",
         weights_of({{97, 5}, {98, 2}, {99, 2}, {100, 1}, {101, 1}, {102, 2}}),
         {{97, "1"}, {98, "011"}, {99, "010"}, {100, "0011"}, {101, "0010"}, {102, "000"}},
         true},
        {"abracadabra",
         weights_of({{'a', 5}, {'b', 2}, {'c', 1}, {'d', 1}, {'r', 2}}),
         {{'a', "1"}, {'b', "01"}, {'c', "0011"}, {'d', "0010"}, {'r', "000"}},
         true},
        {"abracadabra delta-coded",
         weights_of({{159, 1}, {255, 2}, {240, 2}, {17, 2}, {254, 1}, {2, 1}, {253, 1}, {3, 1}}),
         {{2, "101"},
          {3, "011"},
          {17, "11"},
          {159, "0101"},
          {240, "001"},
          {253, "0100"},
          {254, "100"},
          {255, "000"}},
         true},
        {"four equal weights",
         weights_of({{65, 1}, {66, 1}, {67, 1}, {68, 1}}),
         {{65, "11"}, {66, "10"}, {67, "00"}, {68, "01"}},
         true},
        {"two equal weights", weights_of({{5, 1}, {9, 1}}), {{5, "0"}, {9, "1"}}, true},
        {"two weights, the higher value heavier",
         weights_of({{5, 1}, {9, 10}}),
         {{9, "0"}, {5, "1"}},
         true},
        {"zero and negative weights make no leaf",
         weights_of(
             {{1, 0}, {2, -7}, {5, 1}, {9, 10}, {200, std::numeric_limits<std::int32_t>::min()}}),
         {{9, "0"}, {5, "1"}},
         true},
        {"all 256 of weight 1",
         all([](int) { return 1; }),
         {{0, "10011111"},
          {1, "11011111"},
          {2, "11111111"},
          {127, "01011110"},
          {128, "01011100"},
          {254, "00011110"},
          {255, "00011111"}},
         false,
         8},
        {"weight s + 1",
         all([](int s) { return s + 1; }),
         {{0, "01010000010111"}, {255, "01010101"}, {1, "01010100"}}, // 1 and 255 joined first
         false},
    };
    return cases;
}

class TreeExample : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeExample, DemoAndWriterGiveTheseCodes) {
    const TreeCase& c = GetParam();
    // Both builders are held to the written codes, so a mistake they shared would show here though
    // not in the comparison on random tables.
    for (const Codes& codes : {demo_codes(c.weights), writer_codes(c.weights)}) {
        for (auto [s, code] : c.codes) EXPECT_EQ(codes[s], code) << "byte value " << s;
        for (int s = 0; s < 256; ++s) {
            if (c.complete && !c.codes.contains(s)) {
                EXPECT_EQ(codes[s], "") << "byte value " << s;
            }
            if (c.every_length != 0) {
                EXPECT_EQ(codes[s].size(), c.every_length) << "byte value " << s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CodeTree, TreeExample, ::testing::ValuesIn(tree_cases()),
                         [](const auto& example) {
                             // Test names may hold only letters, digits and underscores, so "six
                             // symbols" becomes "six_symbols". Names must still differ after this.
                             std::string n = example.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The demo builds its tree in heap nodes, the writer in a vector; every tie-break must agree,
// so both must give the same codes on all sorts of tables.
TEST(CodeTree, DemoAndWriterAgreeOnRandomTables) {
    // A fixed seed and plain remainders instead of a library distribution give the same tables
    // with every standard library.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 60; ++round) {
        Weights w{};
        // Even 256 weights of 1 << 22 add up to 2^30, so the sums stay within 32 signed bits.
        std::int32_t range =
            round % 4 == 0 ? 3 : (round % 4 == 1 ? 1000 : 1 << 22); // few or many ties
        if (round % 3 == 0) {
            for (std::int32_t& v : w)
                v = 1 + static_cast<std::int32_t>(rng() % range); // 256 leaves
        } else {
            // From 2 to 256 draws. Draws may hit the same byte value, so there can be fewer leaves
            // than that.
            int leaves = 2 + static_cast<int>(rng() % 255);
            for (int k = 0; k < leaves; ++k)
                w[rng() % 256] = 1 + static_cast<std::int32_t>(rng() % range);
        }
        // Zero or a negative weight, which takes away the leaf if there was one.
        if (round % 5 == 0) w[rng() % 256] = -static_cast<std::int32_t>(rng() % 100);
        if (round % 7 == 0) w.fill(round + 1); // all equal, 256 leaves
        ASSERT_EQ(demo_codes(w), writer_codes(w)) << "round " << round;
    }
}

TEST(CodeTree, NoPositiveWeightGivesNoRootAndOneGivesALeaf) {
    machine::Machine m;
    machine::MachineScope scope(m);
    freq_table.fill(0);
    EXPECT_TRUE(build_code_tree().is_null());
    freq_table[42] = 3;
    // The root is the leaf itself, with no branches to follow. A packed file with such a table is
    // refused, as the loader's tests show.
    CodeNode root = code_node(build_code_tree());
    EXPECT_TRUE(is_leaf(root));
    EXPECT_EQ(root.symbol, 42);
}

} // namespace
