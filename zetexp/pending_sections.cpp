// Placeholder bodies, removed as the real ones are written.
#include "zetexp.h"

// Each section writer here returns 0 and writes nothing; 0 is the result that WriteString and
// CheckTrackStream in report.cpp give when nothing failed, while Fail gives 1.
int ZetExp::ExportEvents() { return 0; }
int ZetExp::ExportEmptySection1() { return 0; }
int ZetExp::ExportLighting() { return 0; }
int ZetExp::ExportEmptySection2() { return 0; }
int ZetExp::ExportEmptySection3() { return 0; }
int ZetExp::ExportBackground() { return 0; }
int ZetExp::ExportSky() { return 0; }
int ZetExp::ExportLensFlare() { return 0; }
int ZetExp::ExportAnimatedTextures() { return 0; }
int ZetExp::ExportLevels() { return 0; }
int ZetExp::ExportCarStartPositions(const char*) { return 0; }
int ZetExp::ExportCheckpoint(const char*, const char*) { return 0; }
