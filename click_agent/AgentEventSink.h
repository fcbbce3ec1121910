// click_agent/AgentEventSink.h
#pragma once
#include <windows.h>
#include <oaidl.h>

namespace click_agent {

class CDownloaderDlg;

// The dialog's dispatch interface, as the shell-window collection and the browsers call it:
// `WindowRegistered` (200), `WindowRevoked` (201) and `BeforeNavigate2` (250).  Any other
// member, or arguments of other types or counts, is answered without effect.  The dialog owns it.
class AgentEventSink : public IDispatch {
public:
    explicit AgentEventSink(CDownloaderDlg* dialog) : m_dialog(dialog) {}
    AgentEventSink(const AgentEventSink&) = delete;
    AgentEventSink& operator=(const AgentEventSink&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override;

private:
    void BeforeNavigate2(DISPPARAMS* params);

    CDownloaderDlg* m_dialog;
};

} // namespace click_agent
