// The level section: the race data of both driving directions ("NORMAL", then "REVERSE"), each
// with three difficulty levels, built from the game's level template. The template is read in
// a fixed plan of runs: some are copied unchanged, others are skipped and replaced by the
// track's own names, its checkpoint records and its car start blocks. With checkpoints off the
// race data is reduced to placeholders around the car starts.
//
// The plan also fills header words 1 to 11: where each difficulty level starts in the output
// file, so that the game can seek to it.
#include <vector>

#include "messages.h"
#include "sections/section_io.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
const char kLevelFileName[] = "zetexp.ia";

const char kPlaceholder[] = "NEANT";
const char kHeadExtension[] = ".lev";
const char kPathExtension[] = ".bal";

// Header words that this section sets besides the level offsets.
const int32_t kHeaderWord1 = 10;
const int32_t kHeaderLength = 48;

// Words of the template in 4-byte units.
const long kWord = 4;

// Head block: the name's place (3 words), then two runs.
const long kHeadNameWords = 3;
const long kHeadRun1Words = 19;
const long kHeadRun2Words = 14;
// Between the two directions: a run of 14 words.
const long kMiddleRunWords = 14;
// With checkpoints off, the head skips 22 words and both 14-word runs come from byte 88.
const long kPlaceholderHeadSkipWords = 22;

// Path block of one direction: its name's place, a first run, then four checkpoints each
// followed by a run, and the place of the car start block (73 words, as long as the block).
struct PathPlan {
    const char* mode;
    long firstRunWords;
    const char* checkpoints[4];  // checkpoint numbers in stream order
};
const PathPlan kNormalPath = {sections::kNormal, 108, {"1", "2", "3", "0"}};
const PathPlan kReversePath = {sections::kReverse, 102, {"3", "2", "1", "0"}};
const long kPathNameWords = 3;
const long kCheckpointWords = 15;  // a checkpoint record's place, 60 bytes
const long kRunAfterCheckpointWords[4] = {19, 53, 36, 85};
const long kCarStartWords = 73;    // a car start block's place, 292 bytes

// A difficulty level of one direction: its word, the level name's suffix, the place of the
// level name (bytes), two runs around a placeholder, and the header word of its end.
struct DifficultyPlan {
    const char* word;
    const char* suffix;
    long nameBytes;
    long run1Words;
    long run2Words;
    int headerWord;
};
const DifficultyPlan kNormalLevels[3] = {{"EASY", "E.lev", 18, 7414, 637, 3},
                                         {"MEDIUM", "M.lev", 20, 7525, 637, 4},
                                         {"HARD", "H.lev", 18, 6643, 469, 5}};
const DifficultyPlan kReverseLevels[3] = {{"EASY", "E.lev", 18, 10345, 590, 6},
                                          {"MEDIUM", "M.lev", 20, 10542, 567, 7},
                                          {"HARD", "H.lev", 18, 9068, 491, 8}};
// The place of the placeholder and a level name between the two runs.
const long kPlaceholderNameBytes = 19;

// The short level blocks after both directions; no offset is taken after the last one.
struct ShortLevelPlan {
    const char* word;
    const char* suffix;
    long nameBytes;
    long runBytes;
    int headerWord;  // 0: none
};
const ShortLevelPlan kShortLevels[3] = {{"EASY", "E.lev", 18, 151, 9},
                                        {"MEDIUM", "M.lev", 20, 792, 10},
                                        {"HARD", "H.lev", 18, 683, 0}};

// Bytes of the template that a plan reads.
long PathPlanBytes(const PathPlan& path) {
    long words = kPathNameWords + path.firstRunWords + kCarStartWords;
    for (long run : kRunAfterCheckpointWords) words += kCheckpointWords + run;
    return words * kWord;
}
long LevelsPlanBytes(const DifficultyPlan (&levels)[3]) {
    long bytes = 0;
    for (const DifficultyPlan& l : levels)
        bytes += l.nameBytes + (l.run1Words + l.run2Words) * kWord + kPlaceholderNameBytes;
    return bytes;
}
long FullPlanBytes() {
    long bytes = (kHeadNameWords + kHeadRun1Words + kHeadRun2Words + kMiddleRunWords) * kWord;
    bytes += PathPlanBytes(kNormalPath) + PathPlanBytes(kReversePath);
    bytes += LevelsPlanBytes(kNormalLevels) + LevelsPlanBytes(kReverseLevels);
    for (const ShortLevelPlan& s : kShortLevels) bytes += s.nameBytes + s.runBytes;
    return bytes;
}
long PlaceholderPlanBytes() { return (kPlaceholderHeadSkipWords + kHeadRun2Words) * kWord; }

// The reverse direction's form of a name: "-" in place of its first character.
CStr ReverseName(const CStr& name) {
    return CStr("-") + name.Substr(1, name.Length() > 1 ? name.Length() - 1 : 0);
}

// The level template, read whole as far as the plan goes, with the plan's reading position.
// The template's length is checked against the plan before the first byte is written, so
// every run lies inside it. A copy is false when the track stream did not take it.
class TemplateCursor {
public:
    TemplateCursor(const std::vector<unsigned char>& bytes, FILE* stream)
        : data(bytes), out(stream) {}
    bool CopyWords(long n) { return CopyBytes(n * kWord); }
    void SkipWords(long n) { Take(n * kWord); }
    bool CopyBytes(long n) {
        const std::size_t count = Span(n);
        return track::WriteBytes(out, Take(n), count);
    }
    void SkipBytes(long n) { Take(n); }
    std::size_t Position() const { return position; }
    void Seek(std::size_t p) { position = p < data.size() ? p : data.size(); }

private:
    // Bytes of a run that lie inside the template (all of them, once the length is checked).
    std::size_t Span(long n) const {
        const std::size_t left = data.size() - position;
        return static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
    }
    const unsigned char* Take(long n) {
        const unsigned char* p = data.data() + position;
        position += Span(n);
        return p;
    }
    const std::vector<unsigned char>& data;
    FILE* out;
    std::size_t position = 0;
};
}  // namespace

