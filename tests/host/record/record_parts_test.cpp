// The pieces of --record: picture scaling and colours, the sound track's length, the ffmpeg
// command line, the temporary file, the option texts and the progress line.
#include "host/record/ffmpeg_encoder.h"
#include "host/record/progress.h"
#include "host/record/record.h"
#include "host/record/record_options.h"
#include "host/record/record_scaler.h"
#include "tests/runs/run_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// A picture whose every pixel has its own colour number, and colours all different.
machine::IndexedImage test_picture(int width, int height) {
    machine::IndexedImage p;
    p.resize(width, height);
    for (int i = 0; i < width * height; ++i)
        p.index[i] = static_cast<std::uint8_t>((i * 37 + i / width * 11) & 0xFF);
    for (int e = 0; e < 256; ++e) {
        p.colours[3 * e] = static_cast<std::uint8_t>(e);
        p.colours[3 * e + 1] = static_cast<std::uint8_t>(255 - e);
        p.colours[3 * e + 2] = static_cast<std::uint8_t>(e * 7);
    }
    return p;
}

// BT.709 limited range, straight from the definition.
std::array<double, 3> ycbcr(const std::uint8_t* rgb) {
    double r = rgb[0], g = rgb[1], b = rgb[2];
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {16 + 219 * y / 255, 128 + 224 * (b - y) / (1.8556 * 255),
            128 + 224 * (r - y) / (1.5748 * 255)};
}

} // namespace

TEST(RecordScaler, EverySampleIsTheNearestSourcePixelOrTheMeanOfItsFourAndBlackAround) {
    struct Case {
        int source_w, source_h, width, height;
    };
    // Whole multiples (the fast path), uneven ones, a wide frame with bars at the sides and a
    // tall one with bars above and below, and text mode's picture.
    const Case cases[] = {{320, 200, 1280, 960}, {320, 200, 800, 600},  {320, 200, 1920, 1080},
                          {320, 200, 640, 720},  {640, 400, 1280, 960}, {640, 400, 320, 240}};
    for (const Case& c : cases) {
        machine::IndexedImage picture = test_picture(c.source_w, c.source_h);
        host::RecordScaler scaler(c.width, c.height);
        std::vector<std::uint8_t> frame(scaler.frame_bytes());
        scaler.convert(picture, frame);
        auto area = host::RecordScaler::picture_area(c.width, c.height);
        EXPECT_NEAR(static_cast<double>(area.w) / area.h, 4.0 / 3.0, 0.02);

        // The source pixel an output sample shows, or none outside the picture.
        auto source = [&](int x, int y) -> const std::uint8_t* {
            if (x < area.x || x >= area.x + area.w || y < area.y || y >= area.y + area.h)
                return nullptr;
            int sx = (x - area.x) * c.source_w / area.w;
            int sy = (y - area.y) * c.source_h / area.h;
            return &picture.colours[3 * picture.index[sy * c.source_w + sx]];
        };
        int worst = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* rgb = source(x, y);
                double want = rgb ? ycbcr(rgb)[0] : 16;
                int got = frame[static_cast<std::size_t>(y) * c.width + x];
                worst = std::max(worst, static_cast<int>(std::abs(got - want) + 0.5));
            }
        EXPECT_LE(worst, 1) << "luma " << c.source_w << " into " << c.width << "x" << c.height;
        worst = 0;
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < c.height / 2; ++y)
                for (int x = 0; x < c.width / 2; ++x) {
                    double want = 0;
                    for (int k = 0; k < 4; ++k) {
                        const std::uint8_t* rgb = source(2 * x + k % 2, 2 * y + k / 2);
                        want += (rgb ? ycbcr(rgb)[plane] : 128) / 4;
                    }
                    std::size_t at =
                        static_cast<std::size_t>(c.width) * c.height +
                        static_cast<std::size_t>(plane - 1) * (c.width / 2) * (c.height / 2) +
                        static_cast<std::size_t>(y) * (c.width / 2) + x;
                    worst = std::max(worst, static_cast<int>(std::abs(frame[at] - want) + 0.5));
                }
        // Each mean is taken as two rounded means: one step of rounding more at most.
        EXPECT_LE(worst, 2) << "chroma " << c.source_w << " into " << c.width << "x" << c.height;
    }
}

TEST(RecordScaler, FourThirdsAreasForCommonSizes) {
    auto a = host::RecordScaler::picture_area(1280, 960);
    EXPECT_EQ((std::array{a.x, a.y, a.w, a.h}), (std::array{0, 0, 1280, 960}));
    a = host::RecordScaler::picture_area(1920, 1080);
    EXPECT_EQ((std::array{a.x, a.y, a.w, a.h}), (std::array{240, 0, 1440, 1080}));
    a = host::RecordScaler::picture_area(640, 720);
    EXPECT_EQ((std::array{a.x, a.y, a.w, a.h}), (std::array{0, 120, 640, 480}));
}

