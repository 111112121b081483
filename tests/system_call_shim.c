/* Preloaded into wayfold-convert by cli_files_test: shows and disturbs the system calls that
 * leave no trace in the files, each only when its variable is set:
 *   WAYFOLD_SHIM_LOG=<file>          appends "fsync <path>" and "rename <from> <to>" lines,
 *                                    the paths as the system names them (/proc/self/fd);
 *   WAYFOLD_SHIM_SIGNAL_AT=<text>    raises SIGTERM just after a file whose name holds <text>
 *                                    was created exclusively;
 *   WAYFOLD_SHIM_CREATE_ERRNO=<text>:<n>  fails an exclusive create of such a name with errno n;
 *   WAYFOLD_SHIM_RENAME_ERRNO=<n>    fails every rename with errno n;
 *   WAYFOLD_SHIM_WRITES_TO=<text>    appends "write <size>" lines for each write to a file
 *                                    whose name (as the system names it) holds <text>;
 *   WAYFOLD_SHIM_WRITE_ERRNO=<k>:<n> with WAYFOLD_SHIM_WRITES_TO, fills the disk at the k-th
 *                                    such write (1 the first): it takes half its bytes, and
 *                                    every later one fails with errno n. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void PathOf(int folder, const char* name, char* path, size_t size) {
    if (name && name[0] == '/') {
        snprintf(path, size, "%s", name);
        return;
    }
    char link[64], resolved[4096];
    if (folder == AT_FDCWD) {
        snprintf(link, sizeof link, "/proc/self/cwd");
    } else {
        snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    }
    ssize_t length = readlink(link, resolved, sizeof resolved - 1);
    resolved[length > 0 ? length : 0] = '\0';
    if (name) {
        snprintf(path, size, "%s/%s", resolved, name);
    } else {
        snprintf(path, size, "%s", resolved);
    }
}

static void Log(const char* what, const char* first, const char* second) {
    const char* log = getenv("WAYFOLD_SHIM_LOG");
    if (!log) return;
    int saved = errno;
    int descriptor = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        dprintf(descriptor, "%s %s%s%s\n", what, first, second ? " " : "", second ? second : "");
        close(descriptor);
    }
    errno = saved;
}

/* An exclusive create of `name`: fails it when asked to (true), else lets it happen. */
static int RefusedCreate(const char* name, int flags) {
    const char* refuse = getenv("WAYFOLD_SHIM_CREATE_ERRNO");
    if (!refuse || !(flags & O_CREAT) || !(flags & O_EXCL)) return 0;
    const char* colon = strrchr(refuse, ':');
    if (!colon) return 0;
    char text[256];
    size_t length = (size_t)(colon - refuse) < sizeof text - 1 ? (size_t)(colon - refuse) : sizeof text - 1;
    memcpy(text, refuse, length);
    text[length] = '\0';
    if (!strstr(name, text)) return 0;
    errno = atoi(colon + 1);
    return 1;
}

static void AfterCreate(const char* name, int flags, int result) {
    const char* at = getenv("WAYFOLD_SHIM_SIGNAL_AT");
    if (result >= 0 && at && (flags & O_CREAT) && (flags & O_EXCL) && strstr(name, at)) raise(SIGTERM);
}

static int OpenAt(const char* symbol, int folder, const char* name, int flags, mode_t mode) {
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    if (RefusedCreate(name, flags)) return -1;
    int result = real(folder, name, flags, mode);
    AfterCreate(name, flags, result);
    return result;
}

int openat(int folder, const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return OpenAt("openat", folder, name, flags, mode);
}

int openat64(int folder, const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return OpenAt("openat64", folder, name, flags, mode);
}

int fsync(int descriptor) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    char path[8192];
    PathOf(descriptor, NULL, path, sizeof path);
    Log("fsync", path, NULL);
    return real(descriptor);
}

static int RenameFails(void) {
    const char* fail = getenv("WAYFOLD_SHIM_RENAME_ERRNO");
    if (!fail) return 0;
    errno = atoi(fail);
    return 1;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real) real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    if (RenameFails()) return -1;
    char first[8192], second[8192];
    PathOf(fromFolder, from, first, sizeof first);
    PathOf(toFolder, to, second, sizeof second);
    int result = real(fromFolder, from, toFolder, to, flags);
    if (result == 0) Log(flags & RENAME_EXCHANGE ? "exchange" : "rename", first, second);
    return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (RenameFails()) return -1;
    char first[8192], second[8192];
    PathOf(fromFolder, from, first, sizeof first);
    PathOf(toFolder, to, second, sizeof second);
    int result = real(fromFolder, from, toFolder, to);
    if (result == 0) Log("rename", first, second);
    return result;
}

/* A write to a watched file: logged, and failed from the k-th on as a full disk would. */
ssize_t write(int descriptor, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    static unsigned long watched;
    if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const char* text = getenv("WAYFOLD_SHIM_WRITES_TO");
    if (!text) return real(descriptor, data, size);
    char path[8192];
    PathOf(descriptor, NULL, path, sizeof path);
    if (!strstr(path, text)) return real(descriptor, data, size);
    char count[32];
    snprintf(count, sizeof count, "%zu", size);
    Log("write", count, NULL);
    const char* fail = getenv("WAYFOLD_SHIM_WRITE_ERRNO");
    unsigned long failAt = fail ? strtoul(fail, NULL, 10) : 0;
    ++watched;
    if (failAt == 0 || watched < failAt) return real(descriptor, data, size);
    if (watched == failAt && size > 1) return real(descriptor, data, size / 2);
    errno = atoi(strchr(fail, ':') ? strchr(fail, ':') + 1 : "28");
    return -1;
}
