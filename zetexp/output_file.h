// The files an export writes, and only those: a file it replaces (the track at the chosen path,
// the settings file) is written as a new file that this export creates beside it and then moves
// over it; the error file is opened without following a link at its name and without waiting
// on a FIFO. A link that the user made on purpose at a path to be replaced is followed to the
// file it names, and that file is replaced, so that the link stays and names the new file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Owns a file stream: closes it when it goes out of scope or is reset.
struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
typedef std::unique_ptr<FILE, FileCloser> FileHandle;

// The file that a write to a path is to replace.
struct ReplaceTarget {
    // The path with the links at its last name followed to the name they finally give; the
    // path itself when no link stands there.
    std::string path;
    bool exists = false;    // a file stands there now
    unsigned mode = 0;      // its permission bits, given to the new file (0: keep the default)
    uint64_t device = 0;    // its identity, to tell it from another file; 0 when it does not exist
    uint64_t inode = 0;
};

// Looks at what a write to `path` would replace. False when that is anything but a regular file
// that this process may write (a folder, a FIFO, a device, a read-only file), when the links at
// the path go round in a loop, or when the path cannot be looked at. A path where nothing stands
// (a dangling link included: its target is made) is a target that does not exist yet.
bool FindReplaceTarget(const char* path, ReplaceTarget& target);

// Whether an open stream is the existing file of a target.
bool IsSameFile(FILE* open, const ReplaceTarget& target);
// Whether two targets are one existing file (under one name or two).
bool IsSameFile(const ReplaceTarget& a, const ReplaceTarget& b);

// Whether a file on Windows that carries this reparse tag is anything but a regular file: a
// link (a tag of the name-surrogate kind: symbolic links, junctions, mount points) or a special
// file of the Linux subsystem (a socket, a FIFO, a device). Every other tag marks a regular
// file that the system handles in its own way: a cloud-synced file, a deduplicated one, a
// compressed one.
bool ReparseTagRefused(uint32_t tag);

// A file that this export has created new, under a name that nothing held before, and that is
// its own until it has been moved over its target or discarded. Discarding removes it only while
// its name still gives the file created.
class OwnedFile {
public:
    OwnedFile() = default;
    ~OwnedFile() { reset(); }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    enum class Created { Yes, NameTaken, Failed };
    // Creates a new file at `path` for writing, never opening an existing file or a link; a
    // name that anything already holds gives NameTaken. `mode`: the permission bits to give it
    // (0: the default for a new file).
    Created Create(const std::string& path, unsigned mode);

    // Creates a new file beside `target`, in its folder, trying the names that
    // `nameAt(target.path, attempt)` gives for attempts 0, 1, ... while they are taken, a few
    // times at most (an empty name: none left). NameTaken when every name tried was taken,
    // Failed when a name could not be created for another reason. The new file takes the
    // target's permission bits.
    Created CreateBeside(const ReplaceTarget& target,
                         std::string (*nameAt)(const std::string& targetPath, int attempt));

    // Pushes the file's bytes to the disk, closes it and moves it over `target`: the move is the
    // commit point, after which the file is no longer this object's. False when any step fails;
    // the file, closed, is still this object's.
    bool MoveOver(const std::string& target);

    // Closes the file, and removes it while its name still gives the file created.
    void reset();

    FILE* get() const { return file.get(); }
    explicit operator bool() const { return !filePath.empty(); }
    const std::string& path() const { return filePath; }

private:
    bool StillAtItsName() const;

    FileHandle file;
    std::string filePath;  // empty when the object owns no file
    uint64_t device = 0, inode = 0;
};

// Opens `path` emptied for writing (text mode where the platform has one when `text`), without
// following a link at its name: null when a link, a folder, a FIFO, a device or anything but a
// regular file stands there (none of them is opened), when the file there has another name as
// well (a hard link: a second name of another file), or when it cannot be opened.
FILE* OpenOwnFileForWriting(const char* path, bool text);

// Opens the file at `path` emptied, for reading and writing ("w+b"), and held by this one stream
// until RemoveHeldFile: while it is held, every other OpenHeldFile of the path, from this
// process or another, returns null with `inUse` set and leaves the file as it is. A file that
// its holder left behind without removing it (a killed process) is no longer held: it is taken
// over. A file there that has another name as well (a hard link: a second name of another
// file) is never written: once no export holds it, its name at `path` is removed (the file keeps
// its other names and its bytes) and a new file is made there. Null with `inUse` clear: the file
// cannot be opened (a missing folder, say), or a link, a folder, a FIFO, a device or anything
// but a regular file stands at the path: none of them is opened. A file that this call created
// and then could not take is removed; one that it did not create is never removed.
//
// Windows: a file opened with no sharing cannot be opened again until it is closed; the file
// is emptied only once it is open so. Elsewhere: an exclusive flock on the open file, taken
// before it is emptied (flock locks belong to one open of the file, so two opens in one process
// exclude each other too); on a file system without locks the file is taken without one. The
// holder's removal and another's open may cross: one may open the file, then lock it only after
// its holder has removed it; such a lock holds nothing, so the path is looked up again once the
// lock is taken. Either way, a name removed between two opens is tried again.
FILE* OpenHeldFile(const char* path, bool& inUse);

// Removes a file opened by OpenHeldFile and closes its stream, holding it until its name is
// gone: elsewhere the name is removed first and the lock ends with the close; on Windows a
// file that no one shares cannot be removed while open, so it is closed first (should another
// open it in between, the removal fails and the file is the other's).
void RemoveHeldFile(FILE* file, const char* path);