TEST(AudioRecorder, TheSoundTrackCoversExactlyTheRecordedFramesFromTheLevelHeldAtTheFirst) {
    machine::Machine m;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    host::StartGate whole_run(0);
    // The card's exact levels show where each change lands.
    host::AudioRecorder recorder(file.get(), whole_run, /*output_stage=*/false);
    const std::uint64_t first = 500;
    recorder.output_level(machine::Vga::frame_start(first) - 1000, 0xC0); // held into the take
    for (std::uint64_t f = first; f < first + 70; ++f) {
        recorder.frame_started(m, f);
        if (f == first + 35) recorder.output_level(machine::Vga::frame_start(f) + 10, 0x40);
    }
    recorder.finish();
    double seconds = static_cast<double>(machine::Vga::frame_start(first + 70) -
                                         machine::Vga::frame_start(first)) /
                     machine::kSecond;
    EXPECT_NEAR(static_cast<double>(recorder.samples()), seconds * host::AudioRecorder::kRate, 1.0);
    EXPECT_EQ(recorder.frames(), 70u);

    std::vector<std::int16_t> samples(recorder.samples());
    std::rewind(file.get());
    ASSERT_EQ(std::fread(samples.data(), 2, samples.size(), file.get()), samples.size());
    EXPECT_EQ(samples[1], (0xC0 - 0x80) * 256); // the first may straddle the start
    EXPECT_EQ(samples.back(), (0x40 - 0x80) * 256);
    auto change = std::find(samples.begin(), samples.end(), (0x40 - 0x80) * 256);
    double at = static_cast<double>(change - samples.begin()) / host::AudioRecorder::kRate;
    double expected = static_cast<double>(machine::Vga::frame_start(first + 35) -
                                          machine::Vga::frame_start(first)) /
                      machine::kSecond;
    EXPECT_NEAR(at, expected, 2.0 / host::AudioRecorder::kRate);
}

TEST(FfmpegArguments, OutputIsAPlainFileAndCodecsFollowTheContainer) {
    host::EncoderSettings s;
    s.output = "-odd:name.mp4"; // an option and a protocol, were it passed as it is
    auto a = host::ffmpeg_arguments(s);
    std::string last = a.back();
    EXPECT_TRUE(last.starts_with("file:/")) << last;
    EXPECT_TRUE(last.ends_with("/-odd:name.mp4")) << last;
    auto has = [&](const std::vector<std::string>& args, std::string_view what) {
        return std::find(args.begin(), args.end(), what) != args.end();
    };
    EXPECT_TRUE(has(a, "libx264"));
    EXPECT_TRUE(has(a, "aac"));
    EXPECT_TRUE(has(a, "pipe:3"));
    EXPECT_TRUE(has(a, "pipe:4"));
    s.output = "clip.webm"; // ffmpeg knows what this one takes
    a = host::ffmpeg_arguments(s);
    EXPECT_FALSE(has(a, "libx264"));
    EXPECT_FALSE(has(a, "aac"));
    // The frames' own times where the container keeps them, the monitor's rate elsewhere.
    struct Case {
        const char* name;
        bool picture;
        bool held;
    };
    const Case cases[] = {{"a.mp4", false, true},  {"a.MOV", false, true},  {"a.m4v", false, true},
                          {"a.mkv", false, true},  {"a.webm", false, true}, {"a.avi", false, false},
                          {"a.nut", false, false}, {"a.gif", true, false}};
    for (const Case& c : cases) {
        s.output = c.name;
        s.picture = c.picture;
        a = host::ffmpeg_arguments(s);
        EXPECT_EQ(host::holds_repeated_frames(s), c.held) << c.name;
        EXPECT_EQ(has(a, "nut"), c.held) << c.name;
        EXPECT_EQ(has(a, "passthrough"), c.held) << c.name;
        EXPECT_EQ(has(a, "25175000/359200"), !c.held) << c.name;
    }
    s.picture = false;
    s.output = "clip.MKV";
    s.preset = "slow";
    a = host::ffmpeg_arguments(s);
    EXPECT_TRUE(has(a, "slow"));
    EXPECT_FALSE(has(a, "+faststart"));
}

TEST(FfmpegArguments, DefaultTuningFollowsThePictureSizeAndAGivenPresetWins) {
    // The value that follows an option, or "" when it is not there.
    auto after = [](const std::vector<std::string>& args, std::string_view option) {
        auto at = std::find(args.begin(), args.end(), option);
        return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
    };
    struct Case {
        int width, height;
        const char* preset;
        const char* x264_preset; // what ffmpeg is given
        const char* crf;
        const char* references; // in -x264-params; "" when none are given
    };
    const Case cases[] = {
        {320, 240, "", "ultrafast", "18", "ref=2"},   {1280, 960, "", "ultrafast", "18", "ref=2"},
        {1280, 962, "", "ultrafast", "20", "ref=1"}, // just above the default size
        {1920, 1080, "", "ultrafast", "20", "ref=1"}, {2560, 1920, "", "ultrafast", "20", "ref=1"},
        {2560, 1920, "slow", "slow", "18", ""},       {640, 480, "veryfast", "veryfast", "18", ""},
    };
    for (const Case& c : cases) {
        host::EncoderSettings s;
        s.output = "clip.mp4";
        s.width = c.width;
        s.height = c.height;
        s.preset = c.preset;
        auto a = host::ffmpeg_arguments(s);
        std::string what =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.preset;
        EXPECT_EQ(after(a, "-preset"), c.x264_preset) << what;
        EXPECT_EQ(after(a, "-crf"), c.crf) << what;
        EXPECT_EQ(std::count(a.begin(), a.end(), "-crf"), 1) << what;
        std::string params = after(a, "-x264-params");
        if (*c.references) {
            EXPECT_NE(params.find(c.references), std::string::npos) << what << ": " << params;
        } else {
            EXPECT_EQ(params, "") << what;
        }
    }
}

