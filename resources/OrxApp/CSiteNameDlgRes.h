// resources/OrxApp/CSiteNameDlgRes.h
#ifndef ORX_CSITENAMEDLGRES_H
#define ORX_CSITENAMEDLGRES_H
#define IDD_SITE_NAME 349
#define IDC_SN_NAME 1750
#endif
