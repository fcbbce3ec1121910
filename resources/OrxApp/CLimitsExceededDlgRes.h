// resources/OrxApp/CLimitsExceededDlgRes.h
#ifndef ORX_CLIMITSEXCEEDEDDLGRES_H
#define ORX_CLIMITSEXCEEDEDDLGRES_H
#define IDD_LIMITS_EXCEEDED 194
#define IDC_LE_TEXT 1269
#endif
