// Each scene of a whole run, retrace by retrace, against the reference run.
#include "tests/runs/reference_trace.h"

#include <gtest/gtest.h>

namespace {

class SceneReference : public ::testing::TestWithParam<const char*> {};

TEST_P(SceneReference, EveryRetraceAsInTheReferenceRun) {
    const reference::Scene& scene = reference::trace().scene(GetParam());
    EXPECT_EQ(reference::compare_scene(reference::run_trace(scene.last), scene), "");
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneReference,
                         ::testing::Values("power_on", "title_flame", "credits", "block_mosaic",
                                           "rotating_slogan", "starburst", "rotating_picture",
                                           "greetings", "falling_sand", "power_off"),
                         [](const auto& scene) { return std::string(scene.param); });

} // namespace