int ZetExp::ExportLevels() {
    const bool full = checkpointsEnabled != 0;
    const long needed = full ? FullPlanBytes() : PlaceholderPlanBytes();

    std::vector<unsigned char> bytes(static_cast<std::size_t>(needed));
    {
        InputFile in;
        if (sections::OpenGameFile(*this, in, sections::TemplatePath(*this, kLevelFileName).data(),
                                   kLevelFileName, needed) != 0)
            return 1;
        const bool readOk = in.Read(bytes.data(), bytes.size());
        in.Close();
        if (!readOk) return ReportCopyFailure(*this, CopyResult::ReadFailed, kLevelFileName);
    }

    header[1] = kHeaderWord1;
    header[2] = kHeaderLength;
    header[11] = static_cast<int32_t>(track::kOutputKey);

    FILE* out = tmpFile.get();
    TemplateCursor ia(bytes, out);
    // Where the track stream ends now, as an offset in the output file; 1 after a report when
    // the stream cannot tell its position.
    auto recordEnd = [&](int word) -> int {
        const long position = std::ftell(out);
        if (position < 0) return ReportTrackStreamFailure();
        header[word] = static_cast<int32_t>(track::OutputOffset(position));
        return 0;
    };

    auto writeFailed = [this]() {
        return ReportCopyFailure(*this, CopyResult::WriteFailed, kLevelFileName);
    };

    const CStr reverseName = ReverseName(baseName);
    std::size_t placeholderRuns = 0;  // checkpoints off: where the 14-word runs are read

    // Head block.
    if (full) {
        if (WriteString((baseName + kHeadExtension).data()) != 0) return 1;
        ia.SkipWords(kHeadNameWords);
        if (!ia.CopyWords(kHeadRun1Words)) return writeFailed();
        if (!ia.CopyWords(kHeadRun2Words)) return writeFailed();
    } else {
        if (WriteString(kPlaceholder) != 0) return 1;
        ia.SkipWords(kPlaceholderHeadSkipWords);
        placeholderRuns = ia.Position();
        if (!ia.CopyWords(kHeadRun2Words)) return writeFailed();
    }

    // One direction: its path with checkpoints and car starts, then its three levels.
    auto direction = [&](const PathPlan& plan, const CStr& name,
                         const DifficultyPlan (&levels)[3]) -> int {
        if (full) {
            if (WriteString((name + kPathExtension).data()) != 0) return 1;
            ia.SkipWords(kPathNameWords);
            if (!ia.CopyWords(plan.firstRunWords)) return writeFailed();
            for (int i = 0; i < 4; ++i) {
                if (ExportCheckpoint(plan.mode, plan.checkpoints[i]) != 0) return 1;
                ia.SkipWords(kCheckpointWords);
                if (!ia.CopyWords(kRunAfterCheckpointWords[i])) return writeFailed();
            }
            ia.SkipWords(kCarStartWords);
        } else {
            // The placeholder in its direction's form: "NEANT", "-EANT".
            const CStr placeholder = &plan == &kNormalPath ? CStr(kPlaceholder)
                                                           : ReverseName(CStr(kPlaceholder));
            if (WriteString(placeholder.data()) != 0) return 1;
            ia.Seek(placeholderRuns);
        }
        if (ExportCarStartPositions(plan.mode) != 0) return 1;

        for (const DifficultyPlan& level : levels) {
            if (WriteString(level.word) != 0) return 1;
            if (full) {
                const CStr levelName = name + level.suffix;
                if (WriteString(levelName.data()) != 0) return 1;
                ia.SkipBytes(level.nameBytes);
                if (!ia.CopyWords(level.run1Words)) return writeFailed();
                if (WriteString(kPlaceholder) != 0) return 1;
                ia.SkipBytes(kPlaceholderNameBytes);
                if (WriteString(levelName.data()) != 0) return 1;
                if (!ia.CopyWords(level.run2Words)) return writeFailed();
            } else {
                if (WriteString(kPlaceholder) != 0 || WriteString(kPlaceholder) != 0) return 1;
            }
            if (recordEnd(level.headerWord) != 0) return 1;
        }
        return 0;
    };

    if (direction(kNormalPath, baseName, kNormalLevels) != 0) return 1;
    if (!ia.CopyWords(kMiddleRunWords)) return writeFailed();
    if (direction(kReversePath, reverseName, kReverseLevels) != 0) return 1;

    for (const ShortLevelPlan& level : kShortLevels) {
        if (WriteString(level.word) != 0) return 1;
        if (full) {
            if (WriteString((baseName + level.suffix).data()) != 0) return 1;
            ia.SkipBytes(level.nameBytes);
            if (!ia.CopyBytes(level.runBytes)) return writeFailed();
        } else {
            if (WriteString(kPlaceholder) != 0) return 1;
        }
        if (level.headerWord != 0 && recordEnd(level.headerWord) != 0) return 1;
    }
    return 0;
}
