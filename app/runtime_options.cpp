/*
 * Turns two environment variables, fetched through the caller's lookup function, into the device
 * and window options, adding a complaint for a value it cannot use and leaving the default in that
 * field.
 */
#include "app/runtime_options.h"

#include <optional>
#include <string_view>

namespace rosette {

namespace {

constexpr const char* kContext = "ROSETTE_CONTEXT";
constexpr const char* kPresent = "ROSETTE_PRESENT";

std::string Complaint(const char* name, std::string_view value, const char* understood,
                      const char* instead) {
    return std::string(name) + "=" + std::string(value) + " is not understood (" + understood +
           "); " + instead;
}

} // namespace

RuntimeOptions ReadRuntimeOptions(const std::function<const char*(const char*)>& variable) {
    RuntimeOptions options;
    const char* context = variable(kContext);
    // A null pointer cannot become a string_view, so an unset variable reaches the parser as the
    // same empty text as an empty one.
    const std::string_view contextValue = context != nullptr ? context : "";
    if (const std::optional<d3d8gl::ContextChoice> choice =
            d3d8gl::ParseContextChoice(contextValue))
        options.device.context = *choice;
    else
        options.complaints.push_back(Complaint(kContext, contextValue,
                                               "gl33, gles3, gles2 or gl21, and/or report",
                                               "every kind is tried"));
    // Copied after the parse, so the window system follows the same report choice as the device;
    // after a complaint both hold the default.
    options.windows.reportGl = options.device.context.report;

    const char* present = variable(kPresent);
    const std::string_view presentValue = present != nullptr ? present : "";
    if (presentValue == "swap")
        options.device.plainSwap = true;
    else if (!presentValue.empty())
        options.complaints.push_back(
            Complaint(kPresent, presentValue, "swap", "frames are shown the usual way"));
    return options;
}

} // namespace rosette
