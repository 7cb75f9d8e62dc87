// A file stream whose position queries and seeks, or whose writes, can be made to fail on
// demand, for the tests of what a writer does when the track stream cannot tell or change its
// position, or takes nothing more as on a full disk. Reads and writes go to a real file. Built
// on glibc's fopencookie.
#pragma once

#include <cstdio>
#include <string>

namespace fixtures {

class FaultyFile {
public:
    FaultyFile() = default;
    FaultyFile(const FaultyFile&) = delete;
    FaultyFile& operator=(const FaultyFile&) = delete;

    // Opens the file at `path` created or emptied, for reading and writing, as a stream that the
    // caller owns and closes with fclose; null when the file cannot be opened. This object must
    // outlive the stream.
    FILE* Open(const std::string& path);
    // From now on every seek and position query (ftell, fseek, rewind) fails, or works again.
    void FailSeeks(bool fail) { failingSeeks = fail; }
    // From now on every write fails, or works again.
    void FailWrites(bool fail) { failingWrites = fail; }

    bool failingSeeks = false;
    bool failingWrites = false;
    int fd = -1;  // the file under the stream; -1 once closed
};

}  // namespace fixtures
