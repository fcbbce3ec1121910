// elevated_agent/IOrxEFSAgent.h
#pragma once
// The elevated agent's interface has one definition, orxfsa.idl: widl generates orxfsa.h (the
// interface) and orxfsa_i.c (its identifiers) from it when the program is built, and the main
// program, the agent, its proxy and the tests all compile those.  Its own methods follow the seven
// IUnknown and IDispatch slots: Move_File 7, Create_Folder 8, Delete_File 9, Copy_File 10,
// CheckWhetherFileExists 11.
#include <windows.h>
#include <oaidl.h>
#include <orxfsa.h>

// The identifiers under the names the program uses.
static const CLSID& kClsidOrxEFSAgent = CLSID_OrxEFSAgent;  // {B014350A-A1A2-4E1B-8B6C-06E8AD3AFFC1}
static const IID& kIidOrxEFSAgent = IID_IOrxEFSAgent;       // {23164E0E-C295-49D2-AEF1-D793BDF180B8}
static const GUID& kLibidOrxFSALib = LIBID_OrxFSALib;       // {CB4539D9-8555-4BFD-8BCB-B1FBB6BCF64D}, 1.0
