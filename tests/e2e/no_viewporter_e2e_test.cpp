// End-to-end tests of the program on a compositor without wp_viewporter: headless sway at
// 1920 x 1080 and a scale, the program a Wayland client of it through the proxy of
// tests/e2e/wayland_proxy.* (every connection the program opens, SDL's and the output watch's,
// goes through it and sees no viewporter).
#include <cmath>
#include <cstdlib>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/wayland_proxy.h"

namespace e2e {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::uint32_t kSwayBackground = 0x303030;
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

// Where the square's pure red lies, on average; false where there is none.
bool RedCentre(const testsupport::Image& image, double* x, double* y) {
    long count = 0;
    double sx = 0, sy = 0;
    for (int j = 0; j < image.height; ++j)
        for (int i = 0; i < image.width; ++i)
            if ((image.at(i, j) & 0xFFFFFF) == 0xFF0000) {
                ++count;
                sx += i + 0.5;
                sy += j + 0.5;
            }
    if (count == 0) return false;
    *x = sx / count;
    *y = sy / count;
    return true;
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

class NoViewporter : public RosetteE2E, public ::testing::WithParamInterface<NoViewporterCase> {
  protected:
    // sway up, the proxy in front of it, the program started through the proxy.
    void StartThroughProxy(double scale, std::vector<std::string> environment) {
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
        environment.push_back("WAYLAND_DISPLAY=" + proxy_->name());
        if (const char* debug = std::getenv("ROSETTE_E2E_WAYLAND_DEBUG"))
            environment.push_back(std::string("WAYLAND_DEBUG=") + debug);
        ASSERT_TRUE(session().Launch(environment));
    }

    std::optional<ViewporterHidingProxy> proxy_;
};

// The output covered, the scene centred on it, the square's corners where the buffer the
// arithmetic promises puts them once the compositor has fitted it to the output (240 real
// pixels at a whole scale, 180 at 1.5: drawn 2560 x 1440 at buffer scale 2); the report's line
// of it once, with the report switch and where the scale is drawn approximately alone, and no
// line at all without the switch; Escape ends it.
TEST_P(NoViewporter, CoversTheOutputCentredAtTheWholeScale) {
    const NoViewporterCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        StartThroughProxy(c.scale, c.report ? std::vector<std::string>{"ROSETTE_CONTEXT=report"}
                                            : std::vector<std::string>{}));
    const bool approximate = WholeScale(c.scale) != c.scale;
    const double cornerRadius = 239.5 * Shown(c.scale);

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
               p.motion.alpha <= 150;
    };
    const bool drawn = WaitUntil(judged, 15000, 50);
    const Uncovered uncovered = Background(frame.image);
    EXPECT_TRUE(drawn) << "not covering the output, centred, corners at " << cornerRadius
                       << " px: red about (" << x << ", " << y << "), " << uncovered.all
                       << " pixels of sway's background (" << uncovered.corners
                       << " in the corners), " << Describe(frame.picture) << " "
                       << session().Save(frame.image, "shown");
    EXPECT_GE(frame.picture.stars.size(), 100u) << "no star field";
    EXPECT_LE(frame.picture.stars.size(), 501u) << "more stars than the program draws";
    if (!approximate) ExpectPicture(frame, "one-to-one");
    if (frame.picture.motion.rosetteTip) {
        EXPECT_NEAR(frame.picture.tipRadius, cornerRadius, 3.5) << "the rosette's spikes";
    }

    // Every connection the program opened went through the proxy, and saw no viewporter.
    EXPECT_GE(proxy_->clients(), 2) << "SDL's connection and the output watch's";
    EXPECT_EQ(proxy_->clientsHiddenFrom(), proxy_->clients());

    // Well past the device's start, a second of frames on: the line stays one.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string log = session().ProgramLog();
    std::vector<std::string> said;
    for (const std::string& line : Lines(log))
        if (line.find(kApproximateLine) != std::string::npos) said.push_back(line);
    EXPECT_EQ(said.size(), c.report && approximate ? 1u : 0u) << log;
    if (said.size() == 1) {
        const auto buffer = [&](int side) {
            return std::to_string(std::lround(side / Shown(c.scale)));
        };
        EXPECT_NE(said[0].find("buffer scale " + std::to_string(WholeScale(c.scale)) + " (" +
                               buffer(kWidth) + " x " + buffer(kHeight) + ")"),
                  std::string::npos)
            << said[0];
    }
    if (!c.report) {
        EXPECT_EQ(log, "") << "a line without the report switch";
    }
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, NoViewporter,
                         ::testing::Values(NoViewporterCase{"Scale1_5Reported", 1.5, true},
                                           NoViewporterCase{"Scale1_5", 1.5, false},
                                           NoViewporterCase{"Scale2Reported", 2, true}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace e2e
