#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarel::platform {

namespace fs = std::filesystem;

namespace {

std::string lastError() { return std::strerror(errno); }

// Why a file of this kind and size is not read or replaced; empty when it may be.
std::string refusal(const struct stat& st, const std::string& name, std::uintmax_t maxBytes) {
    if (S_ISDIR(st.st_mode)) return name + " is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return name + " is not a regular file";
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return name + " is too large: " + std::to_string(st.st_size) + " bytes (at most " + std::to_string(maxBytes) +
               " are read)";
    return {};
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    int get() const { return fd_; }
    // Closes the file; false (errno set) when the close reports an error.
    bool reset() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

FileRead readRegularFile(const fs::path& path, std::uintmax_t maxBytes) {
    FileRead r;
    const std::string name = path.filename().string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return r;
        r.found = true;
        r.error = name + " cannot be read: " + lastError();
        return r;
    }
    r.found = true;
    // Checked before opening: opening a named pipe would wait for a writer.
    if (r.error = refusal(st, name, maxBytes); !r.error.empty()) return r;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        r.error = name + " cannot be read: " + lastError();
        return r;
    }
    // The opened file decides: the path may have been replaced in between.
    if (::fstat(fd.get(), &st) != 0) {
        r.error = name + " cannot be read: " + lastError();
        return r;
    }
    if (r.error = refusal(st, name, maxBytes); !r.error.empty()) return r;
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            // The file grew since fstat: read on, but never past the bound.
            if (have > maxBytes) break;
            data.resize(have + 65536);
        }
        const ssize_t n = ::read(fd.get(), data.data() + have, data.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = name + " cannot be read: " + lastError();
            return r;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > maxBytes) {
        r.error = name + " is too large: more than " + std::to_string(maxBytes) + " bytes";
        return r;
    }
    data.resize(have);
    r.bytes = std::move(data);
    return r;
}

std::optional<std::string> readFile(const fs::path& path) { return readRegularFile(path).bytes; }

namespace {

// The file a write replaces: `path` itself, or the end of its chain of
// symbolic links. A link to a missing file gives the missing file.
std::optional<fs::path> linkTarget(fs::path path, std::string& why) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            why = ec.message();
            return std::nullopt;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    why = std::strerror(ELOOP);
    return std::nullopt;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// The process that wrote a temporary file named `<file>.tmp<process>-<n>`,
// given the part after ".tmp"; nullopt when the name does not fit.
std::optional<long long> temporaryWriter(std::string_view rest) {
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return std::nullopt;
    auto digitsOnly = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    if (!digitsOnly(rest.substr(0, dash)) || !digitsOnly(rest.substr(dash + 1))) return std::nullopt;
    long long pid = LLONG_MAX; // too many digits: no process has such a number
    std::from_chars(rest.data(), rest.data() + dash, pid);
    return pid;
}

bool processRuns(long long pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes the temporary files of earlier writes of `target` that a process
// left behind when it was killed. Those of a running process (this one
// included) may still be renamed and are kept.
void removeLeftovers(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".tmp";
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const auto pid = temporaryWriter(std::string_view(name).substr(prefix.size()));
        std::error_code typeEc;
        if (!pid || processRuns(*pid) || !it->is_regular_file(typeEc) || it->is_symlink(typeEc)) continue;
        std::error_code removeEc;
        fs::remove(it->path(), removeEc);
    }
}

// One file of a write: its temporary file, written and flushed, not yet renamed.
struct Pending {
    fs::path target;
    fs::path temporary;
};

void syncFolder(const fs::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// Writes the temporary file of `file` and flushes it; empty on success.
std::string prepare(const FileContent& file, Pending& out) {
    static std::atomic<unsigned> counter{0};
    std::string why;
    const auto target = linkTarget(file.path, why);
    if (!target) return why;
    removeLeftovers(*target);
    struct stat old {};
    const bool replacing = ::stat(target->c_str(), &old) == 0;
    if (replacing) {
        if (std::string refused = refusal(old, target->filename().string(), UINTMAX_MAX); !refused.empty())
            return refused;
    }
    fs::path temporary = *target;
    temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // Owner-only until its permissions are set, so no content is ever readable by more.
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                 replacing ? kPrivateFileMode : file.newFileMode));
    if (fd.get() < 0) return lastError();
    out = {*target, temporary};
    if (replacing) {
        // Owner and group where the process may set them; then the mode, which
        // a change of owner could have cleared bits of.
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) (void)::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return lastError();
    }
    const char* p = file.bytes.data();
    std::size_t left = file.bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || !fd.reset()) return lastError();
    return {};
}

} // namespace

std::string writeFilesAtomic(std::span<const FileContent> files, std::size_t* failed) {
    std::vector<Pending> pending(files.size());
    auto discardFrom = [&](std::size_t first, std::size_t end) {
        for (std::size_t j = first; j < end; ++j)
            if (!pending[j].temporary.empty()) ::unlink(pending[j].temporary.c_str());
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string why = prepare(files[i], pending[i]);
        if (why.empty()) continue;
        discardFrom(0, i + 1);
        if (failed) *failed = i;
        return why;
    }
    // Back to back: nothing between the renames that could stop half-way.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::rename(pending[i].temporary.c_str(), pending[i].target.c_str()) == 0) continue;
        const std::string why = lastError();
        discardFrom(i, files.size());
        if (failed) *failed = i;
        return why;
    }
    std::set<fs::path> folders;
    for (const Pending& p : pending) folders.insert(folderOf(p.target));
    for (const fs::path& folder : folders) syncFolder(folder);
    return {};
}

std::string writeFileAtomic(const fs::path& path, std::string_view bytes, unsigned newFileMode) {
    const FileContent file{path, bytes, newFileMode};
    return writeFilesAtomic(std::span<const FileContent>(&file, 1));
}

bool createFolder(const fs::path& path) {
    std::error_code ec;
    return fs::create_directory(path, ec) && !ec;
}

std::vector<std::string> listSubfolders(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_directory(typeEc)) names.push_back(it->path().filename().string());
    }
    return names;
}

std::vector<std::string> listReadableFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && ::access(it->path().c_str(), R_OK) == 0)
            names.push_back(it->path().filename().string());
    }
    return names;
}

} // namespace tessarel::platform
