// Writing the files a web server serves: each byte written, and readable by the server's workers.
#include "publisher/served_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

mode_t ServedFileMode()
{
    // umask can only be read by setting it: set back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
