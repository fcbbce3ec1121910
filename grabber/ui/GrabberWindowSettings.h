// grabber/ui/GrabberWindowSettings.h
#pragma once
#include <windows.h>

// What the site grabber window keeps in the per-user program key: its placement
// ("GrabberWindowPlacement", the system's 44-byte WINDOWPLACEMENT as value type 0), the widths of its
// seven list columns (key "GrabberDlgLS") and whether the statistics window shows with it ("GrStVsbt").
namespace GrabberWindowSettings {

enum { kColumnCount = 7 };

// Pixel widths of File Name, File Type, Size, Status, Link Text, Download from and Save to; the
// defaults when all seven read as 0.
void ReadColumnWidths(int widths[kColumnCount]);
void WriteColumnWidths(const int widths[kColumnCount]);
void DefaultColumnWidths(int widths[kColumnCount]);

// False when the value is missing or is not a placement of the system's size.
bool ReadPlacement(WINDOWPLACEMENT* placement);
void WritePlacement(const WINDOWPLACEMENT& placement);

// True unless "GrStVsbt" reads 0.
bool StatisticsShown();

} // namespace GrabberWindowSettings
