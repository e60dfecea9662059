// The context switch's value: one kind forced, a report asked for, or not understood.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gl/gl_context_kind.h"

namespace d3d8gl {
namespace {

// Checks that a switch value parses into an optional forced kind plus a report flag, and that the
// order of kinds agrees with their names. ParseContextChoice returns no value for text it rejects,
// which differs from a choice that forces nothing.
TEST(ContextChoice, SwitchForcesOneKindOrAsksForTheReport) {
    struct Case {
        const char* value;
        std::optional<ContextKind> forced;
        bool report;
        bool understood;
    };
    // The kind and the report may come in either order, but names are case-sensitive, and a second
    // kind or a trailing comma spoils the whole value.
    const Case cases[] = {
        {"", std::nullopt, false, true},
        {"gl33", ContextKind::kGl33Core, false, true},
        {"gles3", ContextKind::kGles3, false, true},
        {"gles2", ContextKind::kGles2, false, true},
        {"gl21", ContextKind::kGl21, false, true},
        {"report", std::nullopt, true, true},
        {"gles2,report", ContextKind::kGles2, true, true},
        {"report,gl21", ContextKind::kGl21, true, true},
        {"GL33", std::nullopt, false, false},
        {"gl30", std::nullopt, false, false},
        {"gl33,gles3", std::nullopt, false, false},
        {"gles3,", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        const std::optional<ContextChoice> choice = ParseContextChoice(c.value);
        ASSERT_EQ(choice.has_value(), c.understood);
        // A rejected value passes the assertion above too, and its empty optional must not be
        // dereferenced.
        if (!choice) continue;
        EXPECT_EQ(choice->forced, c.forced);
        EXPECT_EQ(choice->report, c.report);
    }
}

// Every kind is tried once, best first, and each name reads back as its kind.
TEST(ContextChoice, OrderHasEveryKindOnceAndNamesReadBack) {
    const auto order = ContextOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), ContextKind::kGl33Core);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(ParseContextKind(Info(order[i]).name), order[i]);
        // Comparing each pair once, together with the size of four, rules out a repeated kind.
        for (std::size_t j = i + 1; j < order.size(); ++j)
            EXPECT_NE(order[i], order[j]);
    }
}

} // namespace
} // namespace d3d8gl
