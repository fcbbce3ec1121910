// dialogs/FileThumbnailMaker.h
#pragma once
#include <windows.h>

// A picture of a file at a requested size: the shell's thumbnail of the file when the shell has
// one, else the file's extra-large icon on the window colour; both framed when they do not fill
// the size.  The site grabber's thumbnail view asks it; the caller initialises COM.
class FileThumbnailMaker {
public:
    FileThumbnailMaker();
    // Frees Shell32 when it loaded it.
    ~FileThumbnailMaker();
    FileThumbnailMaker(const FileThumbnailMaker&) = delete;
    FileThumbnailMaker& operator=(const FileThumbnailMaker&) = delete;

    // A new bitmap owned by the caller, or NULL.  colorDepth: 32 with common controls 6 or later,
    // else 24.
    HBITMAP GetFileBitmap(HWND window, const wchar_t* path, SIZE size, DWORD colorDepth);

    // A thumbnail at least as large as the size is given back as it is; a smaller one is centred
    // on a bitmap of the size in the window colour and framed (the thumbnail is deleted then).
    static HBITMAP FitThumbnail(HWND window, HBITMAP thumbnail, SIZE size);
    // The icon drawn at 48 x 48 in the middle of a framed bitmap of the size; the icon stays the
    // caller's.
    static HBITMAP IconBitmap(HWND window, HICON icon, SIZE size);

private:
    HBITMAP ExtractThumbnail(struct IShellFolder* folder, const struct _ITEMIDLIST* item, SIZE size,
                             DWORD colorDepth);
    HBITMAP MakeIconBitmap(HWND window, const struct _ITEMIDLIST* fullItem, SIZE size);

    HMODULE m_shell32;
    FARPROC m_getImageList;
};
