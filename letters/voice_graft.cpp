#include "letters/voice_graft.h"

bool GraftVoice(std::span<const std::uint8_t>, std::span<const std::uint8_t>, std::int32_t,
                std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    error = "giving a module a voice is not available in this build";
    return false;
}
