// Fuzz target over the main window's event sequences: any input is a sequence (Decode), played
// through the whole program with every rule of the activity table checked. A broken rule
// aborts with the rules and the sequence on stderr; sanitizers catch the rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/reliability/event_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const reliability::Sequence seq = reliability::Decode(data, size);
    const reliability::Outcome out = reliability::Play(seq);
    if (out.violations.empty()) return 0;
    for (const auto& v : out.violations)
        std::fprintf(stderr, "%s\n", v.c_str());
    std::fprintf(stderr, "played:\n%s", reliability::Describe(seq).c_str());
    std::abort();
}
