// app/IntakeFaultPoint.h
#pragma once

// False in the program.  The intake's test links its own definition to make the record path fail
// right after its download was added, the one place where only a fault can land.
bool IntakeFailsAfterAdd();
