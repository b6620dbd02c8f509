// Atomic file replacement: see atomic_file.h.
#include "common/atomic_file.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/error.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

fs::path temporary_beside(const fs::path& path) {
    // Unique within the process; a stale one from a crashed run is simply overwritten.
    static std::atomic<unsigned> counter{0};
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(counter.fetch_add(1));
    return tmp;
}

void write_bytes(const fs::path& path, const char* data, size_t size) {
    const fs::path tmp = temporary_beside(path);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw Error("Cannot write file \"" + path.string() + "\"");
        out.write(data, static_cast<std::streamsize>(size));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw Error("Cannot write file \"" + path.string() + "\"");
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw Error("Cannot replace file \"" + path.string() + "\": " + ec.message());
    }
}

}  // namespace

void write_file_atomically(const fs::path& path, std::string_view content) {
    write_bytes(path, content.data(), content.size());
}

void write_file_atomically(const fs::path& path, const std::vector<uint8_t>& content) {
    write_bytes(path, reinterpret_cast<const char*>(content.data()), content.size());
}

std::vector<uint8_t> read_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read file \"" + path.string() + "\"");
    // One block read: a byte-wise stream copy dominated loading large project files.
    std::vector<uint8_t> bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    if (in.bad()) throw Error("Cannot read file \"" + path.string() + "\"");
    return bytes;
}

std::string read_file_text(const fs::path& path) {
    auto bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace gatecraft
