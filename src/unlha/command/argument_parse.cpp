#include "command/argument_parse.h"

#include <cctype>

#include "unlha.h"
#include "unlha_errors.h"

namespace unlha {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Letter case of switch names is ignored ("-jU" and "-ju" are one switch); the text that
// follows -w and -jx is taken as written.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i]))
            return false;
    return true;
}

bool equalsNoCase(std::string_view s, std::string_view t)
{
    return s.size() == t.size() && startsWithNoCase(s, t);
}

// Which commands a switch serves. A command refuses the switches it has no use for.
enum class SwitchUse { Unknown, Any, Adding, Writing, Extracting, Decoding, Selecting, Threads };

bool usedBy(SwitchUse use, char command)
{
    const std::string_view adding = "aum", writing = "aumd", extracting = "xe", decoding = "xep",
                           selecting = "aumlvtxep";
    switch (use) {
    case SwitchUse::Any: return true;
    case SwitchUse::Adding: return adding.find(command) != std::string_view::npos;
    case SwitchUse::Writing: return writing.find(command) != std::string_view::npos;
    case SwitchUse::Extracting: return extracting.find(command) != std::string_view::npos;
    case SwitchUse::Decoding: return decoding.find(command) != std::string_view::npos;
    case SwitchUse::Selecting: return selecting.find(command) != std::string_view::npos;
    case SwitchUse::Threads: return std::string_view("aumtxep").find(command) != std::string_view::npos;
    case SwitchUse::Unknown: break;
    }
    return false;
}

// Applies one switch and says which commands use it.
SwitchUse applySwitch(std::string_view sw, Options &o)
{
    if (equalsNoCase(sw, "-+"))
        return SwitchUse::Any; // no environment settings exist to ignore
    if (equalsNoCase(sw, "-o5")) {
        o.method = Method::Lh5;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-o6")) {
        o.method = Method::Lh6;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-o7")) {
        o.method = Method::Lh7;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-z")) {
        o.method = Method::Lh0;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-r")) {
        o.recurse = true;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-x")) {
        o.keepPaths = true;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-a0")) {
        o.includeHidden = false;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-a1")) {
        o.includeHidden = true;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-jU")) {
        o.utf8Names = true;
        return SwitchUse::Adding;
    }
    if (equalsNoCase(sw, "-jm")) {
        o.keepMacBinary = true;
        return SwitchUse::Decoding;
    }
    if (equalsNoCase(sw, "-f")) {
        o.force = true;
        return SwitchUse::Extracting;
    }
    if (sw.size() == 3 && equalsNoCase(sw.substr(0, 2), "-h") && sw[2] >= '0' && sw[2] <= '2') {
        o.headerLevel = sw[2] - '0';
        return SwitchUse::Adding;
    }
    if (sw.size() == 3 && equalsNoCase(sw.substr(0, 2), "-l") && sw[2] >= '1' && sw[2] <= '9') {
        o.level = sw[2] - '0';
        return SwitchUse::Adding;
    }
    if (sw.size() > 2 && equalsNoCase(sw.substr(0, 2), "-T")) {
        // -T1 .. -T<cores and more>; the count only sets the speed, never the archive.
        unsigned n = 0;
        for (char c : sw.substr(2)) {
            if (c < '0' || c > '9' || n > 999)
                return SwitchUse::Unknown;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n == 0)
            return SwitchUse::Unknown;
        o.threads = n;
        return SwitchUse::Threads;
    }
    if (startsWithNoCase(sw, "-jx")) {
        if (sw.size() == 3)
            return SwitchUse::Unknown; // a pattern is required
        o.excludes.emplace_back(sw.substr(3));
        return SwitchUse::Selecting;
    }
    if ((o.command == 'x' || o.command == 'e') && startsWithNoCase(sw, "-w=") && sw.size() > 3) {
        // The Unix spelling of the extract folder.
        o.targetDir = std::string(sw.substr(3));
        if (o.targetDir.back() != '/')
            o.targetDir += '/';
        return SwitchUse::Extracting;
    }
    if (startsWithNoCase(sw, "-w")) {
        // "-w" alone means no work folder: temporary files go beside the archive.
        o.workDir = std::string(sw.substr(2));
        return SwitchUse::Writing;
    }
    return SwitchUse::Unknown;
}

