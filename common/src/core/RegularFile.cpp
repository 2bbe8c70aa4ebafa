/*
 * Files are opened without blocking so that a FIFO cannot stall the opener, checked by
 * keepRegularFile to be regular files, and only then read. readRegularFile chains openRegularFile
 * with a read loop that appends into the caller's String.
 */
#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "core/Log.h"

int keepRegularFile(int fd, const char* what, const char* path) {
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        logError("%s: \"%s\" is not a regular file, taken as not found", what, path);
        errno = ENOENT;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int openRegularFile(const char* path, const char* what) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    return keepRegularFile(fd, what, path);
}

bool readRegularFile(const char* path, String& out, const char* what) {
    int fd = openRegularFile(path, what);
    if (fd < 0) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried; any other error closes the descriptor and
            // leaves out holding the bytes already appended.
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}
