// elevated_agent/IOrxEFSAgent.h
#pragma once
#include <windows.h>
#include <oaidl.h>

// The elevated agent's interface as the main program and the agent see it; orxfsa.idl describes the
// same layout for the type library.  Its own methods follow the seven IUnknown and IDispatch slots.
struct IOrxEFSAgent : public IDispatch {
    // slot 7, DISPID 1
    virtual HRESULT STDMETHODCALLTYPE Move_File(BSTR sourceName, BSTR destName, long lFlags) = 0;
    // slot 8, DISPID 2
    virtual HRESULT STDMETHODCALLTYPE Create_Folder(BSTR newFolderName) = 0;
    // slot 9, DISPID 3
    virtual HRESULT STDMETHODCALLTYPE Delete_File(BSTR fileName) = 0;
    // slot 10, DISPID 4
    virtual HRESULT STDMETHODCALLTYPE Copy_File(BSTR sourceName, BSTR destName, long bFailIfExists) = 0;
    // slot 11, DISPID 5
    virtual HRESULT STDMETHODCALLTYPE CheckWhetherFileExists(BSTR fileName) = 0;
};

// {B014350A-A1A2-4E1B-8B6C-06E8AD3AFFC1}
const CLSID kClsidOrxEFSAgent = {0xB014350A, 0xA1A2, 0x4E1B, {0x8B, 0x6C, 0x06, 0xE8, 0xAD, 0x3A, 0xFF, 0xC1}};
// {23164E0E-C295-49D2-AEF1-D793BDF180B8}
const IID kIidOrxEFSAgent = {0x23164E0E, 0xC295, 0x49D2, {0xAE, 0xF1, 0xD7, 0x93, 0xBD, 0xF1, 0x80, 0xB8}};
// {CB4539D9-8555-4BFD-8BCB-B1FBB6BCF64D}, version 1.0
const GUID kLibidOrxFSALib = {0xCB4539D9, 0x8555, 0x4BFD, {0x8B, 0xCB, 0xB1, 0xFB, 0xB6, 0xBC, 0xF6, 0x4D}};
