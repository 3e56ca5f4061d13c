/*
 * libunlha: an LHA (.lzh) archiver behind a small C interface.
 *
 * All text is UTF-8. Every function may be called from any thread. Calls of
 * Unlha() run at once; writers of one archive take turns through its lock.
 *
 * A host process should ignore SIGXFSZ (signal(SIGXFSZ, SIG_IGN)): a write past a
 * file-size limit then fails with EFBIG and gives UNLHA_ERROR_DISK_FULL (while
 * extracting, UNLHA_ERROR_EXTRACT_WRITE) instead of the signal ending the process
 * during a command. The library installs no signal handlers.
 */
#ifndef UNLHA_H
#define UNLHA_H

#include <stdint.h>

#if defined(_WIN32)
#define UNLHA_API __declspec(dllexport)
#else
#define UNLHA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. 0 is success; 1..32767 counts files that were named but not
 * stored although nothing failed (left out by -jx or by -a0); 0x8000 and above
 * (negative as int16_t) are errors. */
#define UNLHA_OK 0x0000
#define UNLHA_ERROR_DISK_FULL 0x8005    /* ENOSPC, EDQUOT while writing */
#define UNLHA_ERROR_CANNOT_WRITE 0x8006 /* the archive's destination cannot be written */
/* The remaining codes are listed in unlha_errors.h. */

/* Runs one command line ("u -a1 archive.lzh file ...", split on blanks;
 * double quotes keep blanks inside an argument). The messages the
 * unlha command would print go to output (cut to outputSize - 1 bytes and
 * always terminated; output may be NULL when outputSize is 0). */
UNLHA_API int16_t Unlha(const char *cmdLine, char *output, int outputSize);

/* Library version times 100 (1.00 -> 100). */
UNLHA_API int UnlhaGetVersion(void);

/* Non-zero while a thread of this process is inside Unlha(): the count of such
 * threads. */
UNLHA_API int UnLhaGetRunning(void);

/* Stores the background-mode flag and returns the previous one. The flag has
 * no other effect: this library never shows windows. */
UNLHA_API int UnLhaSetBackGroundMode(int mode);

/* Progress of the file being stored or extracted: bytes done and total.
 * Called from the thread inside Unlha(), at least once at the start and once at
 * the end of each file and in between at most every 40 ms. The callback must
 * not call Unlha() (a call on the same archive would wait for the caller's own
 * lock). NULL removes it. */
typedef void (*UnlhaProgressCallback)(uint64_t done, uint64_t total, void *user);
UNLHA_API void UnlhaSetProgressCallback(UnlhaProgressCallback callback, void *user);

#ifdef __cplusplus
}
#endif

#endif
