// The Vek track exporter: the plug-in's class descriptor, the exporter object ZetExp with the
// whole state of one export, and every writer of the track stream as one of its operations.
//
// Writers return 0 on success and 1 after exactly one ReportError; callers stop at the first 1.
// No exception leaves the plug-in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls.h"
#include "hostsdk.h"
#include "output_file.h"
#include "zetwin32.h"

namespace track {
class Buffer;
}

// ---- Library face ------------------------------------------------------------------------------
extern HINSTANCE hInstance;  // this module's handle, stored by the entry point; null before
extern int controlsInit;     // 1 once the entry point has initialised the controls
extern char stringBuffer[256];  // the one buffer that GetString loads every string into

// String-table entry `id` of this module in one shared 256-character buffer that every call
// overwrites; null before the entry point has run or when the table has no such entry.
char* GetString(int id);

class ZetExpClassDesc : public ClassDesc {
public:
    int IsPublic() override;
    void* Create(BOOL loading = FALSE) override;
    const char* ClassName() override;
    SClass_ID SuperClassID() override;
    Class_ID ClassID() override;
    const char* Category() override;
};
extern ZetExpClassDesc zetExpDesc;  // the one class descriptor of the library
ClassDesc* GetZetExpDesc();

// The exporter's class id.
#define ZETEXP_CLASS_ID Class_ID(0xFB4561FAu, 0xEE797CB0u)

// ---- Geometry working records --------------------------------------------------------------------
// A triangle waiting for the partner that shares its one hidden edge.
class PendingQuad {
public:
    PendingQuad(Face& f, TVFace& tvf) : face(&f), tvFace(&tvf) {}
    virtual ~PendingQuad() = default;
    Face& GetFace() const { return *face; }
    TVFace& GetTVFace() const { return *tvFace; }

private:
    Face* face;
    TVFace* tvFace;
};

// A sector list of a smoothing-group face list: the sector index, then face record indices.
typedef std::vector<int32_t> SectorFaceList;
// One slot of the smoothing-group face lists: sector lists in order of creation.
typedef std::vector<SectorFaceList> GroupFaceList;

// Where the output is written until it takes the place of the file at `exportPath`: in the
// same folder, under a name as long as that file's own and never the same name; each attempt
// (0, 1, ...) gives another such name, for when the earlier ones are taken, and an empty name
// once there is none left.
std::string OutputPartPath(const std::string& exportPath, int attempt = 0);

// The generator of the container's padding bytes: a 32-bit linear congruential generator, the
// exporter's own so that the same seed gives the same bytes on every platform.
class PaddingGenerator {
public:
    void Seed(uint32_t seed) { state = seed; }
    // The next value, 0 to 32767.
    int Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }

private:
    uint32_t state = 0;
};

// ---- The exporter ---------------------------------------------------------------------------------
class ZetExp : public SceneExport {
public:
    ZetExp();
    ~ZetExp() override;
    ZetExp(const ZetExp&) = delete;
    ZetExp& operator=(const ZetExp&) = delete;

    // Identity.
    int ExtCount() override;
    const char* Ext(int n) override;
    const char* LongDesc() override;
    const char* ShortDesc() override;
    const char* AuthorName() override;
    const char* CopyrightMessage() override;
    const char* OtherMessage1() override;
    const char* OtherMessage2() override;
    unsigned int Version() override;
    void ShowAbout(HWND owner) override;
    int DoExport(const char* name, ExpInterface* ei, Interface* ip, BOOL suppressPrompts = FALSE,
                 DWORD options = 0) override;
    BOOL SupportsOptions(int ext, DWORD options) override;

    // Steps of the export; each returns 1 after a report, else 0.
    // The current folder, the export path, the track's base name (refused when empty or
    // too long) and the track stream's path.
    int PreparePaths(const char* name);
    // Opens the track stream for this export alone; refused when another export holds it.
    int HoldTrackStream();
    // Every section of the track into the track stream, then the output file from it.
    int WriteTrack();
    // The path of a file in the host's plug-in configuration folder, where the game's
    // templates, the settings file and the track stream lie.
    CStr PluginConfigPath(const char* fileName) const;

