// The program as its Debian package ships it: unpacked with dpkg -x into a directory of the
// test's own (nothing is installed on the machine) and run in a private X server.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/picture.h"
#include "tests/e2e/session.h"

#include <X11/keysym.h>

#ifndef ROSETTE_DEB
#error "ROSETTE_DEB must name the package under test"
#endif

namespace {

namespace fs = std::filesystem;

// Owns one temporary directory and what dpkg puts into it. The constructor cannot return a
// failure, so it leaves unpacked_ false and the test asks ok() before it uses a path.
class UnpackedPackage {
  public:
    UnpackedPackage() {
        // mkdtemp replaces the six X's inside pattern itself, so the string becomes the
        // directory's name. root_ is set only once that has worked.
        std::string pattern = (fs::temp_directory_path() / "rosette-deb-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        const pid_t dpkg = testsupport::Spawn({"dpkg", "-x", ROSETTE_DEB, root_});
        // Starting from -1 keeps a status that was never filled in from passing for the exit
        // status 0.
        int status = -1;
        unpacked_ = dpkg > 0 && testsupport::WaitForExit(dpkg, 30000, &status) && status == 0;
    }
    ~UnpackedPackage() {
        // The error_code overload keeps a failed removal from throwing out of the destructor. The
        // check for an empty root_ covers a directory that was never made.
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    UnpackedPackage(const UnpackedPackage&) = delete;
    UnpackedPackage& operator=(const UnpackedPackage&) = delete;

    bool ok() const { return unpacked_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  private:
    std::string root_;
    bool unpacked_ = false;
};

TEST(Package, UnpackedProgramShowsTheSceneAndEndsOnEscape) {
    // Declared before the session and so destroyed after it: the directory is removed only when
    // the session that runs a program from it is gone.
    const UnpackedPackage package;
    ASSERT_TRUE(package.ok()) << "dpkg -x " << ROSETTE_DEB << " failed";
    const std::string program = package.Path("usr/games/rosette");
    ASSERT_TRUE(fs::is_regular_file(program)) << program << " is not in the package";

    e2e::Session session({.name = "unpacked-package", .program = program});
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_TRUE(session.Launch()) << "cannot start " << program;

    // Image and picture live outside the lambda so that the last capture tried, complete or not,
    // is there for the trace and the checks below.
    testsupport::Image image;
    e2e::Picture picture;
    const bool complete = e2e::WaitUntil(
        [&] {
            image = session.Capture();
            picture = e2e::Analyse(image, 0);
            return e2e::Covered(picture);
        },
        3000, 30);
    SCOPED_TRACE(session.Save(image, "last") + "\n" + e2e::Describe(picture) +
                 "\nprogram output:\n" + session.ProgramLog());
    ASSERT_TRUE(complete) << "no complete frame within 3 s of the start";
    EXPECT_EQ(picture.strayOutside, 0) << "the background is not black with stars";
    EXPECT_GE(picture.stars.size(), 300u);
    EXPECT_LE(picture.stars.size(), 501u);
    EXPECT_NEAR(picture.squareRingRed, 0.567, 0.02) << "the square's size is off";
    EXPECT_NEAR(picture.cornerRadius, 239.5, 2.5) << "the square's corners are not at 240 px";
    EXPECT_GE(picture.decagonFilled, 1.0) << "the rosette's decagon is missing";

    session.TapKey(XK_Escape);
    EXPECT_EQ(session.WaitForExitCode(1000), std::optional<int>(0))
        << "Escape did not end the program with status 0 within 1 s";
}

} // namespace
