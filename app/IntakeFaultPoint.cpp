// app/IntakeFaultPoint.cpp
// Alone in its file so that a test can replace it at link time.
#include "app/IntakeFaultPoint.h"

bool IntakeFailsAfterAdd()
{
    return false;
}
