#pragma once
// The packed asset files: header, weight table, Huffman-coded stream.
#include "machine/far_ptr.h"

#include <string_view>

void load_packed(std::string_view file_name, FarPtr destination);

void clear_packed_data();
