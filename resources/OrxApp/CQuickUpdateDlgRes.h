// resources/OrxApp/CQuickUpdateDlgRes.h
#ifndef ORX_CQUICKUPDATEDLGRES_H
#define ORX_CQUICKUPDATEDLGRES_H
#define IDD_QUICK_UPDATE 182
#define IDC_QU_PROGRESS 1242
#define IDC_QU_TEXT 1295
#endif
