// engine/ZipDirectory.h
// The central directory a ZIP download keeps in its record lives with the record.
#pragma once
#include "urlmodel/ZipDirectory.h"
