// resources/OrxApp/CYesToAllDlgRes.h
#ifndef ORX_CYESTOALLDLGRES_H
#define ORX_CYESTOALLDLGRES_H
#define IDD_YES_TO_ALL 147
#define IDC_YTA_TEXT 1203
#define IDC_YTA_YES 1163
#define IDC_YTA_YES_TO_ALL 1088
#define IDC_YTA_NO 1202
#define IDC_YTA_NO_TO_ALL 1051
#endif
