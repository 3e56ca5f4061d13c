// unlha: the LHA archiver on the command line, over the same parser and executor as the
// library's Unlha().
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "command/argument_parse.h"
#include "command/execute.h"
#include "command/temp_registry.h"
#include "format/file_io.h"
#include "unlha_errors.h"
#include "unlha_version.h"

namespace {

const char kHelp[] = "usage: unlha COMMAND [SWITCHES] ARCHIVE [FILES...]\n"
                     "\n"
                     "commands:\n"
                     "  a  add files, replacing members of the same name\n"
                     "  u  add files the archive lacks or holds an older copy of\n"
                     "  m  add files as a, then delete them\n"
                     "  d  delete members (names or wildcards)\n"
                     "  l  list members        v  list members with details\n"
                     "  t  test every member   x  extract with folders   e  extract without folders\n"
                     "     (x and e take a target folder ending in '/', or -w=FOLDER)\n"
                     "  p  print members to standard output\n"
                     "  The archive - is standard input (l v t x e p). Unix-style command words:\n"
                     "  xf (-f), xq/aq (quiet), xi (= e), xw=FOLDER, ao5 ao6 ao7 (-o5..), a0 a1 a2 (-h0..)\n"
                     "\n"
                     "switches:\n"
                     "  -o5 -o6 -o7    method -lh5- (default), -lh6-, -lh7-\n"
                     "  -z             store without compression (-lh0-)\n"
                     "  -h0 -h1 -h2    header level (default 2)\n"
                     "  -l1 .. -l9     compression level, fastest to smallest (default 5)\n"
                     "  -T<n>          compress and decode with n threads (default one per core)\n"
                     "  -jU            store names as UTF-8 (default CP932)\n"
                     "  -r             descend into folders\n"
                     "  -x             keep relative folder names\n"
                     "  -a0 -a1        leave hidden files out (default) / take every file\n"
                     "  -w<folder>     work folder for temporary files\n"
                     "  -jx<pattern>   leave out names matching the wildcard (* ?, case ignored)\n"
                     "  -f             x/e: overwrite existing files without asking\n"
                     "  -jm            x/e/p: write a MacBinary member whole, not its data fork\n"
                     "  -+             accepted, no effect\n"
                     "  --             every argument after it is a path\n"
                     "\n"
                     "exit status: 0 done, 1 some files left out (-jx, -a0, existing files kept), 2 error\n";

// Messages go out as they come, except the last failure: it waits to share one line with
// the result code, so that a failed command ends with one line saying what and why.
class ConsoleOutput : public unlha::Output {
public:
    ~ConsoleOutput() override { flushPending(); }
    void line(std::string_view text) override
    {
        FILE *to = messagesToStderr_ ? stderr : stdout;
        if ((std::fwrite(text.data(), 1, text.size(), to) != text.size() || std::fputc('\n', to) == EOF) &&
            to == stdout && stdoutError_ == 0)
            stdoutError_ = errno;
    }
    // Warnings go to stderr whatever the command: stdout carries only the listing or the data.
    void warning(std::string_view text) override
    {
        std::fflush(stdout);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    // p: standard output carries the members' data, so messages go to stderr.
    void data(const std::uint8_t *bytes, std::size_t n) override
    {
        if (std::fwrite(bytes, 1, n, stdout) != n) {
            stdoutError_ = errno;
            throw unlha::IoError(errno, "standard output: write");
        }
    }
    // The first failed write to standard output (errno), flushing what is buffered; 0 if none.
    int stdoutError()
    {
        if (std::fflush(stdout) != 0 && stdoutError_ == 0)
            stdoutError_ = errno;
        return stdoutError_;
    }
    void setMessagesToStderr(bool on) { messagesToStderr_ = on; }
    void error(std::string_view text) override
    {
        flushPending();
        pending_.assign(text);
        hasPending_ = true;
    }
    // On a terminal: "replace?" with yes / no / all / skip-all, asked on stderr and read from
    // standard input. Elsewhere nobody is asked and the file is kept.
    void setInteractive(bool on) { interactive_ = on; }
    std::optional<unlha::OverwriteAnswer> askOverwrite(std::string_view name) override
    {
        if (!interactive_)
            return std::nullopt;
        std::fflush(stdout);
        for (;;) {
            std::fprintf(stderr,
                         "%.*s exists: overwrite? [y]es / [n]o / [a]ll / [s]kip all: ", static_cast<int>(name.size()),
                         name.data());
            std::fflush(stderr);
            char buf[64];
            if (!std::fgets(buf, sizeof buf, stdin)) {
                interactive_ = false; // end of input: keep this file and the rest
                return unlha::OverwriteAnswer::SkipAll;
            }
            std::string a(buf);
            while (!a.empty() && (a.back() == '\n' || a.back() == '\r' || a.back() == ' '))
                a.pop_back();
            for (char &c : a)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (a == "y" || a == "yes")
                return unlha::OverwriteAnswer::Yes;
            if (a == "n" || a == "no" || a.empty())
                return unlha::OverwriteAnswer::No;
            if (a == "a" || a == "all")
                return unlha::OverwriteAnswer::All;
            if (a == "s" || a == "skip" || a == "skip all" || a == "skip-all")
                return unlha::OverwriteAnswer::SkipAll;
        }
    }
    void finish(int code)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "unlha: %s%serror 0x%04X: %s\n", pending_.c_str(), hasPending_ ? ": " : "",
                     static_cast<unsigned>(code), unlha_error_text(code));
        hasPending_ = false;
    }

private:
    void flushPending()
    {
        if (!hasPending_)
            return;
        std::fflush(stdout);
        std::fprintf(stderr, "unlha: %s\n", pending_.c_str());
        hasPending_ = false;
    }
    std::string pending_;
    int stdoutError_ = 0;
    bool hasPending_ = false;
    bool interactive_ = false;
    bool messagesToStderr_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    // A file-size limit (ulimit -f) fails the write with EFBIG, a disk-full code, instead of
    // ending the process; a signal that ends it removes the command's temporary files first.
    std::signal(SIGXFSZ, SIG_IGN);
    unlha::removeTempsOnSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("unlha %s (libunlha %s)\n", RENZOKU_VERSION, UNLHA_VERSION_TEXT);
        return 0;
    }
    ConsoleOutput out;
    int code;
    char command = 0;
    try {
        unlha::ParsedCommandLine parsed = unlha::parseArguments(args);
        if (parsed.code != 0) {
            out.error(parsed.message + " (unlha --help shows the syntax)");
            code = parsed.code;
        } else {
            // "-": the archive is standard input.
            parsed.options.stdinArchive = parsed.options.archive == "-";
            out.setInteractive(isatty(STDIN_FILENO) == 1 && !parsed.options.stdinArchive);
            out.setMessagesToStderr(parsed.options.command == 'p');
            command = parsed.options.command;
            code = unlha::runCommand(parsed.options, out);
        }
    } catch (const std::bad_alloc &) {
        code = UNLHA_ERROR_NO_MEMORY;
    } catch (const std::exception &e) {
        out.error(e.what());
        code = UNLHA_ERROR_INTERNAL;
    }
    // Output that could not be written is a failure of the command (l, v, t > /dev/full).
    if (const int err = out.stdoutError(); err != 0 && code < 0x8000) {
        out.error(std::string("standard output: write: ") + std::strerror(err));
        code = unlha::writeErrorCode(err);
    }
    if (code == 0)
        return 0;
    if (code < 0x8000) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     command == 'x' || command == 'e' ? "%d file(s) left out or written with a warning\n"
                                                      : "%d file(s) left out\n",
                     code);
        return 1;
    }
    out.finish(code);
    return 2;
}
