// load_packed on an emulated PC: the worked examples, refused and damaged files, chunking,
// the bound at the end of the destination's block, and round trips through the writer.
#include "machine/pc.h"
#include "packed/packed.h"
#include "tests/packed/packed_support.h"
#include "tools/pakfile/code_tree.h"
#include "tools/pakfile/reader.h"
#include "tools/pakfile/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace packed_test;

namespace {

const std::map<int, std::int32_t> kAbracadabra{{'a', 5}, {'b', 2}, {'c', 1}, {'d', 1}, {'r', 2}};
// Each byte is stored as the previous byte minus itself, modulo 256, starting from 0. The first
// 'a' gives 0 - 97 = 159, 'a' to 'b' gives 255 and 'r' back to 'a' gives 17.
const std::map<int, std::int32_t> kAbracadabraDelta{{159, 1}, {255, 2}, {240, 2}, {17, 2},
                                                    {254, 1}, {2, 1},   {253, 1}, {3, 1}};
// The eleven codes take 33 bits, so seven fill bits remain. Being zeros, they hold the code 000
// twice, with one bit left over. That code is 255, which adds one each time: after the last 'a'
// come 98 and 99.
const Bytes kDeltaStream{0x50, 0x79, 0x51, 0x83, 0x80};

// Takes its own copy, so the caller's bytes stay as they were.
Bytes with(Bytes a, std::initializer_list<std::uint8_t> more) {
    a.insert(a.end(), more);
    return a;
}

struct DecodeCase {
    const char* name;
    Bytes file;
    Bytes decoded; // empty: refused, the destination untouched

