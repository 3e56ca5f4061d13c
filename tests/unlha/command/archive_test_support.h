// Shared by the writer tests: temporary folders, files, running command lines, and reading
// archives back with our reader and with the independent LHA tools.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "command/options.h"

namespace unlha::test {

// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A tmpfs of `bytes` mounted on a new folder (root only); unmounted at the end.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    bool mounted() const { return mounted_; }
    const std::string &path() const { return dir_.path(); }
    std::string operator/(const std::string &name) const { return dir_ / name; }
    bool remountReadOnly();

private:
    TempDir dir_;
    bool mounted_ = false;
};

bool isRoot();

void writeFile(const std::string &path, const std::string &content);
// Throws, naming the file, when it cannot be read: a missing file is never empty bytes.
std::string readFile(const std::string &path);
bool exists(const std::string &path);
// Deterministic bytes that compress to about half (a text-like mix).
std::string sampleData(std::size_t size, unsigned seed);
// Deterministic bytes that do not compress (xorshift).
std::string incompressible(std::size_t size);
// Sets a file's modification time (seconds since 1970).
void setMtime(const std::string &path, std::int64_t seconds);

// Collects what a command prints.
struct RecordingOutput : Output {
    std::string lines, errors;
    void line(std::string_view t) override { lines.append(t).push_back('\n'); }
    void error(std::string_view t) override { errors.append(t).push_back('\n'); }
};

// Collects bytes written to it (a member's decoded data).
class StringWriter : public ByteWriter {
public:
    void write(const std::uint8_t *buf, std::size_t n) override { data.append(reinterpret_cast<const char *>(buf), n); }
    std::string data;
};

// Runs an unlha command line through the library's executor.
int run(const std::string &line, RecordingOutput *out = nullptr);

// Member name -> content, read and CRC-checked by our reader. Fails the current test (and
// returns what it read) when the archive does not read cleanly.
std::map<std::string, std::string> readArchive(const std::string &archive);
// The member names in archive order.
std::vector<std::string> memberNames(const std::string &archive);

// FNV-1a (64 bits): extracted files are checked against a size and this hash.
std::uint64_t fnv1a(const std::string &bytes);

// Runs a shell command; returns its exit status, output in *output.
int shell(const std::string &command, std::string *output = nullptr);
// Files below dir (relative name -> content).
std::map<std::string, std::string> filesBelow(const std::string &dir);

// Extracts with an independent tool ("lhasa", "7zz", "bsdtar") into a fresh folder and
// returns what it wrote (relative name -> content); *status gets the tool's exit status.
std::map<std::string, std::string> extractWith(const std::string &tool, const std::string &archive,
                                               int *status = nullptr);

} // namespace unlha::test