// The command word in the Unix style: the command letter, then modifier letters (xf, aq,
// ao7, a2, xw=out). A letter that has another meaning there than one of our switches, or none
// here, is refused with the spelling to use instead.
bool applyCommandWord(std::string_view word, Options &o, std::string &why)
{
    const char cmd = lower(word[0]);
    const bool adding = cmd == 'a' || cmd == 'u' || cmd == 'm';
    const bool extracting = cmd == 'x' || cmd == 'e';
    for (std::size_t i = 1; i < word.size(); ++i) {
        const char c = lower(word[i]);
        const auto refuse = [&](const std::string &text) {
            why = std::string("'") + word[i] + "' in the command word " + std::string(word) + ": " + text;
            return false;
        };
        if (c == 'q') {
            o.quiet = true;
        } else if (c == 'f' && extracting) {
            o.force = true;
        } else if (c == 'i' && extracting) {
            o.command = 'e'; // ignore the stored folders
        } else if (c == 'w' && extracting && i + 2 < word.size() && word[i + 1] == '=') {
            o.targetDir = std::string(word.substr(i + 2));
            if (o.targetDir.back() != '/')
                o.targetDir += '/';
            return true;
        } else if (c == 'o' && adding && i + 1 < word.size() && word[i + 1] >= '5' && word[i + 1] <= '7') {
            o.method = word[i + 1] == '5' ? Method::Lh5 : word[i + 1] == '6' ? Method::Lh6 : Method::Lh7;
            ++i;
        } else if (c >= '0' && c <= '2' && adding) {
            o.headerLevel = c - '0';
        } else if (c == 'z' && adding) {
            o.method = Method::Lh0;
        } else if (c == 'o') {
            return refuse(adding ? "-lh1- is not written; the methods are o5, o6, o7 (-o5 -o6 -o7)"
                                 : "only for a, u and m");
        } else if (c == 'x') {
            return refuse("not taken here; the switch -x keeps the folder names");
        } else if (c == 'r') {
            return refuse("not taken here; the switch -r descends into folders");
        } else if (c == 'a') {
            return refuse(
                "not taken here; the switch -a1 takes hidden files (a0 a1 a2 after a command are header levels)");
        } else if (c == 'd' && adding) {
            return refuse("not taken here; the command m deletes the files stored");
        } else if (c == 'v') {
            return refuse("not taken here; the command v lists in detail");
        } else if (c == 'w') {
            return refuse(extracting ? "the extract folder is written w=FOLDER"
                                     : "the work folder is the switch -wFOLDER");
        } else if (c == 'f' || c == 'i' || (c >= '0' && c <= '9') || c == 'z') {
            return refuse(extracting || adding ? "not used by this command" : "only for x and e, or a, u and m");
        } else {
            return refuse("unknown modifier");
        }
    }
    return true;
}

const char *commandName(char c)
{
    switch (c) {
    case 'l':
    case 'v': return "a listing";
    case 't': return "t (test)";
    case 'x':
    case 'e': return "extraction";
    case 'p': return "p (print)";
    case 'd': return "d (delete)";
    default: return "adding";
    }
}

ParsedCommandLine refuse(std::string message)
{
    ParsedCommandLine r;
    r.code = UNLHA_ERROR_COMMAND;
    r.message = std::move(message);
    return r;
}

} // namespace

bool splitCommandLine(std::string_view line, std::vector<std::string> &args)
{
    args.clear();
    std::string current;
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            current.push_back('"'); // "" inside quotes is one quote of the argument
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true; // "" is an empty argument
        } else if (isBlank(c) && !quoted) {
            if (inArgument)
                args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (quoted)
        return false;
    if (inArgument)
        args.push_back(std::move(current));
    return true;
}

ParsedCommandLine parseArguments(const std::vector<std::string> &args)
{
    if (args.empty())
        return refuse("no command given");
    const std::string &cmd = args[0];
    static constexpr std::string_view commands = "aumdlvtxep";
    if (cmd.empty() || commands.find(lower(cmd[0])) == std::string_view::npos)
        return refuse("unknown command: " + cmd);

    ParsedCommandLine r;
    Options &o = r.options;
    o.command = lower(cmd[0]);
    std::string why;
    if (!applyCommandWord(cmd, o, why))
        return refuse(why);
    bool pathsOnly = false, haveArchive = false, haveTarget = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (!pathsOnly && a == "--") {
            pathsOnly = true;
        } else if (!pathsOnly && a.size() > 1 && a[0] == '-') {
            const std::string targetBefore = o.targetDir;
            const SwitchUse use = applySwitch(a, o);
            if (targetBefore != "." && o.targetDir != targetBefore)
                return refuse("two extract folders: " + targetBefore + " and " + a);
            if (use == SwitchUse::Unknown)
                return refuse("unknown switch: " + a);
            if (!usedBy(use, o.command)) {
                if (startsWithNoCase(a, "-w") && (o.command == 'x' || o.command == 'e'))
                    return refuse("switch " + a +
                                  " is not used by extraction: the extract folder is -w=FOLDER "
                                  "or a folder argument ending in '/'");
                return refuse(std::string("switch ") + a + " is not used by " + commandName(o.command));
            }
        } else if (a.empty()) {
            return refuse("empty argument");
        } else if (!haveArchive) {
            o.archive = a;
            haveArchive = true;
        } else if ((o.command == 'x' || o.command == 'e') && !haveTarget && a.back() == '/') {
            if (o.targetDir != ".")
                return refuse("two extract folders: " + o.targetDir + " and " + a);
            o.targetDir = a;
            haveTarget = true;
        } else {
            o.files.push_back(a);
        }
    }
    if (!haveArchive)
        return refuse("no archive named");
    if ((o.command == 'a' || o.command == 'u' || o.command == 'm') && o.files.empty())
        return refuse("no files to add");
    if (o.command == 'd' && o.files.empty())
        return refuse("no members to delete");
    return r;
}

ParsedCommandLine parseCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    if (!splitCommandLine(line, args))
        return refuse("a double quote is not closed");
    return parseArguments(args);
}

} // namespace unlha
