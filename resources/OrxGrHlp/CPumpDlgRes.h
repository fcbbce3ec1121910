// resources/OrxGrHlp/CPumpDlgRes.h
#ifndef ORX_CPUMPDLGRES_H
#define ORX_CPUMPDLGRES_H
#define IDD_PUMP 130
#endif
