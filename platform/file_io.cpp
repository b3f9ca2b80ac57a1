// Positioned transfers on open files: reads and writes at a given offset,
// the file's length and reserved space; the opener of untrusted names, the
// whole reading of small files people edit, setting a file aside under a
// name of its own, and the pieces of replacing a kept file whole.
//
// These go past the stdio buffers of the streams they are given: a caller
// mixes them with stdio on the same stream only where no buffered bytes are
// pending.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

bool write_at(FILE* stream, uint64_t offset, const void* bytes, size_t n)
{
    if (!stream)
        return false;
    int fd = fileno(stream);
    const char* from = static_cast<const char*>(bytes);
    while (n > 0) {
        ssize_t w = pwrite(fd, from, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        from += w;
        offset += static_cast<uint64_t>(w);
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool read_at(FILE* stream, uint64_t offset, void* bytes, size_t n)
{
    if (!stream)
        return false;
    int fd = fileno(stream);
    char* to = static_cast<char*>(bytes);
    while (n > 0) {
        ssize_t r = pread(fd, to, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        to += r;
        offset += static_cast<uint64_t>(r);
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool file_length(FILE* stream, uint64_t& length)
{
    if (!stream)
        return false;
    int fd = fileno(stream);
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return false;
    if (S_ISREG(status.st_mode)) {
        length = static_cast<uint64_t>(status.st_size);
        return true;
    }
    // A device's length is where its end lies; pread does not use the
    // position, so it is left there.
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0)
        return false;
    length = static_cast<uint64_t>(end);
    return true;
}

// File systems that give a file a new inode number when they look it up
// again after its inode left the kernel's cache: FAT (the kernel's driver
// makes the numbers up), exFAT, and FUSE, whose numbers are the daemon's.
bool keeps_inode_numbers(FILE* stream)
{
    constexpr unsigned long msdos_magic = 0x4d44;        // FAT12/16/32, vfat
    constexpr unsigned long exfat_magic = 0x2011BAB0;
    constexpr unsigned long fuse_magic = 0x65735546;     // fuse and fuseblk
    struct statfs system {};
    if (!stream || fstatfs(fileno(stream), &system) != 0)
        return true;
    unsigned long type = static_cast<unsigned long>(system.f_type);
    return type != msdos_magic && type != exfat_magic && type != fuse_magic;
}

bool file_identity(FILE* stream, FileIdentity& identity)
{
    struct stat status {};
    if (!stream || fstat(fileno(stream), &status) != 0)
        return false;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.inode = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<uint64_t>(status.st_size);
    identity.modified_seconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    identity.modified_nanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    return true;
}

bool same_file_state(const FileIdentity& recorded, const FileIdentity& now)
{
    return recorded.device == now.device && (recorded.inode == now.inode || !recorded.inode_kept) &&
           recorded.size == now.size && recorded.modified_seconds == now.modified_seconds &&
           recorded.modified_nanoseconds == now.modified_nanoseconds;
}

std::string resolved_path(const std::string& path)
{
    std::string resolved(PATH_MAX, '\0');
    if (!realpath(path.c_str(), resolved.data()))
        return "";
    resolved.resize(strlen(resolved.c_str()));
    return resolved;
}

bool set_file_length(FILE* stream, uint64_t size)
{
    return stream && size <= static_cast<uint64_t>(INT64_MAX) && ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}

bool reserve_file_space(FILE* stream, uint64_t size)
{
    return stream && size > 0 && size <= static_cast<uint64_t>(INT64_MAX) &&
           fallocate(fileno(stream), 0, 0, static_cast<off_t>(size)) == 0;
}

FILE* open_regular_file(const char* path, const char* mode)
{
    if (!path || !mode || (mode[0] != 'r')) {
        errno = EINVAL;
        return nullptr;
    }
    bool update = std::strchr(mode, '+') != nullptr;
    // Non-blocking, so that a FIFO with no writer does not hold the open.
    // The flag stays: reads and writes of a regular file ignore it.
    int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        int error = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
        close(fd);
        errno = error;
        return nullptr;
    }
    FILE* stream = fdopen(fd, mode);
    if (!stream) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}


// The mode fopen(path, "wb") would give a new file: mkstemp makes it 0600.
static mode_t new_file_mode()
{
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// The folder part of path with its '/' ("" for a bare name) and the rest.
static void split_path(const std::string& path, std::string& folder, std::string& base)
{
    size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cut so that a made-up name still fits in one directory entry.
    if (base.size() > 200)
        base.resize(200);
}

// Whether an open file can be named through /proc/self/fd (unnamed files
// are only used where it can).
static bool can_name_open_files()
{
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Gives the file open on fd the permission bits mode. A file system that
// keeps no modes (FAT through FUSE) has nothing to set: that is no failure.
static bool set_file_mode(int fd, mode_t mode)
{
    if (fchmod(fd, mode) == 0)
        return true;
    return errno == ENOSYS || errno == EOPNOTSUPP;
}

FILE* create_temporary_beside(const std::string& path, std::string& temporary)
{
    std::string folder, base;
    split_path(path, folder, base);
    temporary.clear();
    // An unnamed file: one call makes it with the mode a new file gets, and
    // a killed run leaves nothing behind.
    int fd = -1;
    if (can_name_open_files())
        fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A file system without unnamed files: a fresh hidden name.
        std::string name = folder + "." + base + ".XXXXXX";
        fd = mkstemp(name.data());
        if (fd < 0)
            return nullptr;
        if (!set_file_mode(fd, new_file_mode())) {
            int error = errno;
            close(fd);
            unlink(name.c_str());
            errno = error;
            return nullptr;
        }
        temporary = name;
    }
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        int error = errno;
        close(fd);
        if (!temporary.empty())
            unlink(temporary.c_str());
        temporary.clear();
        errno = error;
    }
    return stream;
}

// Gives the unnamed file open on fd the name to; false with errno set.
static bool link_open_file(int fd, const std::string& to)
{
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

static MoveResult rename_into_place(const std::string& from, const std::string& to, bool replace)
{
    if (replace)
        return rename(from.c_str(), to.c_str()) == 0 ? MoveResult::moved : MoveResult::failed;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::moved;
    if (errno == EEXIST)
        return MoveResult::target_exists;
    if (errno != EINVAL && errno != ENOSYS)
        return MoveResult::failed;
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just the same.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return MoveResult::moved;
    }
    if (errno == EEXIST)
        return MoveResult::target_exists;
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return MoveResult::failed;
    // Nor hard links (FAT through FUSE): the name is looked at, then taken.
    // Another program that makes it in between is the one case not refused.
    struct stat existing {};
    if (lstat(to.c_str(), &existing) == 0)
        return MoveResult::target_exists;
    if (errno != ENOENT)
        return MoveResult::failed;
    return rename(from.c_str(), to.c_str()) == 0 ? MoveResult::moved : MoveResult::failed;
}

// The new file takes the owner and group of the file it replaces where the
// system lets the program give them (as root, or a group the owner is in):
// a run as root over a user's file leaves it the user's, who can replace it
// again. Where it may not (EPERM; EINVAL for an id this user namespace does
// not map), or the file system keeps no owners (FAT through FUSE), the file
// stays the writer's, as any new file.
static bool keep_replaced_owner(int fd, const struct stat& old)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return true;
    if (fchown(fd, old.st_uid, old.st_gid) == 0)
        return true;
    if (errno == EPERM && now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
        return true;
    return errno == EPERM || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
}

// The new file takes the permission bits of the regular file it replaces:
// an output written over a file of mode 640 does not become readable by all.
// The bits are set after the owner, whose change may clear some.
// A device, FIFO or socket of that name is never replaced (ENODEV): a
// rename would put a plain file where the system or another program
// expects the node.
static bool keep_replaced_mode(FILE* stream, const std::string& to)
{
    struct stat old {};
    if (stat(to.c_str(), &old) != 0 || S_ISDIR(old.st_mode))
        return true;
    if (!S_ISREG(old.st_mode)) {
        errno = ENODEV;
        return false;
    }
    int fd = fileno(stream);
    return keep_replaced_owner(fd, old) && set_file_mode(fd, old.st_mode & 0777);
}

MoveResult move_file_into_place(FILE* stream, const std::string& temporary, const std::string& to, bool replace)
{
    if (replace && stream && !keep_replaced_mode(stream, to))
        return MoveResult::failed;
    if (!temporary.empty())
        return rename_into_place(temporary, to, replace);
    if (!stream)
        return MoveResult::failed;
    int fd = fileno(stream);
    if (!replace) {
        // The link refuses a name that exists: the one exclusive step.
        if (link_open_file(fd, to))
            return MoveResult::moved;
        return errno == EEXIST ? MoveResult::target_exists : MoveResult::failed;
    }
    // Replacing: a hidden name first, then one rename over the old file.
    std::string folder, base;
    split_path(to, folder, base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (link_open_file(fd, hidden)) {
            if (rename(hidden.c_str(), to.c_str()) == 0)
                return MoveResult::moved;
            unlink(hidden.c_str());
            return MoveResult::failed;
        }
        if (errno != EEXIST)
            return MoveResult::failed;
    }
    return MoveResult::failed;
}

bool output_target(const std::string& path, std::string& target)
{
    target = path;
    // As many links as the system itself follows in one name.
    for (int links = 0; links <= 40; ++links) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        std::string next(PATH_MAX, '\0');
        ssize_t n = readlink(target.c_str(), next.data(), next.size());
        if (n < 0)
            return false;
        if (n == 0 || static_cast<size_t>(n) >= next.size()) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        next.resize(static_cast<size_t>(n));
        // A relative target is relative to the link's own folder.
        size_t slash = target.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next.insert(0, target, 0, slash + 1);
        target = next;
    }
    errno = ELOOP;
    return false;
}

PathKind path_kind(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::none : PathKind::other;
    if (S_ISDIR(status.st_mode))
        return PathKind::directory;
    return S_ISREG(status.st_mode) ? PathKind::other : PathKind::special;
}

int folder_write_error(const std::string& folder)
{
    std::string path = folder.empty() ? "." : folder;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    std::string temporary;
    FILE* probe = create_temporary_beside(path + "/probe", temporary);
    if (!probe)
        return errno ? errno : EACCES;
    fclose(probe);
    if (!temporary.empty())
        unlink(temporary.c_str());
    return 0;
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }


SmallFileRead read_small_file(const char* path, size_t limit, std::string& bytes)
{
    bytes.clear();
    FILE* file = open_regular_file(path, "rb");
    if (!file) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return SmallFileRead::missing;
        case EISDIR:
            return SmallFileRead::folder;
        case ENODEV:
            return SmallFileRead::not_regular;
        default:
            return SmallFileRead::failed;
        }
    }
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        int error = errno;
        fclose(file);
        errno = error;
        return SmallFileRead::failed;
    }
    if (static_cast<uint64_t>(status.st_size) > limit) {
        fclose(file);
        return SmallFileRead::too_large;
    }
    // Read to its end, not to the size seen: the file may grow meanwhile,
    // and one byte past the limit is enough to know.
    char chunk[65536];
    size_t n = 0;
    while (bytes.size() <= limit && (n = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    bool error = ferror(file) != 0;
    int read_error = errno;
    fclose(file);
    if (error || bytes.size() > limit) {
        bytes.clear();
        errno = read_error;
        return error ? SmallFileRead::failed : SmallFileRead::too_large;
    }
    return SmallFileRead::read;
}

std::string set_file_aside(const std::string& path, const std::string& suffix)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string aside = path + suffix;
        if (attempt) {
            aside += '.';
            aside += std::to_string(attempt);
        }
        switch (rename_into_place(path, aside, false)) {
        case MoveResult::moved:
            return aside;
        case MoveResult::target_exists:
            continue;
        case MoveResult::failed:
            return "";
        }
    }
    return "";
}