    // Track stream and error report.
    // Appends the TrackString of a text; a text longer than a TrackString holds is refused
    // through ReportError (result 1).
    int WriteString(const char* text);
    void ReportError(const char* message);
    // The one way a writer refuses: reports the line made from a literal printf format and its
    // values through ReportError and returns 1, so that a check and its refusal take one line:
    //     if (!mesh.tVerts) return Fail("Object %s has no mapping coordinates", name);
    int Fail(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // The message as the one line of the error file, and nothing else: for the settings file,
    // whose failure does not end the export.
    void WriteErrorFile(const char* message);
    // Removes and closes the track stream when this export holds it.
    void ReleaseTrackStream();
    // Reports that the track stream could not be written or positioned; returns 1.
    int ReportTrackStreamFailure();
    // 1 after a report when a write to the track stream has failed, else 0.
    int CheckTrackStream();

    // Container. Each returns 1 after a report, else 0.
    // Fills the stream up to whole blocks with generator bytes and sets header word 0.
    int PadToBlockSize();
    // Writes the header words over the start of the stream.
    int WriteHeader();
    // Writes the scrambled, checksummed output beside exportPath and moves it over exportPath
    // once it is complete on disk; any earlier file at exportPath is kept on a failure.
    int WriteOutputFile();
    // Reports that the output file could not be written, flushed or moved over exportPath;
    // returns 1.
    int ReportOutputFailure();

    // Settings file.
    void LoadConfig();
    void SaveConfig();

    // Options dialog.
    CStr BrowseFile(HWND owner, const char* filter, const char* defaultExtension);
    Interface* GetMaxInterface() { return ip; }
    ListBoxControl* GetSectorListBox() { return &sectorListBox; }
    ListBoxControl* GetCarPositionListBox() { return &carPositionListBox; }
    ListBoxControl* GetCheckpointListBox() { return &checkpointListBox; }
    std::list<INode*>* GetSectorNodes() { return &sectorNodes; }
    std::list<INode*>* GetCarPositionNodes() { return &carPositionNodes; }
    std::list<INode*>* GetCheckpointNodes() { return &checkpointNodes; }
    StaticControl* GetBackgroundStatic() { return &backgroundStatic; }
    StaticControl* GetSkyStatic() { return &skyStatic; }
    StaticControl* GetLensFlareStatic() { return &lensFlareStatic; }
    StaticControl* GetAnimTextureStatic() { return &animTextureStatic; }
    CStr GetBackgroundTexture() { return backgroundTexture; }
    CStr GetSkyTexture() { return skyTexture; }
    CStr GetLensFlareTexture() { return lensFlareTexture; }
    CStr GetAnimTextureFile() { return animTextureFile; }
    void SetBackgroundTexture(CStr path) { backgroundTexture = path; }
    void SetSkyTexture(CStr path) { skyTexture = path; }
    void SetLensFlareTexture(CStr path) { lensFlareTexture = path; }
    void SetAnimTextureFile(CStr path) { animTextureFile = path; }
    int GetQuadOptimization() { return quadOptimization; }
    void SetQuadOptimization(int on) { quadOptimization = on; }
    int GetAnimTexturesEnabled() { return animTexturesEnabled; }
    void SetAnimTexturesEnabled(int on) { animTexturesEnabled = on; }
    int GetCheckpointsEnabled() { return checkpointsEnabled; }
    void SetCheckpointsEnabled(int on) { checkpointsEnabled = on; }

    // Fixed sections.
    int ExportEvents();
    int ExportEmptySection1();
    int ExportLighting();
    int ExportEmptySection2();
    int ExportEmptySection3();
    int ExportBackground();
    int ExportSky();
    int ExportLensFlare();

    // Geometry section: texture table and square images.
    int ExportTrackGeometry();
    int ExportTextures();
    // Keeps the top 5, 6 and 5 bits of red, green and blue; no rounding. Defined here so that
    // the pixel copy converts a row in its own loop, without a call per texel.
    static int ToRgb565(int colour) {
        const int blue = (colour >> 3) & 0x1F;
        const int green = (colour >> 5) & 0x7E0;
        const int red = (colour >> 8) & 0xF800;
        return red | green | blue;
    }
    int WriteSquareTexture(CStr path, int edge);

    // Geometry section: sectors. The pieces of a sector go into a buffer (`out`) that the
    // sector writer hands to the track stream in one piece.
    int ExportSectors();
    int WriteLuminosity(track::Buffer& out, INode* node, Mesh& mesh);
    void InitBoundingBox(const Point3& p, Point3& min, Point3& max);
    void ExtendBoundingBox(const Point3& p, Point3& min, Point3& max);
    void WriteBoundingBoxSize(track::Buffer& out, Point3 min, Point3 max);
    void WriteBoundingBox(track::Buffer& out, Point3 min, Point3 max);

    // Scene access.
    TriObject* GetTriObject(INode* node, TimeValue t, int& deleteIt);
    // The first word of `text` at or after position `at`; `at` moves past it and past the
    // separators that follow, to the next word's first byte or the text's end. Empty when no
    // word is left.
    CStr TakeFirstWord(const CStr& text, int& at);
    int FindSectorIndex(CStr word);

    // Face records and normals.
    // 1 when the face carries smoothing group `group` (1 to 32), 0 otherwise. Defined here: the
    // face-record writers ask it many times for every face.
    int HasSmoothingGroup(const Face& face, int group) {
        if (group < 1 || group > 32) return 0;
        return (face.smGroup >> (group - 1)) & 1u ? 1 : 0;
    }
    // One face record of face `faceIndex` of the mesh: a triangle (3 corners) or a
    // quadrilateral (4 corners) of the given vertex and texture-vertex indices, its normal,
    // texture and attributes from that face; 1 after a report.
    int WriteFaceRecord(track::Buffer& out, INode* node, Mesh& mesh, int faceIndex,
                        const DWORD* vertices, const DWORD* tvIndices, int corners);
    void WriteFaceAttributes(track::Buffer& out, const Face& face);
    void WriteFaceNormal(track::Buffer& out, Point3 normal, const Face& face);
    // The mapping values of a face's corners (3 or 4 texture-vertex indices) after their
    // check; 1 after a report.
    int WriteMapping(track::Buffer& out, INode* node, Mesh& mesh, const DWORD* tvIndices,
                     int corners);
    void WriteVertexNormal(track::Buffer& out, RVertex& rv);
    void ComputeWorldFaceNormals(Mesh& mesh, const Matrix3& tm);

    // Quadrilateral pairing.
    int32_t FindQuadEdge(const Face& face);
    std::unique_ptr<PendingQuad> PairHalfQuad(Face& face, TVFace& tvFace, int32_t edgeKey);
    // The quadrilateral's four vertex indices in written order, and the matching texture-vertex
    // indices.
    void QuadCorners(const Face& face, const TVFace& tvFace, const Face& partner,
                     const TVFace& partnerTV, int32_t edgeKey, DWORD vertices[4],
                     DWORD tvIndices[4]);
    // Whether a waiting half has a corner off the shared edge (a triangle of no area may not).
    static bool HasFarCorner(const Face& partner, int32_t edgeKey);
    // Drops every half-quad still waiting (they never pair across sectors).
    void DropPendingQuads();

    // Smoothing-group face lists.
    void AddFaceToGroupList(int sectorIndex, int recordIndex, const Face& face);
    void ReleaseGroupLists();

    // Animated textures, level data, car starts, checkpoints.
    int ExportAnimatedTextures();
    int ExportLevels();
    int ExportCarStartPositions(const char* mode);
    int ExportCheckpoint(const char* mode, const char* number);

    // ---- Export state (see each field's comment) ----
    FileHandle tmpFile;         // the temporary track stream, "w+b", held by this export
    OwnedFile outFile;          // the output being written beside exportPath, this export's own
    CStr tmpPath;               // path of the temporary track stream
    CStr baseName;              // the track's base name: export file name without ".zet"
    CStr exportPath;            // the path the host asked us to write
    CStr currentDir;            // current directory at export time, ending in a separator
    Interface* ip = nullptr;    // the host interface of the running export
    bool progressStarted = false;  // the host's progress bar is up (started, not yet ended)
    ListBoxControl sectorListBox;
    ListBoxControl carPositionListBox;
    ListBoxControl checkpointListBox;
    std::list<INode*> sectorNodes;       // chosen sectors, in the list box's sorted order
    std::list<INode*> carPositionNodes;  // the 16 chosen car positions
    std::list<INode*> checkpointNodes;   // the 8 chosen checkpoints (checkpoints on only)
    int textureCount = 0;       // submaterials of the main material
    TimeValue exportTime = 0;   // scene time at which nodes are evaluated
    Mtl* mainMtl = nullptr;     // material of the first sector node
    CStr skyTexture;            // sky image, 128x128 TGA
    CStr backgroundTexture;     // background image, 256x256 TGA
    CStr lensFlareTexture;      // lens-flare image, 128x128 TGA
    CStr animTextureFile;       // animated-textures description (.ita)
    StaticControl skyStatic;
    StaticControl backgroundStatic;
    StaticControl lensFlareStatic;
    StaticControl animTextureStatic;
    int32_t header[12] = {};    // TrackFileHeader words
    // Half-quads waiting for their partner, by edge key, so that a partner is found in constant
    // time. A half that finds one waiting pairs with it at once, so no two wait with one key.
    std::unordered_map<int32_t, std::unique_ptr<PendingQuad>> pendingQuads;
    std::unique_ptr<GroupFaceList> groupLists[9];  // smoothing groups 23..31; null when empty
    int quadOptimization = 0;
    int animTexturesEnabled = 0;
    int checkpointsEnabled = 0;

    // Seed of the padding generator; 0 means "seed with the current time". Hosts and tests
    // that need byte-identical output set it.
    uint32_t paddingSeed = 0;
    PaddingGenerator padding;   // the padding generator, seeded by PadToBlockSize when it pads
};

// Called by the host's progress bar; does nothing.
DWORD WINAPI ExportProgressFn(LPVOID arg);

// A node's name as a message quotes it: empty when the host gives none.
inline const char* NameOf(INode* node) {
    const char* name = node->GetName();
    return name ? name : "";
}

// Dialog procedures.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ExportOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
