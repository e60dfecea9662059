// End-to-end tests of the program on a compositor without wp_viewporter: headless sway at
// 1920 x 1080 and a scale, the program a Wayland client of it through the proxy of
// tests/e2e/wayland_proxy.* (every connection the program opens, SDL's and the output watch's,
// goes through it and sees no viewporter).
#include <cmath>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/wayland_proxy.h"

namespace e2e {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// The line of ReportApproximateScale.
constexpr const char* kApproximateLine = "the compositor has no viewporter";

struct NoViewporterCase {
    const char* name;
    double scale;
    bool report; // ROSETTE_CONTEXT=report
};

void PrintTo(const NoViewporterCase& c, std::ostream* out) {
    *out << c.name;
}

// Without viewporter SDL draws at the whole buffer scale above the output's (2 for 1.5), the
// logical size times that, which the compositor fits to the output: by scale / whole scale.
int WholeScale(double scale) {
    return static_cast<int>(std::ceil(scale));
}
double Shown(double scale) {
    return scale / WholeScale(scale);
}

// The value of `key` in a client environment ("KEY=value"), empty where it is not set.
std::string ValueOf(const std::vector<std::string>& environment, const std::string& key) {
    for (const std::string& entry : environment)
        if (entry.rfind(key + "=", 0) == 0) return entry.substr(key.size() + 1);
    return {};
}

// Pixels of sway's own background in the 4 x 4 block at each corner, and in all the output.
struct Uncovered {
    int corners = 0, all = 0;
};

Uncovered Background(const testsupport::Image& image) {
    Uncovered out;
    for (int j = 0; j < image.height; ++j)
        for (int i = 0; i < image.width; ++i) {
            if ((image.at(i, j) & 0xFFFFFF) != kSwayBackground) continue;
            ++out.all;
            const bool nearX = i < 4 || i >= image.width - 4;
            const bool nearY = j < 4 || j >= image.height - 4;
            out.corners += nearX && nearY;
        }
    return out;
}

// sway, the proxy in front of it, and the program started through the proxy; the frames judged
// against what the output's scale gives without viewporter.
class ThroughProxy : public RosetteE2E {
  protected:
    void StartThroughProxy(double scale, bool report) {
        session_.emplace(SessionOptions{.width = kWidth,
                                        .height = kHeight,
                                        .host = Host::kWayland,
                                        .compositor = Compositor::kSway,
                                        .headless = true,
                                        .scale = scale,
                                        .captureOutput = "HEADLESS-1",
                                        .name = CurrentTestName()});
        ASSERT_TRUE(session().ok()) << session().error();
        const std::vector<std::string> client = session().ClientEnvironment();
        proxy_.emplace(ValueOf(client, "XDG_RUNTIME_DIR"), ValueOf(client, "WAYLAND_DISPLAY"));
        ASSERT_TRUE(proxy_->ok()) << proxy_->error();
        std::vector<std::string> environment = {"WAYLAND_DISPLAY=" + proxy_->name()};
        if (report) environment.push_back("ROSETTE_CONTEXT=report");
        ASSERT_TRUE(session().Launch(environment));
    }

    // Within `timeoutMs`, a frame in the middle of the opacity ramp for which `wanted` holds
    // that covers the output, centred, with the square's corners where `scale` puts them; then
    // the rest of what it shows. Use under ASSERT_NO_FATAL_FAILURE.
    Frame ExpectScene(double scale, int timeoutMs, const std::string& tag,
                      const std::function<bool(const Picture&)>& wanted = {}) {
        const double cornerRadius = 239.5 * Shown(scale);
        Frame frame;
        double x = 0, y = 0;
        const auto judged = [&] {
            frame = Shot();
            const Picture& p = frame.picture;
            const Uncovered uncovered = Background(frame.image);
            return frame.image.width == kWidth && frame.image.height == kHeight && p.other == 0 &&
                   uncovered.corners == 0 && uncovered.all < 20 && RedCentre(frame.image, &x, &y) &&
                   std::abs(x - kWidth / 2.0) < 4 && std::abs(y - kHeight / 2.0) < 4 &&
                   std::abs(p.cornerRadius - cornerRadius) < 3 && p.motion.alpha >= 40 &&
                   p.motion.alpha <= 150 && (!wanted || wanted(p));
        };
        const bool drawn = WaitUntil(judged, timeoutMs, 50);
        const Uncovered uncovered = Background(frame.image);
        EXPECT_TRUE(drawn) << tag << ": not covering the output, centred, corners at "
                           << cornerRadius << " px: red about (" << x << ", " << y << "), "
                           << uncovered.all << " pixels of sway's background (" << uncovered.corners
                           << " in the corners), " << Describe(frame.picture) << " "
                           << session().Save(frame.image, tag);
        EXPECT_GE(frame.picture.stars.size(), 100u) << tag << ": no star field";
        EXPECT_LE(frame.picture.stars.size(), 501u) << tag << ": more stars than it draws";
        // At a whole scale the picture is the ordinary one, 1:1.
        if (WholeScale(scale) == scale) ExpectPicture(frame, tag);
        if (frame.picture.motion.rosetteTip) {
            EXPECT_NEAR(frame.picture.tipRadius, cornerRadius, 3.5) << tag << ": the spikes";
        }
        return frame;
    }

