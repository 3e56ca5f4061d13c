#include "unlha_errors.h"

extern "C" const char *unlha_error_text(int code)
{
    // Callers may hand the code over as int16_t (errors negative) or as an unsigned number;
    // anything outside both is no result code.
    if (code < -0x8000 || code > 0xFFFF)
        return "unknown result code";
    code &= 0xFFFF;
    if (code == UNLHA_OK)
        return "done";
    if (code < 0x8000)
        return "files left out";
    switch (code) {
    case UNLHA_ERROR_UNKNOWN: return "unknown error";
    case UNLHA_ERROR_COMMAND: return "bad command line";
    case UNLHA_ERROR_FILE_NOT_FOUND: return "file to add not found";
    case UNLHA_ERROR_FILE_READ: return "file to add cannot be read";
    case UNLHA_ERROR_NO_MEMORY: return "out of memory";
    case UNLHA_ERROR_DISK_FULL: return "disk full";
    case UNLHA_ERROR_CANNOT_WRITE: return "archive destination cannot be written";
    case UNLHA_ERROR_NOT_ARCHIVE: return "not an LHA archive";
    case UNLHA_ERROR_DAMAGED: return "archive damaged";
    case UNLHA_ERROR_LOCKED: return "archive locked by another writer";
    case UNLHA_ERROR_ARCHIVE_READ: return "archive cannot be read";
    case UNLHA_ERROR_CRC: return "CRC error";
    case UNLHA_ERROR_METHOD: return "unsupported method";
    case UNLHA_ERROR_UNSAFE_PATH: return "unsafe member name";
    case UNLHA_ERROR_EXTRACT_WRITE: return "extracted file cannot be written";
    case UNLHA_ERROR_NO_ARCHIVE: return "archive not found";
    case UNLHA_ERROR_NOTHING: return "nothing matched";
    case UNLHA_ERROR_INTERNAL: return "internal error";
    case UNLHA_ERROR_DELETE_SOURCE: return "stored file could not be deleted";
    case UNLHA_ERROR_HEADER: return "name or size too large for the header level";
    default: return "unknown result code";
    }
}
