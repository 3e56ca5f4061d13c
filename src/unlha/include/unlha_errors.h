/* libunlha result codes (see unlha.h). Numbers are fixed: callers store and compare them. */
#ifndef UNLHA_ERRORS_H
#define UNLHA_ERRORS_H

#include "unlha.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UNLHA_ERROR_UNKNOWN 0x8000        /* an error with no better code */
#define UNLHA_ERROR_COMMAND 0x8001        /* bad command line: unknown command or switch, missing archive */
#define UNLHA_ERROR_FILE_NOT_FOUND 0x8002 /* a file to add does not exist */
#define UNLHA_ERROR_FILE_READ 0x8003      /* a file to add cannot be opened or read */
#define UNLHA_ERROR_NO_MEMORY 0x8004      /* out of memory */
/*      UNLHA_ERROR_DISK_FULL     0x8005    in unlha.h */
/*      UNLHA_ERROR_CANNOT_WRITE  0x8006    in unlha.h */
#define UNLHA_ERROR_NOT_ARCHIVE 0x8007   /* the archive file is not an LHA archive */
#define UNLHA_ERROR_DAMAGED 0x8008       /* the archive is damaged (bad header, truncated) */
#define UNLHA_ERROR_LOCKED 0x8009        /* another writer holds the archive */
#define UNLHA_ERROR_ARCHIVE_READ 0x800A  /* the archive cannot be opened or read */
#define UNLHA_ERROR_CRC 0x800B           /* a member's data fails its CRC check */
#define UNLHA_ERROR_METHOD 0x800C        /* a member uses a method this library cannot decode */
#define UNLHA_ERROR_UNSAFE_PATH 0x800D   /* a member name would leave the target folder */
#define UNLHA_ERROR_EXTRACT_WRITE 0x800E /* an extracted file cannot be written */
#define UNLHA_ERROR_NO_ARCHIVE 0x800F    /* the archive does not exist (l, v, t, x, e, d) */
#define UNLHA_ERROR_NOTHING 0x8010       /* no member or file matched */
#define UNLHA_ERROR_INTERNAL 0x8011      /* a fault inside the library */
#define UNLHA_ERROR_DELETE_SOURCE 0x8012 /* m: the archive holds the files, but one could not be deleted */
#define UNLHA_ERROR_HEADER 0x8013        /* a name or size cannot be stored at the header level asked for */

/* A short English text for a result code ("disk full"); never NULL. Codes 1..32767 give
 * "files left out", unknown codes "unknown error". */
UNLHA_API const char *unlha_error_text(int code);

#ifdef __cplusplus
}
#endif

#endif
