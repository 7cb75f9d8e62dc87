// The export options dialog: the user picks the sectors, the 16 car starting positions and the
// 8 checkpoints among the geometric objects directly under the scene root, the background, sky
// and lens-flare images and the animated-textures file, and sets three switches. Paths change
// as soon as a file chooser returns; switches and node lists only when OK accepts the choices.
#include <cstring>

#include "zetexp.h"

#include "resources/resource.h"

namespace {

const char kRefusalCaption[] = "Unable to export";
const char kMsgChooseBackground[] = "Choose a background texture";
const char kMsgChooseSky[] = "Choose a sky texture";
const char kMsgChooseLensFlare[] = "Choose a lens flare texture";
const char kMsgChooseAnimTexture[] = "Choose an animated texture file";
const char kMsgSectorCount[] = "Selected sectors number must range from 1 to 190";
const char kMsgCarPositionCount[] = "Select 16 car positions";
const char kMsgCheckpointCount[] = "Select 8 CheckPoint positions";

// File chooser filters: pairs of display text and pattern, closed by an extra zero.
const char kTgaFilter[] = "tga files (*.tga)\0*.tga\0";
const char kTgaExtension[] = "tga";
const char kItaFilter[] = "ita files (*.ita)\0*.ita\0";
const char kItaExtension[] = "ita";
const char kAnyFileFilter[] = "Tous les Fichier (*.*)\0*.*\0";
const char kAnyFileExtension[] = "*.*";

const int kMaxSectors = 190;
const int kCarPositions = 16;
const int kCheckpoints = 8;
// The chooser's path buffer, in characters with the terminator.
const int kPathBufferSize = 260;

// OPENFILENAMEA as 32-bit Windows 95/NT 4 laid it out, which every system version accepts.
#ifndef OPENFILENAME_SIZE_VERSION_400A
#define OPENFILENAME_SIZE_VERSION_400A 76
#endif

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void EnableItem(HWND dialog, int id, bool enable) {
    EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

// The animated-textures file and its frame follow switch 1023.
void EnableAnimTextureItems(HWND dialog, bool enable) {
    EnableItem(dialog, IDC_ANIMTEX_GROUP, enable);
    EnableItem(dialog, IDC_ANIMTEX_OPEN, enable);
    EnableItem(dialog, IDC_ANIMTEX_STATIC, enable);
}

// The checkpoint list and its frame follow switch 1036.
void EnableCheckpointItems(HWND dialog, bool enable) {
    EnableItem(dialog, IDC_CP_GROUP, enable);
    EnableItem(dialog, IDC_CP_LIST, enable);
}

void Refuse(HWND dialog, const char* message) {
    MessageBoxA(dialog, message, kRefusalCaption, MB_ICONEXCLAMATION | MB_OK);
}

// Replaces a list with the nodes of the selected items of a list box, in ascending index order.
void TakeSelection(const ListBoxControl& listBox, int count, std::list<INode*>& nodes) {
    nodes.clear();
    for (int index : listBox.GetSelItems(count))
        nodes.push_back(static_cast<INode*>(listBox.GetItemDataPtr(index)));
}

void InitDialog(HWND dialog, ZetExp& exporter) {
    CheckDlgButton(dialog, IDC_QUADOPT_CHECK,
                   exporter.GetQuadOptimization() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_ANIMTEX_CHECK,
                   exporter.GetAnimTexturesEnabled() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_CP_CHECK,
                   exporter.GetCheckpointsEnabled() ? BST_CHECKED : BST_UNCHECKED);
    EnableAnimTextureItems(dialog, exporter.GetAnimTexturesEnabled() != 0);
    EnableCheckpointItems(dialog, exporter.GetCheckpointsEnabled() != 0);

    Interface* ip = exporter.GetMaxInterface();
    INode* root = ip ? ip->GetRootNode() : nullptr;
    const int children = root ? root->NumberOfChildren() : 0;

    CenterWindow(dialog, GetParent(dialog));

    exporter.GetBackgroundStatic()->Attach(GetDlgItem(dialog, IDC_BACKGROUND_STATIC));
    exporter.GetSkyStatic()->Attach(GetDlgItem(dialog, IDC_SKY_STATIC));
    exporter.GetLensFlareStatic()->Attach(GetDlgItem(dialog, IDC_LENSFLARE_STATIC));
    exporter.GetAnimTextureStatic()->Attach(GetDlgItem(dialog, IDC_ANIMTEX_STATIC));
    exporter.GetBackgroundStatic()->SetText(exporter.GetBackgroundTexture());
    exporter.GetSkyStatic()->SetText(exporter.GetSkyTexture());
    exporter.GetLensFlareStatic()->SetText(exporter.GetLensFlareTexture());
    exporter.GetAnimTextureStatic()->SetText(exporter.GetAnimTextureFile());
    UpdateWindow(dialog);

    exporter.GetSectorListBox()->Attach(GetDlgItem(dialog, IDC_SECTORS_LIST));
    exporter.GetCarPositionListBox()->Attach(GetDlgItem(dialog, IDC_CARPOS_LIST));
    exporter.GetCheckpointListBox()->Attach(GetDlgItem(dialog, IDC_CP_LIST));
    ListBoxControl* const lists[] = {exporter.GetSectorListBox(),
                                     exporter.GetCarPositionListBox(),
                                     exporter.GetCheckpointListBox()};

    // Candidates: the direct children of the root whose object is geometry, hidden ones too.
    for (int i = 0; i < children; ++i) {
        INode* node = root->GetChildNode(i);
        if (!node) continue;
        const ObjectState state = node->EvalWorldState(0, TRUE);
        if (!state.obj || state.obj->SuperClassID() != GEOMOBJECT_CLASS_ID) continue;
        const char* name = node->GetName();
        // Each item carries its own node, so two nodes of the same name stay apart.
        for (ListBoxControl* list : lists) {
            const int index = list->AddString(name ? name : "");
            if (index >= 0) list->SetItemDataPtr(index, node);
        }
    }
}

void ChooseTexture(HWND dialog, ZetExp& exporter, void (ZetExp::*set)(CStr),
                   CStr (ZetExp::*get)(), StaticControl* display, const char* filter,
                   const char* extension) {
    // A cancelled chooser gives an empty path: the earlier choice is cleared.
    (exporter.*set)(exporter.BrowseFile(dialog, filter, extension));
    display->SetText((exporter.*get)());
    UpdateWindow(dialog);
}

// Checks the choices in order; on the first refusal the dialog stays open with what is stored.
void Accept(HWND dialog, ZetExp& exporter) {
    if (exporter.GetBackgroundTexture().isNull()) return Refuse(dialog, kMsgChooseBackground);
    if (exporter.GetSkyTexture().isNull()) return Refuse(dialog, kMsgChooseSky);
    if (exporter.GetLensFlareTexture().isNull()) return Refuse(dialog, kMsgChooseLensFlare);

    exporter.SetQuadOptimization(IsChecked(dialog, IDC_QUADOPT_CHECK) ? 1 : 0);
    exporter.SetCheckpointsEnabled(IsChecked(dialog, IDC_CP_CHECK) ? 1 : 0);
    exporter.SetAnimTexturesEnabled(IsChecked(dialog, IDC_ANIMTEX_CHECK) ? 1 : 0);

    // A file chosen while the switch is off stays stored and is accepted.
    if (exporter.GetAnimTexturesEnabled() && exporter.GetAnimTextureFile().isNull())
        return Refuse(dialog, kMsgChooseAnimTexture);

    const int sectors = exporter.GetSectorListBox()->GetSelCount();
    if (sectors < 1 || sectors > kMaxSectors) return Refuse(dialog, kMsgSectorCount);
    TakeSelection(*exporter.GetSectorListBox(), kMaxSectors, *exporter.GetSectorNodes());

    if (exporter.GetCarPositionListBox()->GetSelCount() != kCarPositions)
        return Refuse(dialog, kMsgCarPositionCount);
    TakeSelection(*exporter.GetCarPositionListBox(), kCarPositions,
                  *exporter.GetCarPositionNodes());

    // With checkpoints off, their list and its selection are left alone.
    if (IsChecked(dialog, IDC_CP_CHECK)) {
        if (exporter.GetCheckpointListBox()->GetSelCount() != kCheckpoints)
            return Refuse(dialog, kMsgCheckpointCount);
        TakeSelection(*exporter.GetCheckpointListBox(), kCheckpoints,
                      *exporter.GetCheckpointNodes());
    }
    EndDialog(dialog, 1);
}

void OnCommand(HWND dialog, ZetExp& exporter, int id) {
    switch (id) {
    case IDC_BACKGROUND_OPEN:
        ChooseTexture(dialog, exporter, &ZetExp::SetBackgroundTexture,
                      &ZetExp::GetBackgroundTexture, exporter.GetBackgroundStatic(), kTgaFilter,
                      kTgaExtension);
        break;
    case IDC_SKY_OPEN:
        ChooseTexture(dialog, exporter, &ZetExp::SetSkyTexture, &ZetExp::GetSkyTexture,
                      exporter.GetSkyStatic(), kTgaFilter, kTgaExtension);
        break;
    case IDC_LENSFLARE_OPEN:
        ChooseTexture(dialog, exporter, &ZetExp::SetLensFlareTexture,
                      &ZetExp::GetLensFlareTexture, exporter.GetLensFlareStatic(), kTgaFilter,
                      kTgaExtension);
        break;
    case IDC_ANIMTEX_OPEN:
        ChooseTexture(dialog, exporter, &ZetExp::SetAnimTextureFile,
                      &ZetExp::GetAnimTextureFile, exporter.GetAnimTextureStatic(), kItaFilter,
                      kItaExtension);
        break;
    case IDC_ANIMTEX_CHECK:
        EnableAnimTextureItems(dialog, IsChecked(dialog, IDC_ANIMTEX_CHECK));
        break;
    case IDC_CP_CHECK:
        EnableCheckpointItems(dialog, IsChecked(dialog, IDC_CP_CHECK));
        UpdateWindow(dialog);
        break;
    case IDOK:
        Accept(dialog, exporter);
        break;
    case IDCANCEL:
        EndDialog(dialog, 0);
        break;
    default:
        break;
    }
}

}  // namespace

INT_PTR CALLBACK ExportOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        ZetExp* exporter = reinterpret_cast<ZetExp*>(lParam);
        SetWindowLongPtrA(dialog, GWLP_USERDATA, static_cast<LONG_PTR>(lParam));
        if (exporter) InitDialog(dialog, *exporter);
        return TRUE;
    }
    case WM_COMMAND: {
        ZetExp* exporter = reinterpret_cast<ZetExp*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        if (exporter) OnCommand(dialog, *exporter, LOWORD(wParam));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

CStr ZetExp::BrowseFile(HWND owner, const char* filter, const char* defaultExtension) {
    char path[kPathBufferSize] = {};
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = path;
    ofn.nMaxFile = kPathBufferSize;
    if (!filter || !*filter || !defaultExtension || !*defaultExtension) {
        filter = kAnyFileFilter;
        defaultExtension = kAnyFileExtension;
    }
    ofn.lpstrFilter = filter;
    ofn.lpstrDefExt = defaultExtension;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

    const BOOL chosen = GetOpenFileNameA(&ofn);
    path[kPathBufferSize - 1] = '\0';
    return chosen ? CStr(path) : CStr();
}
