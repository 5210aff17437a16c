/*
 * Creates a randomly named folder under the system temporary directory and deletes it with
 * everything inside when the object is destroyed. write and read take paths relative to that
 * folder.
 */
#pragma once
// A fresh temporary folder for one test, removed afterwards.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace tessarel::test {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // Two random values joined together make a clash with another test's folder unlikely.
        path_ = std::filesystem::temp_directory_path() / ("tessarel-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // Owner permissions are added back to the folder itself first, so remove_all can enter it
        // even if a test took them away; the error_code overloads keep the destructor from
        // throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::filesystem::path& rel, std::string_view bytes) const {
        // Parent folders of rel are created first, so a nested name such as a/b/c.bin works.
        std::filesystem::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(const std::filesystem::path& rel) const {
        std::ifstream in(path_ / rel, std::ios::binary);
        // A missing file gives an empty string, because the failed stream makes the two iterators
        // equal at once.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

} // namespace tessarel::test
