#include "driver/state.h"

#include <gtest/gtest.h>

TEST(Random, FirstStatesAndValuesFromTheFixedSeed) {
    random_state = 0;
    std::uint32_t states[5];
    for (auto& s : states) {
        random_below(1);
        s = random_state;
    }
    EXPECT_EQ(states[0], 1u);
    EXPECT_EQ(states[1], 134775814u);
    EXPECT_EQ(states[2], 3698175007u);
    EXPECT_EQ(states[3], 870078620u);
    EXPECT_EQ(states[4], 1172187917u);

    random_state = 0;
    EXPECT_EQ(random_below(256), 0);
    EXPECT_EQ(random_below(256), 8);
    EXPECT_EQ(random_below(256), 220);
    EXPECT_EQ(random_below(256), 51);
}

TEST(Random, ZeroAndOne) {
    random_state = 12345;
    EXPECT_EQ(random_below(0), 0);
    EXPECT_NE(random_state, 12345u) << "random_below(0) still advances the state";
    for (int i = 0; i < 100; ++i) EXPECT_EQ(random_below(1), 0);
    for (int i = 0; i < 1000; ++i) EXPECT_LT(random_below(7), 7);
}

TEST(TrigTables, KnownEntries) {
    make_trig_tables();
    EXPECT_EQ(cos_table[0], 128);
    EXPECT_EQ(cos_table[64], 0);
    EXPECT_EQ(cos_table[128], -128);
    EXPECT_EQ(sin_table[64], 128);
    EXPECT_EQ(sin_table[192], -128);
    EXPECT_EQ(cos_table[1], 128);
    EXPECT_EQ(sin_table[1], 3);
    EXPECT_EQ(cos_table[32], 91);
    EXPECT_EQ(sin_table[32], 91);
    EXPECT_EQ(sin_table[16], 49);
    EXPECT_EQ(cos_table[55], 28);
    EXPECT_EQ(sin_table[55], 125);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(cos_table[i], sin_table[(i + 64) % 256]) << i;
}
