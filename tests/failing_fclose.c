/* Preloaded into wayfold-convert by cli_test: fclose closes the file as usual, then reports
 * EIO for every file but the standard streams, as a disk that fails at the last moment
 * would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>

int fclose(FILE* file) {
    static int (*real_fclose)(FILE*);
    if (!real_fclose) real_fclose = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    int descriptor = fileno(file);
    int result = real_fclose(file);
    if (result != 0 || descriptor <= 2) return result;
    errno = EIO;
    return EOF;
}
