// The level section: the race data of both driving directions ("NORMAL", then "REVERSE"), each
// with three difficulty levels, built from the game's level template. The template is read in
// a fixed plan of runs: some are copied unchanged, others are skipped and replaced by the
// track's own names, its checkpoint records and its car start blocks. With checkpoints off the
// race data is reduced to placeholders around the car starts.
//
// The plan also fills header words 1 to 11: where each difficulty level starts in the output
// file, so that the game can seek to it.
//
// Each plan is one table of steps below. The same table gives how much of the template must be
// there (checked before the first byte is written) and drives the writer.
#include <vector>

#include "sections/section_io.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
const char kLevelFileName[] = "zetexp.ia";

// What an absent part holds, and its reverse-direction form ("-" for its first character).
const char kPlaceholder[] = "NEANT";
const char kReversePlaceholder[] = "-EANT";

// Header words that this section sets besides the level offsets.
const int32_t kHeaderWord1 = 10;
const int32_t kHeaderLength = 48;

// ---- Steps ------------------------------------------------------------------------------------

enum class StepKind {
    Copy,        // copy `count` template bytes to the track stream unchanged
    Skip,        // read past `count` template bytes
    Back,        // put the template back to byte `count`, to read a run again
    Name,        // write the TrackString of the base name `base` followed by `text`
    Checkpoint,  // write the checkpoint record of direction `mode` and number `text`
    CarStarts,   // write the car start block of direction `mode`
    BlockEnd,    // store where the track stream ends, as an output offset, in header word `count`
};

// Which name a Name step starts with: none (a fixed text), the track's base name, or the base
// name's reverse-direction form.
enum class Base { None, Track, Reverse };

struct Step {
    StepKind kind;
    long count;
    const char* text;
    Base base;
    const char* mode;
};

// Template runs in 4-byte words or in single bytes.
const long kWord = 4;
constexpr Step CopyWords(long n) { return {StepKind::Copy, n * kWord, "", Base::None, ""}; }
constexpr Step CopyBytes(long n) { return {StepKind::Copy, n, "", Base::None, ""}; }
constexpr Step SkipWords(long n) { return {StepKind::Skip, n * kWord, "", Base::None, ""}; }
constexpr Step SkipBytes(long n) { return {StepKind::Skip, n, "", Base::None, ""}; }
constexpr Step BackTo(long byte) { return {StepKind::Back, byte, "", Base::None, ""}; }
constexpr Step Text(const char* text) { return {StepKind::Name, 0, text, Base::None, ""}; }
constexpr Step TrackName(const char* suffix) {
    return {StepKind::Name, 0, suffix, Base::Track, ""};
}
constexpr Step ReverseName(const char* suffix) {
    return {StepKind::Name, 0, suffix, Base::Reverse, ""};
}
constexpr Step Checkpoint(const char* mode, const char* number) {
    return {StepKind::Checkpoint, 0, number, Base::None, mode};
}
constexpr Step CarStarts(const char* mode) {
    return {StepKind::CarStarts, 0, "", Base::None, mode};
}
constexpr Step BlockEnd(int headerWord) {
    return {StepKind::BlockEnd, headerWord, "", Base::None, ""};
}

// A record or block takes the place of a template run as long: 15 words for a checkpoint
// record (60 bytes), 73 for a car start block (292 bytes).
const long kCheckpointWords = 15;
const long kCarStartWords = 73;

using sections::kNormal;
using sections::kReverse;

// ---- The plans --------------------------------------------------------------------------------

