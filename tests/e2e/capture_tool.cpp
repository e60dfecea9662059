// rosette_capture DISPLAY OUTPUT.png [TIMEOUT_S]: waits until the program's picture is on the
// screen of DISPLAY (its red square in the middle), then saves the screen as a PNG.
// Used by tools/screenshot.sh; exits 1 if no picture came within the timeout (default 10 s).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/picture.h"
#include "tests/e2e/session.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s DISPLAY OUTPUT.png [TIMEOUT_S]\n", argv[0]);
        return 2;
    }
    const std::string display = argv[1], output = argv[2];
    const int timeoutMs = argc == 4 ? std::atoi(argv[3]) * 1000 : 10000;
    testsupport::Image image;
    const bool shown = e2e::WaitUntil(
        [&] {
            image = testsupport::CaptureScreen(display).value_or(testsupport::Image{});
            return image.width > 0 && e2e::Analyse(image, 8).squareRingRed > 0.5;
        },
        timeoutMs, 100);
    if (!shown) {
        std::fprintf(stderr, "rosette_capture: no picture on %s within %d s\n", display.c_str(),
                     timeoutMs / 1000);
        return 1;
    }
    if (!testsupport::SavePng(image, output)) {
        std::fprintf(stderr, "rosette_capture: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
