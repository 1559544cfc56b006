/* Preloaded into an export that a test interrupts: counts the calls that give a file its final name
 * (rename, renameat, renameat2, link, linkat) and, at the one that LOREWICK_KILL_AT numbers (from 1),
 * kills its own process with SIGKILL before the call is made, as a power loss would. Without
 * LOREWICK_KILL_AT it only counts, and writes the count to LOREWICK_RENAME_COUNT_FILE at exit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static unsigned long calls;

static void count_and_maybe_die(void) {
    const unsigned long call = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    const char* kill_at = getenv("LOREWICK_KILL_AT");
    if (kill_at && strtoul(kill_at, NULL, 10) == call)
        kill(getpid(), SIGKILL);
}

__attribute__((destructor)) static void write_count(void) {
    const char* file = getenv("LOREWICK_RENAME_COUNT_FILE");
    if (!file)
        return;
    FILE* out = fopen(file, "w");
    if (!out)
        return;
    fprintf(out, "%lu\n", __atomic_load_n(&calls, __ATOMIC_SEQ_CST));
    fclose(out);
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

int rename(const char* from, const char* to) {
    count_and_maybe_die();
    return NEXT("rename", int (*)(const char*, const char*))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    count_and_maybe_die();
    return NEXT("renameat", int (*)(int, const char*, int, const char*))(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    count_and_maybe_die();
    return NEXT("renameat2", int (*)(int, const char*, int, const char*, unsigned int))(fromDir, from, toDir,
                                                                                        to, flags);
}

int link(const char* from, const char* to) {
    count_and_maybe_die();
    return NEXT("link", int (*)(const char*, const char*))(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    count_and_maybe_die();
    return NEXT("linkat", int (*)(int, const char*, int, const char*, int))(fromDir, from, toDir, to, flags);
}