// Checkpoints on. Each name skip is as long as the names written in its place when the base
// name has 7 characters: 3 words for a head or path name, 18 or 20 bytes for a difficulty word
// and a level name, 19 bytes for the placeholder and a level name.
constexpr Step kFullPlan[] = {
    // Head.
    TrackName(".lev"), SkipWords(3), CopyWords(19), CopyWords(14),

    // NORMAL path, with checkpoints 1, 2, 3, 0 and the car starts.
    TrackName(".bal"), SkipWords(3), CopyWords(108),
    Checkpoint(kNormal, "1"), SkipWords(kCheckpointWords), CopyWords(19),
    Checkpoint(kNormal, "2"), SkipWords(kCheckpointWords), CopyWords(53),
    Checkpoint(kNormal, "3"), SkipWords(kCheckpointWords), CopyWords(36),
    Checkpoint(kNormal, "0"), SkipWords(kCheckpointWords), CopyWords(85),
    SkipWords(kCarStartWords), CarStarts(kNormal),

    // NORMAL levels: the difficulty word, then the level name twice, around the placeholder.
    Text("EASY"), TrackName("E.lev"), SkipBytes(18), CopyWords(7414),
    Text(kPlaceholder), SkipBytes(19), TrackName("E.lev"), CopyWords(637), BlockEnd(3),
    Text("MEDIUM"), TrackName("M.lev"), SkipBytes(20), CopyWords(7525),
    Text(kPlaceholder), SkipBytes(19), TrackName("M.lev"), CopyWords(637), BlockEnd(4),
    Text("HARD"), TrackName("H.lev"), SkipBytes(18), CopyWords(6643),
    Text(kPlaceholder), SkipBytes(19), TrackName("H.lev"), CopyWords(469), BlockEnd(5),

    // Between the two directions.
    CopyWords(14),

    // REVERSE path, with checkpoints 3, 2, 1, 0 and the car starts.
    ReverseName(".bal"), SkipWords(3), CopyWords(102),
    Checkpoint(kReverse, "3"), SkipWords(kCheckpointWords), CopyWords(19),
    Checkpoint(kReverse, "2"), SkipWords(kCheckpointWords), CopyWords(53),
    Checkpoint(kReverse, "1"), SkipWords(kCheckpointWords), CopyWords(36),
    Checkpoint(kReverse, "0"), SkipWords(kCheckpointWords), CopyWords(85),
    SkipWords(kCarStartWords), CarStarts(kReverse),

    // REVERSE levels.
    Text("EASY"), ReverseName("E.lev"), SkipBytes(18), CopyWords(10345),
    Text(kPlaceholder), SkipBytes(19), ReverseName("E.lev"), CopyWords(590), BlockEnd(6),
    Text("MEDIUM"), ReverseName("M.lev"), SkipBytes(20), CopyWords(10542),
    Text(kPlaceholder), SkipBytes(19), ReverseName("M.lev"), CopyWords(567), BlockEnd(7),
    Text("HARD"), ReverseName("H.lev"), SkipBytes(18), CopyWords(9068),
    Text(kPlaceholder), SkipBytes(19), ReverseName("H.lev"), CopyWords(491), BlockEnd(8),

    // Short levels, named after the track; no offset is taken after the last one.
    Text("EASY"), TrackName("E.lev"), SkipBytes(18), CopyBytes(151), BlockEnd(9),
    Text("MEDIUM"), TrackName("M.lev"), SkipBytes(20), CopyBytes(792), BlockEnd(10),
    Text("HARD"), TrackName("H.lev"), SkipBytes(18), CopyBytes(683),
};

// Checkpoints off: placeholders around the car starts, the template's 14-word run at byte 88
// copied twice, and the level offsets taken at the same block ends as in the full plan.
const long kPlaceholderRunAt = 22 * kWord;
constexpr Step kPlaceholderPlan[] = {
    Text(kPlaceholder), SkipBytes(kPlaceholderRunAt), CopyWords(14),

    Text(kPlaceholder), BackTo(kPlaceholderRunAt), CarStarts(kNormal),
    Text("EASY"), Text(kPlaceholder), Text(kPlaceholder), BlockEnd(3),
    Text("MEDIUM"), Text(kPlaceholder), Text(kPlaceholder), BlockEnd(4),
    Text("HARD"), Text(kPlaceholder), Text(kPlaceholder), BlockEnd(5),

    CopyWords(14),

    Text(kReversePlaceholder), CarStarts(kReverse),
    Text("EASY"), Text(kPlaceholder), Text(kPlaceholder), BlockEnd(6),
    Text("MEDIUM"), Text(kPlaceholder), Text(kPlaceholder), BlockEnd(7),
    Text("HARD"), Text(kPlaceholder), Text(kPlaceholder), BlockEnd(8),

    Text("EASY"), Text(kPlaceholder), BlockEnd(9),
    Text("MEDIUM"), Text(kPlaceholder), BlockEnd(10),
    Text("HARD"), Text(kPlaceholder),
};

// A plan's steps in order.
struct Plan {
    const Step* first;
    const Step* last;
    constexpr const Step* begin() const { return first; }
    constexpr const Step* end() const { return last; }
};
template <std::size_t N>
constexpr Plan PlanOf(const Step (&steps)[N]) {
    return {steps, steps + N};
}

