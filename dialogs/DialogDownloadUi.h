// dialogs/DialogDownloadUi.h
#pragma once
#include "engine/DownloadUi.h"

// The DownloadUi of the program's own windows: the progress windows, the login prompt and the
// completion dialog; the other questions go to the one it was made over.
class DialogDownloadUi : public DownloadUi {
public:
    explicit DialogDownloadUi(DownloadUi& fallback) : m_fallback(fallback) {}

    int Ask(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) override
    {
        return m_fallback.Ask(parent, text, caption, type);
    }
    bool PromptLogin(const char* schemePrefix, const char* server, const char* realm, HWND parent, CString& user,
                     CString& password) override;
    int ShowCompletion(__int64 bytes, int sizeKnown, const wchar_t* path, const wchar_t* displayUrl,
                       HWND parent) override;
    void ShowUpdateNotice() override { m_fallback.ShowUpdateNotice(); }
    ProgressWindow* CreateProgressWindow(SessionManager& download) override;
    // A run that ends the program when its download is done (/q) waits on no box: its downloads
    // end without the completion dialog.
    void SetQuietCompletion(bool quiet) { m_quietCompletion = quiet; }
    bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) override
    {
        return m_fallback.Launch(program, parameters, verb);
    }
    // Its boxes and dialogs are windows: the questions of workers are shown by the thread that
    // installed it.
    bool ShowsWindows() const override { return true; }

private:
    DownloadUi& m_fallback;
    bool m_quietCompletion = false;
};
