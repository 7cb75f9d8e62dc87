// Placeholder bodies, removed as the real ones are written.
#include "zetexp.h"

HINSTANCE hInstance = nullptr;
int controlsInit = 0;
// Gives null for every string id, so no id yields any text.
char* GetString(int) { return nullptr; }
int ZetExpClassDesc::IsPublic() { return 1; }
// Each call makes a new ZetExp on the heap and hands it to the caller; the BOOL argument is not
// read.
void* ZetExpClassDesc::Create(BOOL) { return new ZetExp(); }
const char* ZetExpClassDesc::ClassName() { return nullptr; }
SClass_ID ZetExpClassDesc::SuperClassID() { return SCENE_EXPORT_CLASS_ID; }
Class_ID ZetExpClassDesc::ClassID() { return ZETEXP_CLASS_ID; }
const char* ZetExpClassDesc::Category() { return nullptr; }
ZetExp::ZetExp() = default;
ZetExp::~ZetExp() = default;
// One extension is reported, yet Ext gives an empty text for every index, 0 included.
int ZetExp::ExtCount() { return 1; }
const char* ZetExp::Ext(int) { return ""; }
const char* ZetExp::LongDesc() { return ""; }
const char* ZetExp::ShortDesc() { return ""; }
const char* ZetExp::AuthorName() { return ""; }
const char* ZetExp::CopyrightMessage() { return ""; }
const char* ZetExp::OtherMessage1() { return ""; }
const char* ZetExp::OtherMessage2() { return ""; }
// Reports 100 on every call.
unsigned int ZetExp::Version() { return 100; }
void ZetExp::ShowAbout(HWND) {}
// FALSE for every option index and flag set, so no export option is reported as supported.
BOOL ZetExp::SupportsOptions(int, DWORD) { return FALSE; }
int ZetExp::WriteString(const char*) { return 0; }
void ZetExp::ReportError(const char*) {}
int ZetExp::CheckTrackStream() { return 0; }
void ZetExp::PadToBlockSize() {}
void ZetExp::WriteHeader() {}
int ZetExp::WriteOutputFile() { return 0; }
