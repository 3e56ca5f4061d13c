#include "command/execute.h"

#include <cerrno>

#include "codec/codec.h"
#include "command/archive_writer.h"
#include "command/command_line.h"
#include "command/extract.h"
#include "command/list.h"
#include "format/file_io.h"
#include "unlha_errors.h"

namespace unlha {

int writeErrorCode(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return UNLHA_ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ETXTBSY:
        return UNLHA_ERROR_CANNOT_WRITE;
    case ENOMEM:
        return UNLHA_ERROR_NO_MEMORY;
    default:
        return UNLHA_ERROR_UNKNOWN;
    }
}

int runCommand(const Options &options, Output &out) {
    try {
        switch (options.command) {
        case 'l':
        case 'v':
            return runList(options, out);
        case 't':
        case 'x':
        case 'e':
            return runExtract(options, out);
        case 'a':
        case 'u':
        case 'm':
        case 'd':
            return runWriter(options, out);
        default:
            out.error("unknown command");
            return UNLHA_ERROR_COMMAND;
        }
    } catch (const IoError &e) {
        // What the commands do not turn into a code themselves.
        out.error(e.what());
        return UNLHA_ERROR_UNKNOWN;
    } catch (const CodecError &e) {
        out.error(e.what());
        return UNLHA_ERROR_DAMAGED;
    }
}

int runCommandLine(std::string_view line, Output &out) {
    ParsedCommandLine parsed = parseCommandLine(line);
    if (parsed.code != 0) {
        out.error(parsed.message);
        return parsed.code;
    }
    return runCommand(parsed.options, out);
}

} // namespace unlha
