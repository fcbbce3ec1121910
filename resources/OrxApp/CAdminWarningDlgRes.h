// resources/OrxApp/CAdminWarningDlgRes.h
#ifndef ORX_CADMINWARNINGDLGRES_H
#define ORX_CADMINWARNINGDLGRES_H
#define IDD_ADMIN_WARNING 342
#define IDC_AW_TEXT 1731
#define IDC_AW_DONT_SHOW 1654
#endif
