#pragma once
// The Huffman code tree of a packed file, built from its weight table into heap nodes.
#include "machine/far_ptr.h"

#include <array>
#include <cstdint>

// One node as it lies in memory: symbol (byte), weight (32-bit), one and zero (far pointers).
struct CodeNode {
    std::uint8_t symbol = 0; // a leaf's byte value; not set in an inner node
    std::int32_t weight = 0;
    FarPtr one;  // followed on a 1 bit; nil in a leaf
    FarPtr zero; // followed on a 0 bit; nil in a leaf, and the only thing a leaf is known by
};
constexpr std::uint16_t kCodeNodeBytes = 13;

// The weight of each byte value (entries 0 to 255) and the reserved entry 256, as the loader
// has just read them.
extern std::array<std::int32_t, 257> freq_table;

// Builds a new tree from freq_table and returns its root; nil when no weight is positive.
// Every node comes from the heap (run-time error 203 when it is full) and is never released.
FarPtr build_code_tree();

FarPtr new_code_node(const CodeNode& node);
CodeNode code_node(FarPtr p);
inline bool is_leaf(const CodeNode& node) {
    return node.zero.is_null();
}
