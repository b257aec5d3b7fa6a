// Writing the files a web server serves: each byte written, and readable by the server's workers.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Writes all size bytes to fd; false (errno says why) when it cannot.
bool WriteAll(int fd, const char* data, size_t size);

// The mode of a file written under the user's umask (0666 less it). mkstemp makes a file its owner's alone; the
// web server's workers must read what the tools write.
mode_t ServedFileMode();
