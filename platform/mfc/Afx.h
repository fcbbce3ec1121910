// platform/mfc/Afx.h
#pragma once
// The whole core of the class library in one include.
#include "platform/mfc/AfxCore.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CList.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CCriticalSection.h"
