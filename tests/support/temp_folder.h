// A temporary folder of one test, removed with its contents when the test ends,
// and the whole-file write and read the tests use on it. The folder's name
// carries the test's name (to find what a failed test left behind while it
// runs) and a random part, so test programs of several build folders running
// at once never share a folder.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace gatecraft::testing {

// Writes `bytes` as the whole file, creating the folders it lies in.
inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempFolder {
public:
    // `prefix` names the area, e.g. "gc_shell".
    explicit TempFolder(std::string_view prefix = "gc") {
        std::string name(prefix);
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name += std::string("_") + info->test_suite_name() + "_" + info->name();
        }
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
        }
        std::random_device random;
        std::mt19937_64 unique((uint64_t{random()} << 32) ^ random());
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / (name + "_" + hex(unique()));
            if (std::filesystem::create_directory(path_)) break;  // false: the name is taken
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // A file of the folder (a relative `file` is taken inside it).
    void write(const std::filesystem::path& file, std::string_view bytes) const { write_file(path_ / file, bytes); }
    void write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) const {
        write_file(path_ / file, bytes);
    }
    std::string read(const std::filesystem::path& file) const { return read_file(path_ / file); }

private:
    static std::string hex(uint64_t v) {
        static const char* digits = "0123456789abcdef";
        std::string s(16, '0');
        for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
        return s;
    }

    std::filesystem::path path_;
};

}  // namespace gatecraft::testing