    // The lines of ReportApproximateScale in the program's output, each with the buffer it
    // names checked against `scale`'s; the whole output when the switch was not given.
    void ExpectApproximateLines(std::size_t lines, double scale, bool report) {
        // Every connection the program opened went through the proxy, and saw no viewporter.
        EXPECT_GE(proxy_->clients(), 2) << "SDL's connection and the output watch's";
        EXPECT_EQ(proxy_->clientsHiddenFrom(), proxy_->clients());
        const std::string log = session().ProgramLog();
        std::vector<std::string> said;
        for (const std::string& line : Lines(log))
            if (line.find(kApproximateLine) != std::string::npos) said.push_back(line);
        EXPECT_EQ(said.size(), lines) << log;
        const auto buffer = [&](int side) {
            return std::to_string(std::lround(side / Shown(scale)));
        };
        const std::string named = "buffer scale " + std::to_string(WholeScale(scale)) + " (" +
                                  buffer(kWidth) + " x " + buffer(kHeight) + ")";
        for (const std::string& line : said)
            EXPECT_NE(line.find(named), std::string::npos) << line;
        if (!report) {
            EXPECT_EQ(log, "") << "a line without the report switch";
        }
    }

    std::optional<ViewporterHidingProxy> proxy_;
};

class NoViewporter : public ThroughProxy, public ::testing::WithParamInterface<NoViewporterCase> {};

// The output covered, the scene centred on it, the square's corners where the whole buffer
// scale puts them once the compositor has fitted the buffer to the output (180 real pixels at
// 1.5, drawn 2560 x 1440 at buffer scale 2; 240 at 2, 1:1); the report's line of it once, with
// the report switch and at a fractional scale alone, and no line at all without the switch;
// Escape ends it.
TEST_P(NoViewporter, CoversTheOutputCentredAtTheWholeScale) {
    const NoViewporterCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartThroughProxy(c.scale, c.report));
    ASSERT_NO_FATAL_FAILURE(ExpectScene(c.scale, 15000, "shown"));
    // Well past the device's start, a second of frames on: still one line.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ExpectApproximateLines(c.report && WholeScale(c.scale) != c.scale ? 1 : 0, c.scale, c.report);
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, NoViewporter,
                         ::testing::Values(NoViewporterCase{"Scale1_5Reported", 1.5, true},
                                           NoViewporterCase{"Scale1_5", 1.5, false},
                                           NoViewporterCase{"Scale2Reported", 2, true}),
                         [](const auto& c) { return std::string(c.param.name); });

struct NoViewporterChange {
    const char* name;
    double from, to;
    const char* toArgument; // as swaymsg takes it
};

void PrintTo(const NoViewporterChange& c, std::ostream* out) {
    *out << c.name;
}

// The output's scale changed while the program draws, with the report switch: it rebuilds
// (a new star field) covering the output, centred, at what the new scale gives without
// viewporter; the fractional scale is reported once, at whichever device first draws at it.
class NoViewporterScaleChange : public ThroughProxy,
                                public ::testing::WithParamInterface<NoViewporterChange> {};

TEST_P(NoViewporterScaleChange, RebuildsAtTheNewWholeScale) {
    const NoViewporterChange& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartThroughProxy(c.from, true));
    const Frame before = ExpectScene(c.from, 15000, "before");
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(session().SwayMessage({"output", "HEADLESS-1", "scale", c.toArgument}), "");
    ASSERT_NO_FATAL_FAILURE(ExpectScene(c.to, 15000, "rescaled", [&](const Picture& p) {
        return SharedStars(before.picture, p) < 0.2;
    }));
    const double fractional = WholeScale(c.from) != c.from ? c.from : c.to;
    ExpectApproximateLines(1, fractional, true);
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, NoViewporterScaleChange,
                         ::testing::Values(NoViewporterChange{"From1_5To2", 1.5, 2, "2"},
                                           NoViewporterChange{"From2To1_5", 2, 1.5, "1.5"}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace e2e