TEST(FfmpegArguments, LosslessVideoHasMoreSlicesWhenLarge) {
    struct Case {
        int width, height;
        const char* slices;
    };
    const Case cases[] = {{320, 240, "4"}, {640, 480, "4"}, {1280, 960, "16"}, {2560, 1920, "16"}};
    for (const Case& c : cases) {
        host::EncoderSettings s;
        s.output = "clip.mkv";
        s.lossless = true;
        s.width = c.width;
        s.height = c.height;
        auto a = host::ffmpeg_arguments(s);
        auto at = std::find(a.begin(), a.end(), "-slices");
        ASSERT_NE(at, a.end());
        EXPECT_EQ(*(at + 1), c.slices) << c.width << "x" << c.height;
        EXPECT_NE(std::find(a.begin(), a.end(), "ffv1"), a.end());
        EXPECT_EQ(std::find(a.begin(), a.end(), "libx264"), a.end());
    }
}

TEST(RecordOptions, FrameSizes) {
    struct Case {
        const char* text;
        int width, height; // 0: refused
    };
    const Case cases[] = {{"1280x960", 1280, 960},   {"640X480", 640, 480}, {"64x48", 64, 48},
                          {"7680x4320", 7680, 4320}, {"1281x960", 0, 0},    {"62x48", 0, 0},
                          {"1280x", 0, 0},           {"x960", 0, 0},        {"1280*960", 0, 0},
                          {"1280x960x", 0, 0},       {"7682x4320", 0, 0},   {"", 0, 0}};
    for (const Case& c : cases) {
        auto size = host::parse_frame_size(c.text);
        if (c.width == 0) {
            EXPECT_FALSE(size) << c.text;
        } else {
            ASSERT_TRUE(size) << c.text;
            EXPECT_EQ(size->width, c.width) << c.text;
            EXPECT_EQ(size->height, c.height) << c.text;
        }
    }
}

TEST(ProgressBar, ShareTimeElapsedAndTimeLeft) {
    EXPECT_EQ(host::ProgressBar::line("rec", 0, 100, 0.0),
              "rec [..............................]   0%  0:00 elapsed  ? left");
    EXPECT_EQ(host::ProgressBar::line("rec", 25, 100, 10.0),
              "rec [#######.......................]  25%  0:10 elapsed  0:30 left");
    EXPECT_EQ(host::ProgressBar::line("rec", 100, 100, 75.0),
              "rec [##############################] 100%  1:15 elapsed  0:00 left");
    EXPECT_EQ(host::duration_text(3725), "1:02:05");
}

// A frame whose picture and palette are those of the frame before goes out as the buffer sent
// before, with or without the CRT look; any change of a pixel or a colour is drawn anew, and so
// is every frame where the output cannot repeat one.
TEST(VideoRecorder, ARepeatedPictureSendsTheFrameBeforeAgain) {
    struct Output : host::VideoOutput {
        bool can_repeat = true;
        std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(640 * 480 * 3 / 2);
        std::vector<std::string> sent;
        std::span<std::uint8_t> frame_buffer() override { return buffer; }
        void send_frame() override { sent.push_back("frame"); }
        bool repeat_frame() override {
            if (can_repeat) sent.push_back("again");
            return can_repeat;
        }
    };
    for (bool crt : {false, true})
        for (bool can_repeat : {true, false}) {
            SCOPED_TRACE(crt ? "the CRT look" : "the recording's own scaler");
            machine::Machine m;
            m.bios().set_mode(0x13);
            Output out;
            out.can_repeat = can_repeat;
            host::picture::Look look;
            look.crt = crt;
            host::VideoRecorder recorder(640, 480, look, out);
            recorder.frame_started(m, 1);
            recorder.frame_started(m, 2);
            m.memory().span(0xA0000, 1)[0] = 5; // a pixel
            recorder.frame_started(m, 3);
            recorder.frame_started(m, 4);
            m.port_out(0x3C8, 5); // the colour of that pixel
            m.port_out(0x3C9, 63);
            recorder.frame_started(m, 5);
            std::vector<std::string> expected =
                can_repeat ? std::vector<std::string>{"frame", "again", "frame", "again", "frame"}
                           : std::vector<std::string>(5, "frame");
            EXPECT_EQ(out.sent, expected);
            EXPECT_EQ(recorder.frames(), 5u);
        }
}
