// resources/OrxApp/GrLoadProjectDlgRes.h
#ifndef ORX_GRLOADPROJECTDLGRES_H
#define ORX_GRLOADPROJECTDLGRES_H
#define IDD_GR_LOAD_PROJECT 270
#define IDC_GRL_LIST 1023
#endif
