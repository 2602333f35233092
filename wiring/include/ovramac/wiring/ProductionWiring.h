#pragma once

namespace ovramac {

struct CompanionServices;
class MacCompanionState;

// The composition root: the real platform wired into the state object. Only the program links it;
// tests and benchmarks wire their own.
struct ProductionWiring {
    // The real platform, built once on first use, for the parts that act without the state object.
    static CompanionServices& services();
    // The one production state object, built once on first use on the real platform.
    static MacCompanionState& state();
};

} // namespace ovramac
