/*
 * Writes a whole buffer to a sibling ".part" file, flushes and closes it, and only then renames it
 * over the target; on any failure the part file is removed and the system's reason is returned.
 */
#include "app/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
    const std::string temporaryPath = path + ".part";
    std::FILE* file = std::fopen(temporaryPath.c_str(), "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    errno = 0;
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    // Taken before fclose, which may change errno, so the reported reason is the write's; EIO
    // stands in when none was set.
    const int writeErrno = errno;
    written = std::fclose(file) == 0 && written;
    std::error_code renameError;
    if (written) std::filesystem::rename(temporaryPath, path, renameError);
    if (!written || renameError) {
        error = !written ? std::strerror(writeErrno != 0 ? writeErrno : EIO) : renameError.message();
        std::remove(temporaryPath.c_str());
        return false;
    }
    return true;
}
