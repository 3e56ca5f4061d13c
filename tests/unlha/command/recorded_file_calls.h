// A test program linked with recorded_file_calls.cpp gets these definitions of the library's
// file calls (format/file_calls.h) in place of the plain ones: each call still goes to the
// real file system, and while a FileCallRecording lives, every change under its folder is
// kept in order, with what it wrote. It can also make the disk fill up after some bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace unlha::test {

struct FileOp {
    enum Kind {
        Create,     // a new empty file named `path`
        Write,      // `bytes` at `offset` of file `file`
        Truncate,   // file `file` cut or extended to `offset` bytes
        Sync,       // fdatasync or fsync of file `file`
        SyncFolder, // fsync of folder `path` ("" = the recorded folder itself)
        Rename,     // `path` -> `to` (file `file`), replacing `to`
        Link,       // `to` becomes a second name of `path` (file `file`)
        Unlink,     // name `path` (file `file`) removed
    };
    Kind kind;
    int file = -1;        // which file: numbered in the order first seen
    std::string path, to; // relative to the recorded folder
    std::uint64_t offset = 0;
    std::string bytes;
};

const char *kindName(FileOp::Kind k);

// Applies a Write or Truncate to `content` (the file's bytes); false for other kinds.
bool replay(const FileOp &op, std::string &content);

// Records the file calls the library makes under `folder` (absolute) from construction to
// destruction. Files already there count as synced: `initial` holds their names and contents.
// Only one recording at a time.
class FileCallRecording {
public:
    explicit FileCallRecording(std::string folder);
    ~FileCallRecording();
    FileCallRecording(const FileCallRecording &) = delete;
    FileCallRecording &operator=(const FileCallRecording &) = delete;

    // From now on writes that grow files under the folder get only `bytes` more space in all;
    // the write that reaches the limit is cut short and the next one fails with ENOSPC.
    void limitSpace(std::uint64_t bytes);
    // Calls `act` after each change recorded from now on (with the change): a fault put in at a
    // chosen point of the command, such as another program touching a file.
    void onChange(std::function<void(const FileOp &)> act);
    // Bytes by which writes grew files under the folder so far.
    std::uint64_t grown() const;

    const std::vector<FileOp> &ops() const;
    // name -> file number and file number -> content before the first call.
    const std::map<std::string, int> &initialNames() const;
    const std::map<int, std::string> &initialContents() const;
};

} // namespace unlha::test
