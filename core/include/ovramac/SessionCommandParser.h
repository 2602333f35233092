#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/LaunchRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// Reads spoken text: is it worded as a launch command, and which launch does it ask for.
struct SessionCommandParser {
    // A cheap yes-or-no test on the wording alone; needs no project list.
    static bool looksLikeLaunchCommand(std::string_view text);
    // The launch the text asks for, always in an approved project with one of the six tool ids;
    // nothing when the text is not a launch command that can be carried out.
    static std::optional<LaunchRequest> parse(std::string_view text,
                                              const std::vector<ApprovedProject>& approvedProjects);

    // The building blocks of `parse`, public so they can be tested and measured on their own.

    // Lower case, "-" and "_" as spaces, single spaces between words and none at the ends.
    static std::string normalizeSpokenText(std::string_view text);
    // The project whose name the normalised text starts with as whole words: the longest such
    // name, the earlier project on a tie; null for none.
    static const ApprovedProject* projectNamedAtStart(std::string_view normalizedText,
                                                      const std::vector<ApprovedProject>& approvedProjects);
    // Whether a command that matched no project names some other place ("in the billing repo").
    static bool mentionsUnknownProject(std::string_view normalizedText);
    // The words of that other place, without a leading "the"; nothing when none is named.
    static std::optional<std::string> unknownProjectWords(std::string_view normalizedText);
    // The instruction after the first separator that leaves one, in the user's letter case.
    static std::optional<std::string> extractInitialPrompt(std::string_view trimmedText,
                                                           std::string_view lowerText);
};

} // namespace ovramac
