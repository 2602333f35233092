// The server config file as any bytes: what decodes writes back and decodes the same.

#include "ovramac/ConfigWriter.h"
#include "ovramac/OvraMacConfig.h"

#include <cstdlib>

using namespace ovramac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto config = OvraMacConfig::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!config) return 0;
    // As the connect dialog writes it into a new file.
    const auto json = ConfigWriter::merged(std::nullopt, *config);
    if (!json) std::abort();
    if (OvraMacConfig::decode(*json) != config) std::abort();
    return 0;
}
