// D3D8GL_CONTEXT as the entry point reads it: one kind forced, a report asked for, or a
// complaint and every kind tried.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gl/gl_context_kind.h"

namespace d3d8gl {
namespace {

TEST(ContextChoice, SwitchForcesOneKindOrAsksForTheReport) {
    struct Case {
        const char* value;
        std::optional<ContextKind> forced;
        bool report;
        bool complaint;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, false, false},
        {"", std::nullopt, false, false},
        {"gl33", ContextKind::kGl33Core, false, false},
        {"gles3", ContextKind::kGles3, false, false},
        {"gles2", ContextKind::kGles2, false, false},
        {"gl21", ContextKind::kGl21, false, false},
        {"report", std::nullopt, true, false},
        {"gles2,report", ContextKind::kGles2, true, false},
        {"report,gl21", ContextKind::kGl21, true, false},
        {"GL33", std::nullopt, false, true},
        {"gl30", std::nullopt, false, true},
        {"gl33,gles3", std::nullopt, false, true},
        {"gles3,", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : std::string("\"") + c.value + "\"");
        std::string complaint = "left over";
        const ContextChoice choice = ParseContextChoice(c.value, &complaint);
        EXPECT_EQ(choice.forced, c.forced);
        EXPECT_EQ(choice.report, c.report);
        EXPECT_EQ(!complaint.empty(), c.complaint) << complaint;
    }
}

// Every kind is tried once, best first, and each name reads back as its kind.
TEST(ContextChoice, OrderHasEveryKindOnceAndNamesReadBack) {
    const auto order = ContextOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), ContextKind::kGl33Core);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(ParseContextKind(Info(order[i]).name), order[i]);
        for (std::size_t j = i + 1; j < order.size(); ++j)
            EXPECT_NE(order[i], order[j]);
    }
}

} // namespace
} // namespace d3d8gl
