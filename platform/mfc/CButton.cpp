// platform/mfc/CButton.cpp
#include "platform/mfc/CButton.h"

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
