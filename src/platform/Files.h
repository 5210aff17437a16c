#pragma once
// File services: whole-file reads and atomic whole-file writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::platform {

// Reads a whole file; empty optional when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk
// and renames it over `path`, so the file is either the old one or the new
// one. Returns an empty string on success, otherwise the reason.
std::string writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Creates one folder level; true when the folder now exists and was made by this call.
bool createFolder(const std::filesystem::path& path);

// Names of the sub-folders of `folder`, in the order the file system lists them.
std::vector<std::string> listSubfolders(const std::filesystem::path& folder);

// Names of the regular files of `folder` that this process can read (hidden
// ones included), in the order the file system lists them.
std::vector<std::string> listReadableFiles(const std::filesystem::path& folder);

} // namespace tessarel::platform
