// resources/OrxApp/GrTemplateNameDlgRes.h
#ifndef ORX_GRTEMPLATENAMEDLGRES_H
#define ORX_GRTEMPLATENAMEDLGRES_H
#define IDD_GR_TEMPLATE_NAME 268
#define IDC_GRT_NAME 1495
#endif
