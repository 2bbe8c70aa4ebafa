#pragma once
// Opening files that the program reads whole. A FIFO blocks its reader until
// a writer comes, and a device such as /dev/zero never ends, so a file is
// opened without blocking, checked to be a regular file, and only then read.
#include "String"

// Keeps a descriptor opened with O_NONBLOCK when it is a regular file (the
// flag cleared again, so reads block as usual) and returns it. Anything else
// (a FIFO, a device, a folder) is closed with a log line naming what and
// path, and the result is -1.
int keepRegularFile(int fd, const char* what, const char* path);

// Opens path read-only as above. -1 when it cannot be opened (errno as
// open left it, nothing logged) or is not a regular file (logged).
int openRegularFile(const char* path, const char* what);

// Appends the whole regular file at path to out. False when it cannot be
// opened, is not a regular file (logged) or a read fails.
bool readRegularFile(const char* path, String& out, const char* what);