// Bytes of the template that a plan reads: as far as its furthest run reaches.
constexpr long TemplateBytes(Plan plan) {
    long at = 0, reach = 0;
    for (const Step& step : plan) {
        if (step.kind == StepKind::Copy || step.kind == StepKind::Skip) at += step.count;
        if (step.kind == StepKind::Back) at = step.count;
        if (at > reach) reach = at;
    }
    return reach;
}
// The game's level template is laid out for these plans: a miscounted run shows here.
static_assert(TemplateBytes(PlanOf(kFullPlan)) == 225292, "full plan of the level template");
static_assert(TemplateBytes(PlanOf(kPlaceholderPlan)) == 144, "placeholder plan");

// ---- The writer -------------------------------------------------------------------------------

// The reverse direction's form of a name: "-" in place of its first character.
CStr ReverseForm(const CStr& name) {
    return CStr("-") + name.Substr(1, name.Length() > 1 ? name.Length() - 1 : 0);
}

// The part of the level template that a plan reads, `bytes` long, into `levelTemplate`; 1 after
// a report when the template is missing, unreadable or shorter.
int ReadLevelTemplate(ZetExp& exporter, long bytes, std::vector<unsigned char>& levelTemplate) {
    InputFile in;
    if (sections::OpenGameFile(exporter, in,
                               exporter.PluginConfigPath(kLevelFileName).data(),
                               kLevelFileName, bytes) != 0)
        return 1;
    levelTemplate.resize(static_cast<std::size_t>(bytes));
    const bool read = in.Read(levelTemplate.data(), levelTemplate.size());
    in.Close();
    return read ? 0 : ReportCopyFailure(exporter, CopyResult::ReadFailed, kLevelFileName);
}

// Runs a plan's steps over the template read for it: every run lies inside it.
class LevelWriter {
public:
    LevelWriter(ZetExp& exporter, const std::vector<unsigned char>& levelTemplate)
        : exp(exporter), tpl(levelTemplate), reverseName(ReverseForm(exporter.baseName)) {}

    // 0 once the step is done, 1 after a report.
    int Run(const Step& step) {
        switch (step.kind) {
            case StepKind::Copy: return Copy(static_cast<std::size_t>(step.count));
            case StepKind::Skip: at += static_cast<std::size_t>(step.count); return 0;
            case StepKind::Back: at = static_cast<std::size_t>(step.count); return 0;
            case StepKind::Name: return WriteName(step.base, step.text);
            case StepKind::Checkpoint: return exp.ExportCheckpoint(step.mode, step.text);
            case StepKind::CarStarts: return exp.ExportCarStartPositions(step.mode);
            case StepKind::BlockEnd: return RecordBlockEnd(static_cast<int>(step.count));
        }
        return 0;
    }

private:
    int Copy(std::size_t n) {
        const unsigned char* run = tpl.data() + at;
        at += n;
        if (track::WriteBytes(exp.tmpFile.get(), run, n)) return 0;
        return ReportCopyFailure(exp, CopyResult::WriteFailed, kLevelFileName);
    }

    int WriteName(Base base, const char* text) {
        if (base == Base::None) return exp.WriteString(text);
        return exp.WriteString(((base == Base::Track ? exp.baseName : reverseName) + text).data());
    }

    // Where the track stream ends now, as an offset in the output file.
    int RecordBlockEnd(int headerWord) {
        const int64_t position = FilePosition(exp.tmpFile.get());
        if (position < 0) return exp.ReportTrackStreamFailure();
        exp.header[headerWord] = static_cast<int32_t>(track::OutputOffset(position));
        return 0;
    }

    ZetExp& exp;
    const std::vector<unsigned char>& tpl;
    const CStr reverseName;
    std::size_t at = 0;  // reading position in the template
};
}  // namespace

int ZetExp::ExportLevels() {
    const Plan plan = checkpointsEnabled != 0 ? PlanOf(kFullPlan) : PlanOf(kPlaceholderPlan);
    std::vector<unsigned char> levelTemplate;
    if (ReadLevelTemplate(*this, TemplateBytes(plan), levelTemplate) != 0) return 1;

    header[1] = kHeaderWord1;
    header[2] = kHeaderLength;
    header[11] = static_cast<int32_t>(track::kOutputKey);

    LevelWriter writer(*this, levelTemplate);
    for (const Step& step : plan)
        if (writer.Run(step) != 0) return 1;
    return 0;
}
