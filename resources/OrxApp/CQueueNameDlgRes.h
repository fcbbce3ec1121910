// resources/OrxApp/CQueueNameDlgRes.h
#ifndef ORX_CQUEUENAMEDLGRES_H
#define ORX_CQUEUENAMEDLGRES_H
#define IDD_QUEUE_NAME 310
#define IDC_QN_TEXT 1686
#define IDC_QN_NAME 1660
#endif
