#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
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

namespace {

// True when the absolute, normal `p` is `root` or lies below it.
bool isUnder(const fs::path& p, const fs::path& root) {
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (ri->empty()) continue; // a trailing separator
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

// The file `path` names once every symbolic link on its way is followed,
// dangling links included; nullopt (with the reason) when the chain does
// not end.
std::optional<fs::path> resolvedPath(fs::path path, std::string& why) {
    std::error_code ec;
    for (int hops = 0; hops < 40; ++hops) {
        path = fs::weakly_canonical(path, ec);
        if (ec) {
            why = ec.message();
            return std::nullopt;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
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

struct Confinement {
    std::optional<fs::path> resolved; // the file itself, every link followed
    std::string why;                  // why not, when it is not inside
};

Confinement confine(const fs::path& path, const fs::path& within) {
    Confinement c;
    std::error_code ec;
    const fs::path root = fs::canonical(within, ec);
    if (ec) {
        c.why = "the project folder " + within.string() + " cannot be opened: " + ec.message();
        return c;
    }
    const fs::path relative = path.lexically_relative(within);
    fs::path walked = within;
    fs::path shown;
    if (!relative.empty() && *relative.begin() != "..") {
        for (const fs::path& part : relative) {
            if (part == ".") continue;
            walked /= part;
            shown /= part;
            struct stat st {};
            if (::lstat(walked.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
            std::string why;
            const auto end = resolvedPath(walked, why);
            if (!end) {
                c.why = shown.generic_string() + " cannot be followed: " + why;
                return c;
            }
            if (!isUnder(*end, root)) {
                const fs::path target = fs::read_symlink(walked, ec);
                c.why = shown.generic_string() + " is a link that leads outside the project folder, to " +
                        (ec ? end->string() : target.string());
                return c;
            }
        }
    }
    std::string why;
    c.resolved = resolvedPath(path, why);
    if (!c.resolved) {
        c.why = path.filename().string() + " cannot be followed: " + why;
    } else if (!isUnder(*c.resolved, root)) {
        c.why = path.string() + " lies outside the project folder";
        c.resolved.reset();
    }
    return c;
}

// True when the opened `fd` still lies inside `root` (a link swapped in on
// its way after the check would have moved it). Where the system cannot say,
// the check before the open stands.
bool openedInside(int fd, const fs::path& within) {
    std::error_code ec;
    const fs::path where = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return true;
    const fs::path root = fs::canonical(within, ec);
    return !ec && isUnder(where, root);
}

} // namespace

std::string outsideFolder(const fs::path& path, const fs::path& within) {
    if (within.empty()) return {};
    return confine(path, within).why;
}

namespace {

FileRead readOpened(const fs::path& path, std::uintmax_t maxBytes, const fs::path& within) {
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
    // Inside a project folder the path is the end of its links already: a
    // link found there now was put in after the check.
    const int noFollow = within.empty() ? 0 : O_NOFOLLOW;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
    if (fd.get() < 0) {
        r.error = name + " cannot be read: " + lastError();
        return r;
    }
    if (!within.empty() && !openedInside(fd.get(), within)) {
        r.error = name + " moved outside the project folder while it was opened";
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

} // namespace

FileRead readRegularFile(const fs::path& path, std::uintmax_t maxBytes, const fs::path& within) {
    if (within.empty()) return readOpened(path, maxBytes, within);
    Confinement c = confine(path, within);
    if (!c.resolved) {
        FileRead r;
        r.found = true;
        r.error = c.why;
        return r;
    }
    FileRead r = readOpened(*c.resolved, maxBytes, within);
    // Messages name the file as the caller knows it.
    const std::string shownName = path.filename().string(), resolvedName = c.resolved->filename().string();
    if (!r.error.empty() && shownName != resolvedName && r.error.compare(0, resolvedName.size(), resolvedName) == 0)
        r.error = shownName + r.error.substr(resolvedName.size());
    return r;
}

std::optional<std::string> readFile(const fs::path& path) { return readRegularFile(path).bytes; }

namespace {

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

// One file of a write: its temporary file, written and flushed, not yet
// renamed. Both names are in the opened folder `dir`.
struct Pending {
    fs::path target;
    std::shared_ptr<Fd> dir;
    std::string temporaryName;
    std::string targetName;
};

void syncFolder(int dir) { ::fsync(dir); }

// The folder of `target`, opened; inside `within` (when given) it is opened
// without following a link and checked after the open.
std::shared_ptr<Fd> openFolder(const fs::path& target, const fs::path& within, std::string& why) {
    const int noFollow = within.empty() ? 0 : O_NOFOLLOW;
    auto dir = std::make_shared<Fd>(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow));
    if (dir->get() < 0) {
        why = lastError();
        return nullptr;
    }
    if (!within.empty() && !openedInside(dir->get(), within)) {
        why = target.parent_path().filename().string() + " moved outside the project folder while it was opened";
        return nullptr;
    }
    return dir;
}

// Writes the temporary file of `file` and flushes it; empty on success.
std::string prepare(const FileContent& file, Pending& out) {
    static std::atomic<unsigned> counter{0};
    std::string why;
    std::optional<fs::path> target;
    if (file.within.empty()) {
        target = resolvedPath(file.path, why); // the end of its links: the file the write replaces
    } else {
        Confinement c = confine(file.path, file.within);
        target = std::move(c.resolved);
        why = std::move(c.why);
    }
    if (!target) return why;
    removeLeftovers(*target);
    auto dir = openFolder(*target, file.within, why);
    if (!dir) return why;
    const std::string targetName = target->filename().string();
    struct stat old {};
    const bool replacing = ::fstatat(dir->get(), targetName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing) {
        // The rename replaces what stands at the name: a link there now was put
        // in after the check (inside a project) and is replaced, not followed.
        if (S_ISLNK(old.st_mode) && !file.within.empty())
            return targetName + " was replaced by a link while it was written";
        if (std::string refused = refusal(old, targetName, UINTMAX_MAX); !refused.empty()) return refused;
    }
    const std::string temporaryName =
        targetName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // Owner-only until its permissions are set, so no content is ever readable by more.
    Fd fd(::openat(dir->get(), temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   replacing ? kPrivateFileMode : file.newFileMode));
    if (fd.get() < 0) return lastError();
    out = {*target, dir, temporaryName, targetName};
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
            if (pending[j].dir) ::unlinkat(pending[j].dir->get(), pending[j].temporaryName.c_str(), 0);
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
        const Pending& p = pending[i];
        if (::renameat(p.dir->get(), p.temporaryName.c_str(), p.dir->get(), p.targetName.c_str()) == 0) continue;
        const std::string why = lastError();
        discardFrom(i, files.size());
        if (failed) *failed = i;
        return why;
    }
    std::set<int> synced;
    for (const Pending& p : pending)
        if (synced.insert(p.dir->get()).second) syncFolder(p.dir->get());
    return {};
}

std::string writeFileAtomic(const fs::path& path, std::string_view bytes, unsigned newFileMode,
                            const fs::path& within) {
    const FileContent file{path, bytes, newFileMode, within};
    return writeFilesAtomic(std::span<const FileContent>(&file, 1));
}

bool createFolder(const fs::path& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return false;
    return true;
}


bool othersMayAccess(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0;
}

fs::path createPrivateTemporaryFolder(const std::string& prefix) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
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
