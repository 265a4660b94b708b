/* Loads libmsakit.so (argv[1]) with dlopen, as ctypes does, without libmsakit_host.so: the
 * library must bring its host routines itself. Makes, copies and releases a record through
 * dlsym'ed functions (MSAdestroy calls MyFree, MSAduplicate mystrncpy). */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "msakit.h"

#define STR_(x) #x
#define STR(x) STR_(x)

int main(int argc, char **argv) {
    void *lib;
    const char *(*version)(void);
    MSA *(*init)(void);
    void (*alloc)(MSA *, int, int, int);
    MSA *(*duplicate)(MSA *);
    void (*destroy)(MSA **);
    MSA *msa;
    MSA *copy;
    if (argc != 2) return 2;
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    /* POSIX allows converting dlsym's result to a function pointer; memcpy keeps -Wpedantic
     * quiet about it. */
    {
        void *p;
        p = dlsym(lib, "msakit_version");
        memcpy(&version, &p, sizeof p);
        p = dlsym(lib, "MSAinit");
        memcpy(&init, &p, sizeof p);
        p = dlsym(lib, "MSAalloc");
        memcpy(&alloc, &p, sizeof p);
        p = dlsym(lib, "MSAduplicate");
        memcpy(&duplicate, &p, sizeof p);
        p = dlsym(lib, "MSAdestroy");
        memcpy(&destroy, &p, sizeof p);
    }
    if (!version || !init || !alloc || !duplicate || !destroy) {
        fprintf(stderr, "dlsym: a public function is missing\n");
        return 1;
    }
    if (strcmp(version(), STR(MSAKIT_VERSION_MAJOR) "." STR(MSAKIT_VERSION_MINOR) "." STR(
                              MSAKIT_VERSION_PATCH)) != 0) {
        fprintf(stderr, "msakit_version() is %s, the header says %d.%d.%d\n", version(),
                MSAKIT_VERSION_MAJOR, MSAKIT_VERSION_MINOR, MSAKIT_VERSION_PATCH);
        return 1;
    }
    msa = init();
    alloc(msa, 1, 3, 8);
    strcpy(msa->seq[0], "AC-");
    strcpy(msa->name[0], "s1");
    copy = duplicate(msa);
    if (strcmp(copy->seq[0], "AC-") != 0 || strcmp(copy->name[0], "s1") != 0) return 1;
    destroy(&copy);
    destroy(&msa);
    if (msa != NULL || copy != NULL) return 1;
    printf("dlopen alone ok: msakit %s\n", version());
    dlclose(lib);
    return 0;
}
