// The scene file of the headless host: a JSON text that describes a scene (nodes, their
// objects and meshes, materials and maps) and the choices a user makes in the exporter's
// options dialog. The reader is strict: an unknown field, a value of the wrong type, a name
// that refers to nothing or an index out of range refuses the whole file with one line that
// names the file and the place.
//
//   {
//     "materials": [
//       {"name": "Track", "type": "multi", "submaterials": ["Road", null]},
//       {"name": "Road", "type": "standard",
//        "diffuse": {"type": "bitmap", "path": "road.tga"}}
//     ],
//     "nodes": [
//       {"name": "Sector01", "object": "mesh", "material": "Track", "userProps": "ALL",
//        "transform": [[1,0,0], [0,1,0], [0,0,1], [10,0,0]],
//        "mesh": {"vertices": [[0,0,0], [1,0,0], [0,1,0]],
//                 "faces": [{"vertices": [0,1,2], "smoothing": [32], "edges": [1,1,0],
//                            "materialId": 0}],
//                 "textureVertices": [[0,0], [1,0], [0,1]],
//                 "textureFaces": [[0,1,2]],
//                 "weights": [255, 255, 128]}}
//     ],
//     "export": {"output": "oval.zet", "sectors": ["Sector01"], "background": "bg.tga"}
//   }
//
// Relative paths (bitmaps, images, the animated-textures file, the output) are taken from
// the scene file's folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "memscene.h"

namespace scenefile {

// What the user picks in the options dialog. Absent values leave the dialog as the exporter
// shows it (paths restored from its settings file); absent switches are played as off.
struct Choices {
    std::optional<std::string> output;
    std::optional<std::vector<std::string>> sectors;
    std::optional<std::vector<std::string>> carPositions;
    std::optional<std::vector<std::string>> checkpoints;
    std::optional<std::string> background;
    std::optional<std::string> sky;
    std::optional<std::string> lensFlare;
    std::optional<std::string> animTextureFile;
    std::optional<bool> animatedTextures;
    std::optional<bool> quadOptimization;
    std::optional<bool> checkpointsEnabled;
};

// Builds the scene and the choices from a scene file's text. `fileName` names the file in
// messages; relative paths are resolved against `baseDir` (empty: left as they are).
// Returns an empty string on success, else the one line that tells what is wrong; the scene
// may then hold part of the file and is to be dropped.
std::string Parse(const std::string& text, const std::string& fileName, const std::string& baseDir,
                  mem::Scene& scene, Choices& choices);

// Reads the file at `path` as it parses it (through a bounded buffer, no further than its
// length when opened), resolving relative paths against its folder. Anything but a regular
// file is refused before it is opened.
std::string Load(const std::string& path, mem::Scene& scene, Choices& choices);

// The names of `names` that the options dialog cannot offer (not a geometric object directly
// under the scene root), in the order given. The dialog's list holds a name once per such
// object: a name given more times than that is returned for each mention beyond them.
std::vector<std::string> NamesNotOffered(mem::Scene& scene, const std::vector<std::string>& names);

}  // namespace scenefile
