// The one way the exporter opens the files it reads: the game's templates, the .ita file, the
// images and the settings file. Only a regular file is opened, and it is read no further than
// the length it had when it was opened: a FIFO in an input's place would block the open itself
// (no writer) or never end, and a device such as /dev/zero never ends, so either would make a
// copy run forever.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zetexp.h"

class InputFile {
public:
    enum class Status {
        Opened,
        // Missing, unreadable, or not a regular file (a folder, a FIFO, a device, ...): on
        // Windows a folder cannot be opened as a file at all, so it is refused as any other
        // file that does not open, everywhere.
        Unopened,
    };

    // Looks at what the path names before opening it (a FIFO must not be opened at all), opens
    // a regular file "rb", then confirms on the open file that it is still that regular file
    // and takes its length.
    Status Open(const char* path);

    // Bytes of the length at opening not yet read.
    uint64_t Left() const { return left; }

    // Reads exactly n bytes. False when they cannot all be read: more than Left(), a read
    // error, or a file cut shorter since it was opened.
    bool Read(unsigned char* data, std::size_t n);

    // Passes over n bytes, reading them; false as Read.
    bool Skip(uint64_t n);

    // The next byte, or EOF once the length is used up or a read fails.
    int GetByte();

    void Close() { file.reset(); }

private:
    FileHandle file;
    uint64_t left = 0;
};

// How a copy from an input to the track stream ended.
enum class CopyResult { Copied, ReadFailed, WriteFailed };

// Reports a copy that stopped: a failed read as "Unable to read file " + the input's name, a
// failed write as the track stream's failure. Returns 1, a writer's result after a report.
int ReportCopyFailure(ZetExp& exporter, CopyResult result, const char* inputName);
