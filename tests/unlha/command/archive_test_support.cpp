#include "archive_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command/execute.h"
#include "format/archive_file.h"
#include "format/archive_reader.h"

namespace fs = std::filesystem;

namespace unlha::test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "unlha-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

SmallFileSystem::SmallFileSystem(std::size_t bytes)
{
    if (!isRoot())
        return;
    const std::string opts = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = ::mount("unlha-test", dir_.path().c_str(), "tmpfs", 0, opts.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        ::umount2(dir_.path().c_str(), MNT_DETACH);
}

bool SmallFileSystem::remountReadOnly()
{
    return mounted_ && ::mount("unlha-test", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool isRoot()
{
    return geteuid() == 0;
}

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!f.good())
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad())
        throw std::runtime_error("cannot read " + path);
    return s.str();
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string sampleData(std::size_t size, unsigned seed)
{
    static const char *words[] = {"archive ", "member ", "header ", "level ", "method ",
                                  "crc ",     "\n",      "data ",   "end ",   "mark "};
    std::string s;
    s.reserve(size + 16);
    std::uint32_t x = seed * 2654435761u + 1;
    while (s.size() < size) {
        x = x * 1664525u + 1013904223u;
        if ((x >> 28) < 6)
            s += words[(x >> 16) % 10];
        else
            s.push_back(static_cast<char>(x >> 8)); // noise keeps it from shrinking too well
    }
    s.resize(size);
    return s;
}

void setMtime(const std::string &path, std::int64_t seconds)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat");
}

int run(const std::string &line, RecordingOutput *out)
{
    RecordingOutput local;
    return runCommandLine(line, out ? *out : local);
}

std::string incompressible(std::size_t n)
{
    std::string s(n, '\0');
    std::uint64_t x = 88172645463325252ull;
    for (char &c : s) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    return s;
}

std::map<std::string, std::string> readArchive(const std::string &archive)
{
    std::map<std::string, std::string> members;
    OpenedArchive a = openArchive(archive);
    EXPECT_EQ(a.code, 0) << archive << ": " << a.message;
    if (a.code != 0)
        return members;
    EXPECT_TRUE(a.scan.ok()) << archive << ": " << a.scan.error;
    for (const MemberHeader &h : a.scan.members) {
        StringWriter w;
        MemberDecode d = decodeMember(*a.source, h, w);
        EXPECT_TRUE(d.crcOk) << archive << ": " << h.path;
        members[h.path] = std::move(w.data);
    }
    return members;
}

std::vector<std::string> memberNames(const std::string &archive)
{
    std::vector<std::string> names;
    OpenedArchive a = openArchive(archive);
    for (const MemberHeader &h : a.scan.members)
        names.push_back(h.path);
    return names;
}

std::uint64_t fnv1a(const std::string &bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

int shell(const std::string &command, std::string *output)
{
    std::string full = command + " 2>&1";
    FILE *p = ::popen(full.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int status = ::pclose(p);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> filesBelow(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).generic_string()] = readFile(e.path().string());
    return files;
}

std::map<std::string, std::string> extractWith(const std::string &tool, const std::string &archive, int *status)
{
    TempDir dir;
    std::string command;
    if (tool == "lhasa")
        command = "cd '" + dir.path() + "' && lhasa xfq '" + archive + "'";
    else if (tool == "7zz")
        command = "7zz x -y -bd '-o" + dir.path() + "' '" + archive + "'";
    else
        command = "bsdtar -xf '" + archive + "' -C '" + dir.path() + "'";
    std::string output;
    int s = shell(command, &output);
    if (status)
        *status = s;
    return filesBelow(dir.path());
}

} // namespace unlha::test
