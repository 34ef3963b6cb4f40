/*
 * Reads a whole file into a byte vector in 64 KiB chunks and refuses it once it grows past
 * MaxInputFileBytes. On any failure the vector is left empty and `error` holds a reason.
 */
#include "app/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    std::uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        // Cleared so that a failing read reports its own errno. When fread leaves errno at 0, EIO
        // stands in.
        errno = 0;
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > MaxInputFileBytes) {
            error = "file too large";
            ok = false;
            break;
        }
        // A short chunk means the end of the file or an error, and ferror tells the two apart.
        if (n < sizeof chunk) {
            if (std::ferror(file)) {
                error = std::strerror(errno != 0 ? errno : EIO);
                ok = false;
            }
            break;
        }
    }
    std::fclose(file);
    if (!ok) bytes.clear();
    return ok;
}
