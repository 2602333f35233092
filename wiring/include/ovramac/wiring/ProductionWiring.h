#pragma once

namespace ovramac {

struct CompanionServices;

// The composition root: the real platform wired into the state object. Only the program links it;
// tests and benchmarks wire their own.
struct ProductionWiring {
    // The real platform, built once on first use, for the parts that act without the state object
    // and for MacCompanionState::shared(), which this library defines.
    static CompanionServices& services();
};

} // namespace ovramac
