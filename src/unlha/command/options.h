// One parsed unlha command line: what the command and the Unlha() function run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/codec.h"

namespace unlha {

struct Options {
    char command = 0;                  // a u m d l v t x e p
    std::optional<Method> method;      // -o5 -o6 -o7 -z; unset = -lh5-
    int headerLevel = 2;               // -h0 -h1 -h2
    int level = 5;                     // -l1 .. -l9
    unsigned threads = 0;              // -T<n>: compressing and decoding threads; 0 = one per core
    bool utf8Names = false;            // -jU
    bool recurse = false;              // -r
    bool keepPaths = false;            // -x
    bool includeHidden = false;        // -a1 (default -a0: hidden files are left out)
    std::string workDir;               // -w<folder>, empty = beside the archive
    std::vector<std::string> excludes; // -jx<pattern>, * and ?, letter case ignored
    bool force = false;                // -f: x/e replace existing files without asking
    bool quiet = false;                // -q: no ordinary messages, no questions
    bool keepMacBinary = false;        // -jm: x/e/p write a MacBinary member whole, not its data fork
    bool stdinArchive = false;         // the archive "-" is standard input (the unlha command only)
    std::string archive;
    std::string targetDir = ".";    // x/e: a folder argument ending in '/', else "."
    std::vector<std::string> files; // names to add, or member patterns to extract/list
    int lockWaitMs = 2000;          // how long a writer waits for another writer's lock
};

// The answer to "overwrite?" for an existing file.
enum class OverwriteAnswer { Yes, No, All, SkipAll };

// Where a command's messages go: the unlha command prints them, Unlha() collects them.
struct Output {
    virtual ~Output() = default;
    virtual void line(std::string_view text) = 0;  // an ordinary message (stdout)
    virtual void error(std::string_view text) = 0; // a failure (stderr)
    // Something left out or kept that the user should know of, the command going on (stderr
    // for the unlha command, whose stdout carries only the listing or the data; Unlha()
    // collects it with the other messages).
    virtual void warning(std::string_view text) { line(text); }
    // Member data printed by p (stdout); a write that fails throws IoError with its errno.
    virtual void data(const std::uint8_t *bytes, std::size_t n)
    {
        (void)bytes;
        (void)n;
    }
    // Bytes done of the file being stored or extracted, out of total. Called at the start and
    // at the end of each file and as often as the codec reports in between; receivers that
    // pass it on throttle it themselves.
    virtual void progress(std::uint64_t done, std::uint64_t total)
    {
        (void)done;
        (void)total;
    }
    // Asks whether the existing file `name` is to be replaced; nullopt when nobody can be
    // asked (Unlha(), no terminal): the file is then kept.
    virtual std::optional<OverwriteAnswer> askOverwrite(std::string_view name)
    {
        (void)name;
        return std::nullopt;
    }
};

} // namespace unlha
