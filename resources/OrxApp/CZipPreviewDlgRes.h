// resources/OrxApp/CZipPreviewDlgRes.h
#ifndef ORX_CZIPPREVIEWDLGRES_H
#define ORX_CZIPPREVIEWDLGRES_H
#define IDD_ZIP_PREVIEW 196
#define IDC_ZP_TITLE 1275
#define IDC_ZP_LIST 1029
#endif
