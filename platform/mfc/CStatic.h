// platform/mfc/CStatic.h
#pragma once
#include "platform/mfc/CWnd.h"

// A static control; a subclass handles its messages in WindowProc (CWnd::SubclassDlgItem).
class CStatic : public CWnd {};
