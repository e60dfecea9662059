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
         {{"ROSETTE_CONTEXT", ""}, {"ROSETTE_PRESENT", ""}},
         std::nullopt,
         false,
         false,
         {}},
        {"a kind and the report",
         {{"ROSETTE_CONTEXT", "gles2,report"}},
         ContextKind::kGles2,
         true,
         false,
         {}},
        {"the plain swap", {{"ROSETTE_PRESENT", "swap"}}, std::nullopt, false, true, {}},
        {"both at once",
         {{"ROSETTE_CONTEXT", "report"}, {"ROSETTE_PRESENT", "swap"}},
         std::nullopt,
         true,
         true,
         {}},
        {"a context not understood",
         {{"ROSETTE_CONTEXT", "bogus"}, {"ROSETTE_PRESENT", "swap"}},
         std::nullopt,
         false,
         true,
         {"ROSETTE_CONTEXT=bogus is not understood (gl33, gles3, gles2 or gl21, and/or report); "
          "every kind is tried"}},
        {"a present not understood",
         {{"ROSETTE_CONTEXT", "gl21"}, {"ROSETTE_PRESENT", "bogus"}},
         ContextKind::kGl21,
         false,
         false,
         {"ROSETTE_PRESENT=bogus is not understood (swap); frames are shown the usual way"}},
        // A half-understood context value is not taken in part.
        {"both not understood",
         {{"ROSETTE_CONTEXT", "gl33,bogus"}, {"ROSETTE_PRESENT", "Swap"}},
         std::nullopt,
         false,
         false,
         {"ROSETTE_CONTEXT=gl33,bogus is not understood (gl33, gles3, gles2 or gl21, and/or "
          "report); every kind is tried",
          "ROSETTE_PRESENT=Swap is not understood (swap); frames are shown the usual way"}},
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