// The folder that holds path ("." for a bare name, "/" at the top).
static std::string parent_folder(const std::string& path)
{
    size_t last = path.find_last_not_of('/');
    if (last == std::string::npos)
        return path.empty() ? "." : "/";
    size_t slash = path.rfind('/', last);
    if (slash == std::string::npos)
        return ".";
    size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// Nothing at path yet: the folders it lacks are made, then the file. 0 when
// the nearest folder that is there takes new entries.
static int creation_error(const std::string& path)
{
    for (std::string folder = parent_folder(path);; folder = parent_folder(folder)) {
        struct stat status {};
        if (stat(folder.c_str(), &status) == 0)
            return S_ISDIR(status.st_mode) ? folder_write_error(folder) : ENOTDIR;
        if (errno != ENOENT)
            return errno;
    }
}

int replace_error(const std::string& path)
{
    std::string target;
    if (!output_target(path, target))
        return errno;
    struct stat status {};
    if (stat(target.c_str(), &status) != 0)
        return errno == ENOENT ? creation_error(target) : errno;
    if (access(target.c_str(), W_OK) != 0)
        return errno;
    if ((status.st_mode & 0222) == 0)
        return EACCES;
    // The new file is made beside it: the folder must take one.
    std::string folder, base;
    split_path(target, folder, base);
    return folder_write_error(folder);
}

std::string create_folder_beside(const std::string& path)
{
    std::string folder, base;
    split_path(path, folder, base);
    std::string name = folder + "." + base + ".XXXXXX";
    return mkdtemp(name.data()) ? name : std::string();
}

bool remove_folder(const std::string& path) { return rmdir(path.c_str()) == 0; }

int make_folders_for_file(const std::string& path)
{
    std::string folder = parent_folder(path);
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (int error = make_folders_for_file(folder))
        return error;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

bool write_new_file(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    bool written = write_at(stream, 0, bytes.data(), bytes.size());
    int error = errno;
    bool closed = fclose(stream) == 0;
    if (!written)
        errno = error ? error : EIO;
    return written && closed;
}

bool sync_file(FILE* stream) { return stream && fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

int growth_error(const std::string& path)
{
    FILE* stream = open_regular_file(path.c_str(), "r+b");
    if (!stream)
        return 0;
    // More than a stdio buffer: the write that was cut was at most one.
    static const std::string block(65536, '\0');
    uint64_t length = 0;
    errno = 0;
    bool grown = file_length(stream, length) && write_at(stream, length, block.data(), block.size()) &&
                 sync_file(stream);
    int error = grown ? 0 : errno ? errno : EIO;
    fclose(stream);
    return error;
}

}  // namespace platform
