// engine/SetQvProxy.h
#pragma once

class SessionManager;

// Gives the download the proxy of its scheme from the settings (UseHttpProxy, HttpProxy, HttpPort,
// HttpUserName and the protected password; the Ftp and Https rows alike), or none: for a host of
// ExceptionProxyServers, an MMS or RTMP address, a proxy switched off, without a host or without a
// port above 0.  Called by everything that prepares a download to run.
void SetQvProxy(SessionManager& download);