    // Shows the case by name in GoogleTest's messages.
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

// The plain text takes 23 bits, leaving one fill bit. As 0 it completes no code; as 1 it is the
// whole code of 'a', so one more 97 comes out. In the last two cases both codes are one bit long.
// Two weights of 2^30 total 2^31, one more than a signed 32-bit number holds; with one of them a
// unit lower the total fits, and value 2, now the heavier, gets code 0.
std::vector<DecodeCase> decode_cases() {
    Bytes text = text_bytes("abracadabra");
    std::map<int, std::int32_t> one_leaf{{7, 5}};
    return {
        {"plain", packed_file(0, 0, kAbracadabra, {0xA2, 0x72, 0xA2}), text},
        {"plain with fill bit 1", packed_file(0, 0, kAbracadabra, {0xA2, 0x72, 0xA3}),
         with(text, {97})},
        {"delta, the fill completes two codes", packed_file(1, 0, kAbracadabraDelta, kDeltaStream),
         with(text, {98, 99})},
        {"mode 0100h is delta too", packed_file(0, 1, kAbracadabraDelta, kDeltaStream),
         with(text, {98, 99})},
        {"mode byte 2 refused", packed_file(2, 0, kAbracadabra, {0xA2, 0x72, 0xA2}), {}},
        {"wrong magic refused",
         [] {
             // Everything but the fourth magic byte is valid, so only the magic can cause the
             // refusal.
             Bytes f = packed_file(0, 0, kAbracadabra, {0xA2, 0x72, 0xA2});
             f[3] = 'G';
             return f;
         }(),
         {}},
        {"no stream, nothing written", packed_file(0, 0, kAbracadabra, {}), {}},
        // Tables that make no tree, or whose sums would wrap, are refused like a bad header.
        {"one positive weight refused", packed_file(0, 0, {{7, 5}, {8, -1}}, {0xFF, 0xFF}), {}},
        {"no positive weight refused", packed_file(0, 0, {}, {0xFF}), {}},
        {"weights totalling 2^31 refused",
         packed_file(0, 0, {{1, 1 << 30}, {2, 1 << 30}}, {0x55}),
         {}},
        {"weights totalling 2^31 - 1 accepted",
         packed_file(0, 0, {{1, (1 << 30) - 1}, {2, 1 << 30}}, {0x55}),
         {2, 1, 2, 1, 2, 1, 2, 1}},
    };
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, WritesExactlyTheDecodedBytesAndClosesTheFile) {
    const DecodeCase& c = GetParam();
    TestPc pc;
    pc.put("test.pak", c.file);
    FarPtr into = pc.block(64);
    Bytes out = pc.load("test.pak", into, 64);
    Bytes expected = c.decoded;
    // The rest of the block must keep its filler, so a byte written past the decoded data fails
    // the comparison. For a refused file that means all 64 bytes.
    expected.resize(64, TestPc::kUntouched);
    EXPECT_EQ(out, expected);
    // Holds for the refused files too: the loader closes what it opened on every path tried here.
    EXPECT_EQ(pc.machine().dos().files().open_count(), 0u);

    // The tools' reader decodes the same bytes and refuses the same files.
    Bytes read_back;
    // The reader refuses by throwing. read_back then stays empty, which is how the table marks a
    // refused file.
    try {
        read_back = pakfile::unpack(c.file).data;
    } catch (const pakfile::Error&) {}
    EXPECT_EQ(read_back, c.decoded);
}

INSTANTIATE_TEST_SUITE_P(PackedFile, Decode, ::testing::ValuesIn(decode_cases()),
                         [](const auto& example) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "mode byte 2 refused" becomes "mode_byte_2_refused".
                             std::string n = example.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(PackedFile, AMissingFileIsPassedOverAndAReadOnlyOneLoads) {
    TestPc pc;
    FarPtr into = pc.block(16);
    // A file that cannot be found is no run-time error: load_packed returns and the destination
    // keeps its filler.
    EXPECT_EQ(pc.load("missing.pak", into, 16), Bytes(16, TestPc::kUntouched));

    pc.put("ro.pak", packed_file(0, 0, kAbracadabra, {0xA2, 0x72, 0xA2}));
    // This replaces all permissions, leaving none to write. An ordinary user could no longer open
    // the file for both reading and writing.
    std::filesystem::permissions(pc.dir() / "ro.pak", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
    // The name is in capitals although the file was stored in lower case, so the lookup must
    // ignore case as DOS does.
    EXPECT_EQ(pc.load("RO.PAK", into, 11), text_bytes("abracadabra"));
}

struct FailureCase {
    const char* name;
    Bytes file;
    // Used only when dos_error is not 0; in the other cases the value is a placeholder.
    machine::DosFiles::Operation fault;
    std::uint16_t dos_error; // 0: no injected fault
    int exit_code;
};

TEST(PackedFile, ShortFilesAndDosErrorsEndTheProgramWithTheirNumber) {
    Bytes good = packed_file(0, 0, kAbracadabra, {0xA2, 0x72, 0xA2});
    using Op = machine::DosFiles::Operation;
    // A whole header is 1034 bytes: 6 of magic and mode, then 257 numbers of 4 bytes. A file that
    // ends within it gives error 100, while an error reported by DOS ends the program with its own
    // number.
    const std::vector<FailureCase> cases{
        {"3 bytes", {'P', 'K', 'H'}, Op::Read, 0, 100},
        {"header only", Bytes(good.begin(), good.begin() + 6), Op::Read, 0, 100},
        {"table one byte short", Bytes(good.begin(), good.begin() + 1033), Op::Read, 0, 100},
        {"read error", good, Op::Read, 5, 5},
        {"close error", good, Op::Close, 6, 6},
    };
    for (const FailureCase& c : cases) {
        // A new PC for each case, so the console starts empty and starts_with sees this case's
        // message only.
        TestPc pc;
        pc.put("f.pak", c.file);
        FarPtr into = pc.block(16);
        // The fault has to be in place before the load starts.
        if (c.dos_error != 0) pc.machine().dos().files().inject_error(c.fault, c.dos_error);
        EXPECT_EQ(pc.run_load("f.pak", into), c.exit_code) << c.name;
        EXPECT_TRUE(
            pc.console().starts_with("Runtime error " + std::to_string(c.exit_code) + " at "))
            << c.name << ": " << pc.console();
        EXPECT_TRUE(pc.console().ends_with(".\r\n")) << c.name;
    }
}

TEST(PackedFile, RunningOutOfHeapForTheTreeIsRunTimeError203) {
    machine::MachineConfig config;
    config.conventional_kb = 128; // 64 KB of heap
    TestPc pc(config);
    pc.put("f.pak", packed_file(0, 0, kAbracadabra, {0xA2, 0x72, 0xA2}));
    // The block takes 65471 bytes, which rounds up to 65472 and leaves 64 of the 65536: four
    // paragraphs, one for each node. Five leaves and four inner nodes are needed, so the fifth
    // allocation fails.
    FarPtr into = pc.block(65535 - 16 * 4); // room for four of the nine nodes
    EXPECT_EQ(pc.run_load("f.pak", into), 203);
    EXPECT_TRUE(pc.console().starts_with("Runtime error 203 at ")) << pc.console();
}

// Equal counts of `symbols` byte values in a shuffled order: every code has the same length.
Bytes equal_counts(int symbols, int each, unsigned seed) {
    // The codes come out equally long when the number of symbols is a power of two, as in both
    // uses: 4 symbols give 2 bits, 8 give 3. The values s * 3 + 1 stay distinct for up to 85
    // symbols.
    Bytes data;
    for (int s = 0; s < symbols; ++s)
        data.insert(data.end(), each, static_cast<std::uint8_t>(s * 3 + 1));
    std::mt19937 rng(seed);
    std::shuffle(data.begin(), data.end(), rng);
    return data;
}

TEST(PackedFile, StreamsOfAndAroundWholeChunks) {
    // 40000 two-bit codes: exactly one chunk, then a read of 0 bytes.
    Bytes one_chunk = equal_counts(4, 10000, 1);
    // 26704 three-bit codes: the code of bits 79998 to 80000 straddles the two chunks.
    Bytes straddling = equal_counts(8, 3338, 2);
    // Both streams end on a whole byte, 80000 and 80112 bits, so no fill bits can add a decoded
    // byte.
    for (const Bytes* data : {&one_chunk, &straddling}) {
        Bytes file = pakfile::pack(*data, pakfile::Mode::Plain);
        TestPc pc;
        pc.put("c.pak", file);
        FarPtr into = pc.block(65535);
        // One byte more than the data is read back, to show that the loader stopped exactly at the
        // end.
        EXPECT_EQ(pc.load("c.pak", into, data->size() + 1), with(*data, {TestPc::kUntouched}));
        EXPECT_EQ(pc.machine().dos().files().open_count(), 0u);
    }
    // The 1034 bytes of header and table, then 40000 * 2 / 8 bytes of codes. The second stream has
    // 26704 * 3 / 8 = 10014.
    EXPECT_EQ(pakfile::pack(one_chunk, pakfile::Mode::Plain).size(), 1034u + 10000u);
    EXPECT_EQ(pakfile::pack(straddling, pakfile::Mode::Plain).size(), 1034u + 10014u);
}

TEST(PackedFile, OutputStopsAtTheEndOfTheDestinationsHeapBlock) {
    Bytes data(1000);
    // 7 is odd, so the values run through all 256 bytes before repeating, and a shifted copy would
    // not match.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    TestPc pc;
    pc.put("big.pak", pakfile::pack(data, pakfile::Mode::Plain));

    FarPtr small = pc.block(100);
    // Allocated straight after the small block, to catch output that runs on past its end.
    FarPtr guard = pc.block(64);
    EXPECT_EQ(pc.load("big.pak", small, 100), Bytes(data.begin(), data.begin() + 100));
    EXPECT_EQ(pc.read(guard, 64), Bytes(64, TestPc::kUntouched));
    // Stopping early must still close the file.
    EXPECT_EQ(pc.machine().dos().files().open_count(), 0u);

    // A destination inside a block: only up to the block's end.
    FarPtr near_end = pc.block(65535, 65000);
    FarPtr after = pc.block(64);
    EXPECT_EQ(pc.load("big.pak", near_end, 535), Bytes(data.begin(), data.begin() + 535));
    EXPECT_EQ(pc.read(after, 64), Bytes(64, TestPc::kUntouched));
}

TEST(PackedFile, MusicPiecesOverlapAsLoadedAndOnlyTheLastPiecesExtraBytesRemain) {
    // Two one-bit codes: 14812 codes leave four fill bits, which decode to four more bytes.
    Bytes piece1(14812), piece2(14812);
    for (int i = 0; i < 14812; ++i) {
        // Two different values in each piece give one-bit codes. The pieces use different pairs of
        // values, so the comparison can tell one from the other.
        piece1[i] = i % 3 ? 0x80 : 0x81;
        piece2[i] = i % 5 ? 0x7F : 0x80;
    }
    Bytes file1 = pakfile::pack(piece1, pakfile::Mode::Plain);
    Bytes file2 = pakfile::pack(piece2, pakfile::Mode::Plain);
    Bytes extra2 = pakfile::unpack(file2).data;
    // 14812 bits fill 1851 bytes and half of another, so the stream is 1852 bytes long and decodes
    // to 1852 * 8 = 14816.
    ASSERT_EQ(pakfile::unpack(file1).data.size(), 14816u);
    ASSERT_EQ(extra2.size(), 14816u);

    TestPc pc;
    pc.put("flat1.pak", file1);
    pc.put("flat2.pak", file2);
    FarPtr music = pc.block(65535);
    {
        machine::MachineScope scope(pc.machine());
        // Each load writes 14816 bytes but the next starts only 14812 further on and overwrites
        // the four extra ones. The pieces must be loaded in rising order; backwards, the extra
        // bytes would damage the start of the piece after them.
        for (std::uint16_t k = 0; k < 3; ++k) load_packed("flat1.pak", music + k * 14812);
        load_packed("flat2.pak", music + 44436);
    }
    Bytes expected;
    for (int k = 0; k < 3; ++k) expected.insert(expected.end(), piece1.begin(), piece1.end());
    expected.insert(expected.end(), extra2.begin(), extra2.end());
    // One byte past the last piece's extra bytes must still hold the filler.
    expected.push_back(TestPc::kUntouched);
    EXPECT_EQ(pc.read(music, expected.size()), expected);
}

TEST(PackedFile, RandomDataRoundTripsThroughWriterLoaderAndReader) {
    std::mt19937 rng(7);
    for (int round = 0; round < 24; ++round) {
        // The first four rounds take the smallest sizes, 3 to 6 bytes; the others go up to 40002.
        std::size_t size = round < 4 ? 3 + round : 3 + rng() % 40000;
        int spread = 1 + static_cast<int>(rng() % 256);
        Bytes data(size);
        std::uint8_t walk = 0;
        for (std::uint8_t& b : data) {
            walk = static_cast<std::uint8_t>(walk + rng() % 5 - 2);
            // Odd rounds use independent values below spread. Even rounds use a walk with steps of
            // -2 to 2, which delta coding turns into few symbols.
            b = round % 2 ? static_cast<std::uint8_t>(rng() % spread) : walk;
        }
        // A table with a single positive weight is refused, so one repeated value could not make
        // the round trip. Stored as differences, the 1 and 5 give 255 and 252, which also differ.
        // The size is at least 3, so the three positions never coincide.
        data[0] = 1; // at least two different symbols in both modes
        data[1] = 5;
        data[size - 1] = 2;
        for (pakfile::Mode mode : {pakfile::Mode::Plain, pakfile::Mode::Delta}) {
            Bytes file = pakfile::pack(data, mode);
            pakfile::Unpacked back = pakfile::unpack(file);
            Bytes decoded = back.data;
            // Fill bits may decode to extra bytes, so only the first size bytes are compared with
            // the data.
            ASSERT_GE(decoded.size(), size);
            ASSERT_EQ(Bytes(decoded.begin(), decoded.begin() + size), data) << "round " << round;
            // The fill decodes to nothing unless every code is shorter than it.
            pakfile::Codes codes = pakfile::codes_of(pakfile::build_code_tree(back.weights));
            std::size_t bits = 0, longest = 0;
            for (std::uint8_t s : pakfile::symbols_of(data, mode)) bits += codes[s].size();
            for (const std::string& code : codes) longest = std::max(longest, code.size());
            // The right side is the number of fill bits, 0 to 7: 23 bits leave 1, and the outer
            // remainder turns 8 into 0 when the stream ends on a whole byte. A code longer than
            // the fill offers a beginning that completes no code, so nothing extra may come out.
            if (longest > (8 - bits % 8) % 8) {
                EXPECT_EQ(decoded.size(), size) << "round " << round;
            }

            TestPc pc;
            pc.put("r.pak", file);
            FarPtr into = pc.block(65535);
            // Compared with everything the reader decoded, so the loader must also agree on any
            // extra bytes.
            ASSERT_EQ(pc.load("r.pak", into, decoded.size()), decoded) << "round " << round;
        }
    }
}

TEST(HeapBlocks, TheEndOfTheBlockHoldingAnAddress) {
    // The bounds are segments, so the heap covers linear addresses 0x10000 up to, but not
    // including, 0x20000.
    machine::Heap heap(0x1000, 0x2000);
    FarPtr a = *heap.allocate(100);
    FarPtr b = *heap.allocate(20);
    EXPECT_EQ(heap.block_end(a.linear()), a.linear() + 100);
    EXPECT_EQ(heap.block_end(a.linear() + 99), a.linear() + 100);
    // 100 bytes occupy seven paragraphs, or 112 bytes. The 12 left over belong to no block, and 0
    // is the answer for that.
    EXPECT_EQ(heap.block_end(a.linear() + 100), 0u); // the padding up to the next paragraph
    EXPECT_EQ(heap.block_end(b.linear() + 5), b.linear() + 20);
    heap.release(a, 100);
    // A released block no longer counts, while its neighbour keeps its end.
    EXPECT_EQ(heap.block_end(a.linear()), 0u);
    EXPECT_EQ(heap.block_end(b.linear()), b.linear() + 20);
    EXPECT_EQ(heap.block_end(0x20000), 0u);
}

} // namespace
