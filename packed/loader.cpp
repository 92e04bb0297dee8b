#include "packed/packed.h"

void load_packed(std::string_view, FarPtr) {}
void clear_packed_data() {}
