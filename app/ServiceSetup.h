// app/ServiceSetup.h
#pragma once

class DownloadUi;

// The service downloads of the options subsystem joined to the program: the component dialog
// fetches missing help and language files, the engine's update notice reaches the check that
// asked, and the updater's exit releases the instance mutex (through the releaser given).
// Returns the DownloadUi to install in place of the one given.
// Called once, at start-up.
DownloadUi* InstallServiceDownloads(DownloadUi& programUi, void (*releaseInstance)());
