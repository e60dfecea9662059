// Turns a device status code into a sentence for the user, as the error boxes show it.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

// A fixed sentence for each code the runtime produces; one generic sentence for any other.
// The text is static: it never allocates, so it is safe to call while the device is failing.
const char* ErrorDescription(HRESULT code);

} // namespace d3d8
