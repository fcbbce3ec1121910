// options/COptSounds.h
#pragma once
#include <windows.h>
#include "options/EventSounds.h"
#include "options/OptionsPageLook.h"
#include "options/COptionsPage.h"
#include "options/OptionsSheet.h"
#include "platform/mfc/CString.h"

// The sound file dialog: the chosen file's full path, false when cancelled.  The system's open-file
// dialog by default; tests install their own.
typedef bool (*SoundFileChooser)(HWND owner, CString& path);

// The "Sounds" tab of the options sheet: the records are written at OK (Apply).
class COptSounds : public COptionsPage {
public:
    COptSounds();

    // Only before the page's window is made; without sounds the page lists nothing.
    void SetEventSounds(EventSounds* sounds) { m_sounds = sounds; }
    void Lend(const OptionsSheetContext& context) override { m_sounds = context.sounds; }

    bool Apply() override;
    bool ChooseSoundFile(int row);

    // Writes the four records as REG_NONE values of 325 bytes, each text cut to its field and
    // terminated.
    static void SaveRecords(const EventSounds& sounds);
    // Where chosen files are copied, with its final backslash; empty when not known.
    static CString SoundsFolder();
    static SoundFileChooser SetSoundFileChooser(SoundFileChooser chooser);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    HWND List() const { return ::GetDlgItem(m_hWnd, IDC_LIST_ID); }
    CString FileOfRow(int row) const;
    int SelectedRow() const;
    void OnRowChanged(int row);
    void OnBrowse();
    void OnPlay();

    static const int IDC_LIST_ID = 1028;
    EventSounds* m_sounds = nullptr;
    BYTE m_initialised = 0;
    OptionsPageLook m_look;

    DECLARE_MESSAGE_MAP()
};
