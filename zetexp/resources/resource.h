// Ids of the plug-in's resources: the string table, the about box, the options dialog and its
// controls. zetexp.rc includes this file (windres on Windows, the Win32 stand-in's reader
// elsewhere), so the ids are stated here only.
#pragma once

// String table.
#define IDS_CLASS_NAME 1        // "ZetExp": the class name given to the host
#define IDS_CATEGORY 2          // "Standard": the class's category
#define IDS_EXTENSION 3         // "ZET"
#define IDS_LONG_DESC 4         // "3ds max Zet Scene Exporter"
#define IDS_SHORT_DESC 5        // "Vek track exporter"
#define IDS_COPYRIGHT 6         // the copyright message
#define IDS_PROGRESS_TITLE 7    // "Export in progress...": title of the progress bar
#define IDS_VERSION_NAME 8      // "ZetExport Version"
#define IDS_LIB_DESCRIPTION 9   // "ZetI file exporter": the library's description

// Dialog templates.
#define IDD_ABOUT 102
#define IDD_EXPORT_OPTIONS 103

// Controls of the options dialog.
#define IDC_SECTORS_LIST 1022       // list box: sector candidates
#define IDC_ANIMTEX_CHECK 1023      // check box: animated textures on
#define IDC_CARPOS_LIST 1024        // list box: car-position candidates
#define IDC_CP_LIST 1025            // list box: checkpoint candidates
#define IDC_BACKGROUND_STATIC 1026  // static: background image path
#define IDC_BACKGROUND_OPEN 1027    // button: choose the background image
#define IDC_SKY_STATIC 1028         // static: sky image path
#define IDC_SKY_OPEN 1029           // button: choose the sky image
#define IDC_LENSFLARE_STATIC 1030   // static: lens-flare image path
#define IDC_LENSFLARE_OPEN 1031     // button: choose the lens-flare image
#define IDC_ANIMTEX_STATIC 1032     // static: animated-textures file path
#define IDC_ANIMTEX_OPEN 1033       // button: choose the animated-textures file
#define IDC_ANIMTEX_GROUP 1034      // group box around the animated-textures file
#define IDC_QUADOPT_CHECK 1035      // check box: quadrilateral optimisation
#define IDC_CP_CHECK 1036           // check box: checkpoints on
#define IDC_CP_GROUP 1037           // group box around the checkpoint list
