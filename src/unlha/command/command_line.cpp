#include "command/command_line.h"

#include <cctype>

#include "unlha.h"
#include "unlha_errors.h"

namespace unlha {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 0x7F, as in non-ASCII names.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Letter case of switch names is ignored ("-jU" and "-ju" are one switch); the text that
// follows -w and -jx is taken as written.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    // Keeps s[i] below within range when the argument is shorter than the prefix.
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i])) return false;
    return true;
}

bool equalsNoCase(std::string_view s, std::string_view t) {
    return s.size() == t.size() && startsWithNoCase(s, t);
}

// Applies one switch; returns false when it is not one of ours.
bool applySwitch(std::string_view sw, Options &o) {
    if (equalsNoCase(sw, "-+")) return true;   // no environment settings exist to ignore
    if (equalsNoCase(sw, "-o5")) { o.method = Method::Lh5; return true; }
    if (equalsNoCase(sw, "-o6")) { o.method = Method::Lh6; return true; }
    if (equalsNoCase(sw, "-o7")) { o.method = Method::Lh7; return true; }
    if (equalsNoCase(sw, "-z")) { o.method = Method::Lh0; return true; }
    if (equalsNoCase(sw, "-r")) { o.recurse = true; return true; }
    if (equalsNoCase(sw, "-x")) { o.keepPaths = true; return true; }
    if (equalsNoCase(sw, "-a0")) { o.includeHidden = false; return true; }
    if (equalsNoCase(sw, "-a1")) { o.includeHidden = true; return true; }
    if (equalsNoCase(sw, "-jU")) { o.utf8Names = true; return true; }
    if (sw.size() == 3 && equalsNoCase(sw.substr(0, 2), "-h") && sw[2] >= '0' && sw[2] <= '2') {
        o.headerLevel = sw[2] - '0';
        return true;
    }
    if (sw.size() == 3 && equalsNoCase(sw.substr(0, 2), "-l") && sw[2] >= '1' && sw[2] <= '9') {
        o.level = sw[2] - '0';
        return true;
    }
    if (sw.size() > 2 && equalsNoCase(sw.substr(0, 2), "-T")) {
        // -T1 .. -T<cores and more>; the count only sets the speed, never the archive.
        unsigned n = 0;
        for (char c : sw.substr(2)) {
            if (c < '0' || c > '9' || n > 999) return false;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n == 0) return false;
        o.threads = n;
        return true;
    }
    if (startsWithNoCase(sw, "-jx")) {
        if (sw.size() == 3) return false;   // a pattern is required
        o.excludes.emplace_back(sw.substr(3));
        return true;
    }
    if (startsWithNoCase(sw, "-w")) {
        // "-w" alone means no work folder: temporary files go beside the archive.
        o.workDir = std::string(sw.substr(2));
        return true;
    }
    return false;
}

// Starts from a fresh result, so options filled in before the error are dropped and do not reach
// the caller.
ParsedCommandLine refuse(std::string message) {
    ParsedCommandLine r;
    r.code = UNLHA_ERROR_COMMAND;
    r.message = std::move(message);
    return r;
}

} // namespace

// Quotes may open and close in the middle of an argument: my" "file gives the single argument "my
// file". A backslash is an ordinary character. On a false return, args still holds the arguments
// completed before the open quote.
bool splitCommandLine(std::string_view line, std::vector<std::string> &args) {
    args.clear();
    std::string current;
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Applies only while a quote is open, so it must be tested before the plain quote below. A
        // lone "" opens and closes instead, and gives an empty argument.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            current.push_back('"');   // "" inside quotes is one quote of the argument
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;   // "" is an empty argument
        } else if (isBlank(c) && !quoted) {
            if (inArgument) args.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // argument is collected.
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (quoted) return false;
    if (inArgument) args.push_back(std::move(current));
    return true;
}

ParsedCommandLine parseArguments(const std::vector<std::string> &args) {
    if (args.empty()) return refuse("no command given");
    const std::string &cmd = args[0];
    static constexpr std::string_view commands = "aumdlvtxe";
    if (cmd.size() != 1 || commands.find(lower(cmd[0])) == std::string_view::npos)
        return refuse("unknown command: " + cmd);

    ParsedCommandLine r;
    Options &o = r.options;
    o.command = lower(cmd[0]);
    bool pathsOnly = false, haveArchive = false, haveTarget = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (!pathsOnly && a == "--") {
            pathsOnly = true;
        } else if (!pathsOnly && a.size() > 1 && a[0] == '-') {
            if (!applySwitch(a, o)) return refuse("unknown switch: " + a);
        } else if (a.empty()) {
            return refuse("empty argument");
        } else if (!haveArchive) {
            o.archive = a;
            haveArchive = true;
        } else if ((o.command == 'x' || o.command == 'e') && !haveTarget && a.back() == '/') {
            o.targetDir = a;
            haveTarget = true;
        } else {
            o.files.push_back(a);
        }
    }
    if (!haveArchive) return refuse("no archive named");
    if ((o.command == 'a' || o.command == 'u' || o.command == 'm') && o.files.empty())
        return refuse("no files to add");
    if (o.command == 'd' && o.files.empty()) return refuse("no members to delete");
    return r;
}

ParsedCommandLine parseCommandLine(std::string_view line) {
    std::vector<std::string> args;
    if (!splitCommandLine(line, args)) return refuse("a double quote is not closed");
    return parseArguments(args);
}

} // namespace unlha
