#pragma once

#include <string>
#include <vector>

namespace ovramac {

// The hidden verb an agent's hook runs: `ovramac hook <tool> <event> [json]`. It hands the event
// (the JSON argument, else standard input) with the launch's token from the environment to the
// running instance, and prints what the instance replies, for a permission request after waiting
// up to the tool's own bound. Whatever goes wrong, it prints nothing and ends with 0 at once: the
// agent then goes on as it would without the app.
struct HookCommand {
    // `words` follow "hook"; `home` holds the instance's ~/.ovra. The exit status, always 0.
    static int run(const std::vector<std::string>& words, const std::string& home);
};

} // namespace ovramac
