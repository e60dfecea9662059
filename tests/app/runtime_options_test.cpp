// The program's switches as the entry point reads them from the environment: each checked the
// same way, one line of complaint for a value not understood, and the default taken then.
#include "app/runtime_options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using d3d8gl::ContextKind;

TEST(RuntimeOptions, EachSwitchIsReadOnceAndABadValueIsOneLineAndTheDefault) {
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<ContextKind> forced;
        bool report;
        bool plainSwap;
        std::vector<std::string> complaints;
    } cases[] = {
        {"nothing set", {}, std::nullopt, false, false, {}},
        {"empty is unset",
         {{"D3D8GL_CONTEXT", ""}, {"D3D8GL_PRESENT", ""}},
         std::nullopt,
         false,
         false,
         {}},
        {"a kind and the report",
         {{"D3D8GL_CONTEXT", "gles2,report"}},
         ContextKind::kGles2,
         true,
         false,
         {}},
        {"the plain swap", {{"D3D8GL_PRESENT", "swap"}}, std::nullopt, false, true, {}},
        {"both at once",
         {{"D3D8GL_CONTEXT", "report"}, {"D3D8GL_PRESENT", "swap"}},
         std::nullopt,
         true,
         true,
         {}},
        {"a context not understood",
         {{"D3D8GL_CONTEXT", "bogus"}, {"D3D8GL_PRESENT", "swap"}},
         std::nullopt,
         false,
         true,
         {"D3D8GL_CONTEXT=bogus is not understood (gl33, gles3, gles2 or gl21, and/or report); "
          "every kind is tried"}},
        {"a present not understood",
         {{"D3D8GL_CONTEXT", "gl21"}, {"D3D8GL_PRESENT", "bogus"}},
         ContextKind::kGl21,
         false,
         false,
         {"D3D8GL_PRESENT=bogus is not understood (swap); frames are shown the usual way"}},
        // A half-understood context value is not taken in part.
        {"both not understood",
         {{"D3D8GL_CONTEXT", "gl33,bogus"}, {"D3D8GL_PRESENT", "Swap"}},
         std::nullopt,
         false,
         false,
         {"D3D8GL_CONTEXT=gl33,bogus is not understood (gl33, gles3, gles2 or gl21, and/or "
          "report); every kind is tried",
          "D3D8GL_PRESENT=Swap is not understood (swap); frames are shown the usual way"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const rosette::RuntimeOptions options =
            rosette::ReadRuntimeOptions([&](const char* name) -> const char* {
                const auto found = c.env.find(name);
                return found != c.env.end() ? found->second.c_str() : nullptr;
            });
        EXPECT_EQ(options.device.context.forced, c.forced);
        EXPECT_EQ(options.device.context.report, c.report);
        EXPECT_EQ(options.device.plainSwap, c.plainSwap);
        // The window system says why a window has no OpenGL exactly when the report is asked.
        EXPECT_EQ(options.windows.reportGl, c.report);
        EXPECT_EQ(options.complaints, c.complaints);
    }
}

} // namespace
