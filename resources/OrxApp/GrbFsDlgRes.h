// resources/OrxApp/GrbFsDlgRes.h
#ifndef ORX_GRBFSDLGRES_H
#define ORX_GRBFSDLGRES_H
#define IDD_GR_FILTERS 244
#define IDC_GRF_LIST 1023
#define IDC_GRF_ADD 1423
#define IDC_GRF_EDIT 1424
#define IDC_GRF_DELETE 1425
#endif
