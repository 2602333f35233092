// The projects file as any bytes on disk: decoding never fails loudly, and whatever decodes
// is written back to bytes that decode to the same list.

#include "ovramac/ProjectsFile.h"

#include <cstdlib>

using namespace ovramac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto projects = ProjectsFile::decode(bytes);
    if (!projects) return 0;
    const auto encoded = ProjectsFile::encode(*projects);
    // Decoded strings are valid UTF-8, so they always encode.
    if (!encoded) std::abort();
    if (ProjectsFile::decode(*encoded) != projects) std::abort();
    if (ProjectsFile::encode(*ProjectsFile::decode(*encoded)) != encoded) std::abort();
    return 0;
}
