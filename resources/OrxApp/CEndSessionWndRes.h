// resources/OrxApp/CEndSessionWndRes.h
#ifndef ORX_CENDSESSIONWNDRES_H
#define ORX_CENDSESSIONWNDRES_H
#define IDD_END_SESSION 352
#define IDC_ES_TEXT 1752
#endif
