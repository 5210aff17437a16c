#pragma once
// File services: whole-file reads that take regular files only, and atomic
// whole-file writes that keep the replaced file's permissions.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::platform {

// The largest file read as a project, settings or language file: about seven
// times the largest legal project's largest file as the windows write it
// (M_Bus.xml, 1.2 MB; a test keeps the ratio). A larger file is refused
// before a byte of it is read, so that a file of empty elements cannot take
// gigabytes while it is parsed.
inline constexpr std::uintmax_t kMaxProjectFileBytes = std::uintmax_t{8} * 1024 * 1024;

struct FileRead {
    bool found = false;               // something exists at the path
    std::optional<std::string> bytes; // the whole content, when it was read
    std::string error;                // why not, naming the file; empty when read or not found
};

// Reads a whole file. Its kind is checked before it is opened, and again on
// the opened file, so only a regular file is read: a folder gives "<file> is
// a folder, not a file", a named pipe, socket or device "<file> is not a
// regular file", and nothing blocks. A file larger than `maxBytes` is refused
// with its size named. A missing file gives `found` false and no error.
//
// With `within` (a project folder), the file and every symbolic link on its
// way must resolve inside that folder: a link that leads out of it is
// refused with the link's name and where it leads, and the file is opened
// without following a link put in its place after the check.
FileRead readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxProjectFileBytes,
                         const std::filesystem::path& within = {});

// readRegularFile's content; empty optional when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Permissions of a file that an atomic write creates.
inline constexpr unsigned kSharedFileMode = 0644; // less the process's umask
inline constexpr unsigned kPrivateFileMode = 0600; // owner only: files that hold passwords or keys
inline constexpr unsigned kSharedFolderMode = 0777; // less the process's umask
inline constexpr unsigned kPrivateFolderMode = 0700; // owner only: folders of files with secrets

// Why `path` may not be used as a file of the folder `within`: a symbolic
// link on its way leads outside it ("bin/bank2.bin is a link that leads
// outside the project folder, to ../../x"), or the path itself lies outside.
// Empty when every link on its way stays inside (or `within` is empty).
std::string outsideFolder(const std::filesystem::path& path, const std::filesystem::path& within);

// The folder a file lies in directly: the project folder of "ParGen.xml",
// "MQTT_Set_Topic.xml" and "M_Bus.xml", which these files must stay in.
inline std::filesystem::path folderOfFile(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Writes `bytes` to a temporary file in the same folder, flushes it to disk
// and renames it over `path`, so the file is either the old one or the new
// one. A replaced file keeps its permissions (and owner and group where the
// process may set them); a new file gets `newFileMode`. When `path` is a
// symbolic link, the file it points to is replaced and the link kept; with
// `within`, only when the link and the file stay inside that folder (see
// readRegularFile), and the file is written through its folder opened
// without following a link put in its place after the check.
// Temporary files of this pattern ("<name>.tmp<process>-<n>") left beside the
// file by a process that no longer runs are removed. Returns an empty string
// on success, otherwise the reason.
std::string writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                            unsigned newFileMode = kSharedFileMode, const std::filesystem::path& within = {});

struct FileContent {
    std::filesystem::path path;
    std::string_view bytes;
    unsigned newFileMode = kSharedFileMode;
    std::filesystem::path within; // the folder the file must stay in; empty: anywhere
};

// writeFileAtomic for files that belong together: every file is written and
// flushed before the first rename, and the renames follow one another
// directly. On failure nothing is renamed unless a rename itself failed;
// `failed` (when given) gets the index of the file the reason is about.
std::string writeFilesAtomic(std::span<const FileContent> files, std::size_t* failed = nullptr);

// Creates one folder level; true when the folder now exists and was made by this call.
bool createFolder(const std::filesystem::path& path, unsigned mode = kSharedFolderMode);

// True when `path` is a regular file that users other than its owner may
// read or write (a file of secrets that has leaked, or can be swapped).
bool othersMayAccess(const std::filesystem::path& path);

// Creates a new folder of the owner's alone (0700) with an unguessable name
// starting with `prefix` in the system's temporary folder; empty on failure.
// Files made in it cannot be replaced or pointed elsewhere by another user.
std::filesystem::path createPrivateTemporaryFolder(const std::string& prefix);

// Names of the sub-folders of `folder`, in the order the file system lists them.
std::vector<std::string> listSubfolders(const std::filesystem::path& folder);

// Names of the regular files of `folder` that this process can read (hidden
// ones included), in the order the file system lists them.
std::vector<std::string> listReadableFiles(const std::filesystem::path& folder);

} // namespace tessarel::platform
