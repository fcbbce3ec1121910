// resources/OrxApp/CRebootDlgRes.h
#ifndef ORX_CREBOOTDLGRES_H
#define ORX_CREBOOTDLGRES_H
#define IDD_REBOOT 292
#define IDC_RB_PROGRESS 1211
#define IDC_RB_STOP 1627
#define IDC_RB_COUNTDOWN 1628
#endif
