// The library's face to the host: entry point, the five exports, the class descriptor and the
// string-table loader.
#include <new>

#include "exports.h"
#include "zetexp.h"

#include "resources/resource.h"

HINSTANCE hInstance = nullptr;
int controlsInit = 0;
char stringBuffer[256];
ZetExpClassDesc zetExpDesc;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
    // The reason is not examined: the handle is the same for every call.
    hInstance = module;
    if (!controlsInit) {
        controlsInit = 1;
        InitCustomControls(hInstance);
        InitCommonControls();
    }
    return TRUE;
}

extern "C" const char* LibDescription() { return GetString(IDS_LIB_DESCRIPTION); }

extern "C" int LibNumberClasses() { return 1; }

extern "C" ClassDesc* LibClassDesc(int i) { return i == 0 ? GetZetExpDesc() : nullptr; }

extern "C" DWORD LibVersion() { return VERSION_3DSMAX; }

extern "C" DWORD CanAutoDefer() { return 1; }

char* GetString(int id) {
    if (!hInstance) return nullptr;
    if (LoadStringA(hInstance, static_cast<UINT>(id), stringBuffer,
                    static_cast<int>(sizeof stringBuffer)) <= 0)
        return nullptr;
    return stringBuffer;
}

ClassDesc* GetZetExpDesc() { return &zetExpDesc; }

int ZetExpClassDesc::IsPublic() { return 1; }

// The argument (whether the host is loading a saved scene) does not matter to an exporter.
void* ZetExpClassDesc::Create(BOOL) { return new (std::nothrow) ZetExp(); }

const char* ZetExpClassDesc::ClassName() { return GetString(IDS_CLASS_NAME); }

SClass_ID ZetExpClassDesc::SuperClassID() { return SCENE_EXPORT_CLASS_ID; }

Class_ID ZetExpClassDesc::ClassID() { return ZETEXP_CLASS_ID; }

const char* ZetExpClassDesc::Category() { return GetString(IDS_CATEGORY); }
