#include "command/execute.h"

#include <cerrno>

#include "codec/codec.h"
#include "command/archive_writer.h"
#include "command/argument_parse.h"
#include "command/extract.h"
#include "command/list.h"
#include "format/file_io.h"
#include "unlha_errors.h"

namespace unlha {

int writeErrorCode(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return UNLHA_ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ETXTBSY: return UNLHA_ERROR_CANNOT_WRITE;
    case ENOMEM: return UNLHA_ERROR_NO_MEMORY;
    default: return UNLHA_ERROR_UNKNOWN;
    }
}

namespace {

// -q: ordinary messages are dropped; failures, progress and the rest pass.
class QuietOutput : public Output {
public:
    explicit QuietOutput(Output &out)
        : out_(out)
    {}
    void line(std::string_view) override {}
    void error(std::string_view text) override { out_.error(text); }
    void progress(std::uint64_t done, std::uint64_t total) override { out_.progress(done, total); }
    void data(const std::uint8_t *bytes, std::size_t n) override { out_.data(bytes, n); }

private:
    Output &out_;
};

int dispatch(const Options &options, Output &out)
{
    try {
        switch (options.command) {
        case 'l':
        case 'v': return runList(options, out);
        case 't':
        case 'x':
        case 'e':
        case 'p': return runExtract(options, out);
        case 'a':
        case 'u':
        case 'm':
        case 'd': return runWriter(options, out);
        default: out.error("unknown command"); return UNLHA_ERROR_COMMAND;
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

} // namespace

int runCommand(const Options &options, Output &out)
{
    if (!options.quiet)
        return dispatch(options, out);
    QuietOutput quiet(out);
    return dispatch(options, quiet);
}

int runCommandLine(std::string_view line, Output &out)
{
    ParsedCommandLine parsed = parseCommandLine(line);
    if (parsed.code != 0) {
        out.error(parsed.message);
        return parsed.code;
    }
    return runCommand(parsed.options, out);
}

} // namespace unlha
