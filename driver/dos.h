#pragma once
// Thin wrappers over the DOS and BIOS services the demo calls.
#include "machine/far_ptr.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Console text in code page 437; a line end is CR LF.
void write_text(std::string_view text);
void write_line(std::string_view text = {});

// The value of an environment variable named exactly so, at most 255 characters;
// empty when absent.
std::string environment_value(std::string_view name);

FarPtr get_interrupt_vector(std::uint8_t n);
void set_interrupt_vector(std::uint8_t n, FarPtr handler);
