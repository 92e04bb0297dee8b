#include "packed/packed.h"

#include "machine/pc.h"
#include "packed/code_tree.h"

#include <algorithm>
#include <span>

std::array<std::int32_t, 257> freq_table;

static std::uint16_t file_handle;
static std::array<std::uint8_t, 6> header;
static std::array<std::uint8_t, 10000> chunk;
static FarPtr root;
static FarPtr node;
static std::uint16_t out_pos;
static std::uint8_t running_value;
// Bytes that may still be written from destination + out_pos on.
static std::uint32_t room;

namespace {

constexpr std::size_t kTableBytes = 1028;
constexpr std::uint8_t kReadPastEnd = 100;

// A failed file operation reports the address of the loader's call that made it.
[[noreturn]] void fail(std::uint16_t code, CodeSite where) {
    // The run-time error ends the program, and DOS closes its files.
    int21_close(file_handle);
    run_time_error(static_cast<std::uint8_t>(code), where);
}

std::uint16_t read_some(std::span<std::uint8_t> buffer, CodeSite where = {}) {
    DosResult r = int21_read(file_handle, buffer);
    if (r.error != 0) fail(r.error, where);
    return r.value;
}

void read_exactly(std::span<std::uint8_t> buffer, CodeSite where = {}) {
    if (read_some(buffer, where) < buffer.size()) fail(kReadPastEnd, where);
}

void close_file(CodeSite where = {}) {
    if (std::uint16_t error = int21_close(file_handle))
        run_time_error(static_cast<std::uint8_t>(error), where);
}

bool header_accepted() {
    return header[0] == 'P' && header[1] == 'K' && header[2] == 'H' && header[3] == 'F' &&
           header[4] <= 1;
}

// A table needs two leaves to make a tree whose walk can stop, and totals of 2^31 or more
// would wrap the inner weights negative.
bool table_usable() {
    int leaves = 0;
    std::int64_t total = 0;
    for (int s = 0; s < 256; ++s) {
        if (freq_table[s] <= 0) continue;
        ++leaves;
        total += freq_table[s];
    }
    return leaves >= 2 && total < (std::int64_t{1} << 31);
}

void read_table(CodeSite where = {}) {
    read_exactly(std::span(chunk).first(kTableBytes), where);
    for (std::size_t e = 0; e < freq_table.size(); ++e) {
        const std::uint8_t* b = &chunk[4 * e];
        freq_table[e] =
            static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                      std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
    }
}

// The writes stop at the end of the destination's heap block, and never wrap round its segment.
std::uint32_t room_from(FarPtr destination) {
    std::uint32_t to_segment_end = 0x10000u - destination.offset;
    std::uint32_t block_end = heap_block_end(destination);
    if (block_end == 0) return to_segment_end;
    return std::min(to_segment_end, block_end - destination.linear());
}

void output(std::uint8_t symbol, FarPtr destination, bool delta) {
    if (room == 0) return;
    std::uint8_t value = symbol;
    if (delta) {
        running_value = static_cast<std::uint8_t>(running_value - symbol);
        value = running_value;
    }
    poke(destination + out_pos, value);
    ++out_pos;
    --room;
}

} // namespace

void load_packed(std::string_view file_name, FarPtr destination) {
    DosResult opened = int21_open(file_name, 0); // read only: installed files may be read-only
    if (opened.error != 0) return;
    file_handle = opened.value;

    read_exactly(header);
    if (!header_accepted()) {
        close_file();
        return;
    }
    bool delta = (header[4] | header[5] << 8) != 0;
    read_table();
    if (!table_usable()) {
        close_file();
        return;
    }

    root = build_code_tree();
    node = root;
    out_pos = 0;
    running_value = 0;
    room = room_from(destination);

    // The tree stays as built while it decodes: the node reached is read once, and is the
    // one the next bit starts from.
    const CodeNode top = code_node(root);
    CodeNode here = top;
    std::uint16_t got = 0;
    do {
        got = read_some(chunk);
        for (std::uint16_t i = 0; i < got; ++i) {
            std::uint8_t byte = chunk[i];
            for (std::uint8_t bit = 0x80; bit != 0; bit >>= 1) {
                node = (byte & bit) ? here.one : here.zero;
                here = code_node(node);
                if (is_leaf(here)) {
                    output(here.symbol, destination, delta);
                    node = root;
                    here = top;
                }
            }
        }
    } while (got == chunk.size());

    close_file();
}

void clear_packed_data() {
    freq_table = {};
    file_handle = 0;
    header = {};
    chunk = {};
    root = {};
    node = {};
    out_pos = 0;
    running_value = 0;
    room = 0;
}
