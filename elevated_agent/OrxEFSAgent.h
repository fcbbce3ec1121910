// elevated_agent/OrxEFSAgent.h
#pragma once
#include "elevated_agent/IOrxEFSAgent.h"

// The agent's one class.  It keeps no state between calls; every method that changes the file
// system refuses unless the agent runs elevated inside the system's DLL surrogate, and every method
// takes only absolute, canonical paths.
class OrxEFSAgent final : public IOrxEFSAgent {
public:
    static HRESULT Create(REFIID iid, void** object);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    STDMETHODIMP Move_File(BSTR sourceName, BSTR destName, long lFlags) override;
    STDMETHODIMP Create_Folder(BSTR newFolderName) override;
    STDMETHODIMP Delete_File(BSTR fileName) override;
    STDMETHODIMP Copy_File(BSTR sourceName, BSTR destName, long bFailIfExists) override;
    STDMETHODIMP CheckWhetherFileExists(BSTR fileName) override;

private:
    OrxEFSAgent();
    ~OrxEFSAgent();
    OrxEFSAgent(const OrxEFSAgent&) = delete;
    OrxEFSAgent& operator=(const OrxEFSAgent&) = delete;

    HRESULT LoadTypeInfo();

    LONG m_refs;
    ITypeInfo* m_typeInfo;
};

// The class object that the module hands out.
HRESULT GetOrxEFSAgentClassObject(REFIID iid, void** object);

// Objects and server locks alive in this module.
LONG AgentModuleUseCount();
// The module that holds the type library (the agent's library; null: the program).
void SetAgentModule(HMODULE module);
HMODULE GetAgentModule();
