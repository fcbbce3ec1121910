// resources/OrxApp/COptSoundsRes.h
#ifndef ORX_COPTSOUNDSRES_H
#define ORX_COPTSOUNDSRES_H
#define IDD_OPT_SOUNDS 195
#define IDC_OSN_HEADER 1531
#define IDC_OSN_GROUP 1320
#define IDC_OSN_LIST 1028
#define IDC_OSN_BROWSE 1172
#define IDC_OSN_PLAY 1091
#endif
