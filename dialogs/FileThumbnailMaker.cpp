// dialogs/FileThumbnailMaker.cpp
#include "dialogs/FileThumbnailMaker.h"
#include <shlobj.h>
#include <shobjidl.h>
#include <commctrl.h>
#include <commoncontrols.h>
#include <cstdlib>
#include <initializer_list>

namespace {

const int kIconSide = 48;
// SHGetImageList's size of the extra-large icons.
const int kExtraLargeList = 2;

typedef HRESULT(WINAPI* GetImageListFunction)(int, REFIID, void**);
// IID_IImageList of the common controls' header; no import library carries it.
const IID kImageListInterface = {0x46eb5926, 0x582e, 0x4017, {0x9f, 0xdf, 0xe8, 0x99, 0x8d, 0xaa, 0x09, 0x50}};

// A bitmap of the size compatible with the window's device context, in the window colour, with
// a memory context selected on it; the caller draws and then calls Finish.
class Canvas {
public:
    Canvas(HWND window, SIZE size) : m_window(window), m_size(size)
    {
        m_screen = GetDC(window);
        if (!m_screen)
            return;
        m_dc = CreateCompatibleDC(m_screen);
        m_bitmap = CreateCompatibleBitmap(m_screen, size.cx, size.cy);
        if (!m_dc || !m_bitmap)
            return;
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all = {0, 0, size.cx, size.cy};
        FillRect(m_dc, &all, GetSysColorBrush(COLOR_WINDOW));
    }
    ~Canvas()
    {
        if (m_dc && m_old)
            SelectObject(m_dc, m_old);
        if (m_dc)
            DeleteDC(m_dc);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        if (m_screen)
            ReleaseDC(m_window, m_screen);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_old ? m_dc : NULL; }
    HDC ScreenDc() const { return m_screen; }
    // Frames the picture and hands its bitmap over.
    HBITMAP Finish()
    {
        RECT all = {0, 0, m_size.cx, m_size.cy};
        FrameRect(m_dc, &all, GetSysColorBrush(COLOR_BTNSHADOW));
        SelectObject(m_dc, m_old);
        m_old = NULL;
        HBITMAP result = m_bitmap;
        m_bitmap = NULL;
        return result;
    }

private:
    HWND m_window;
    SIZE m_size;
    HDC m_screen = NULL;
    HDC m_dc = NULL;
    HBITMAP m_bitmap = NULL;
    HGDIOBJ m_old = NULL;
};

} // namespace

FileThumbnailMaker::FileThumbnailMaker() : m_shell32(NULL), m_getImageList(NULL) {}

FileThumbnailMaker::~FileThumbnailMaker()
{
    if (m_shell32)
        FreeLibrary(m_shell32);
}

HBITMAP FileThumbnailMaker::FitThumbnail(HWND window, HBITMAP thumbnail, SIZE size)
{
    BITMAP info = {};
    if (!thumbnail || !GetObjectA(thumbnail, sizeof(info), &info))
        return NULL;
    if (info.bmWidth >= size.cx && info.bmHeight >= size.cy)
        return thumbnail;
    Canvas canvas(window, size);
    HDC source = canvas.Dc() ? CreateCompatibleDC(canvas.ScreenDc()) : NULL;
    if (!source)
        return NULL;
    HGDIOBJ old = SelectObject(source, thumbnail);
    // Centred; a side longer than asked is cut.
    BitBlt(canvas.Dc(), (size.cx - info.bmWidth) / 2, (size.cy - info.bmHeight) / 2, info.bmWidth, info.bmHeight,
           source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(thumbnail);
    return canvas.Finish();
}

HBITMAP FileThumbnailMaker::IconBitmap(HWND window, HICON icon, SIZE size)
{
    if (!icon)
        return NULL;
    Canvas canvas(window, size);
    if (!canvas.Dc())
        return NULL;
    DrawIconEx(canvas.Dc(), (size.cx - kIconSide) / 2, (size.cy - kIconSide) / 2, icon, kIconSide, kIconSide, 0, NULL,
               DI_NORMAL);
    return canvas.Finish();
}

HBITMAP FileThumbnailMaker::ExtractThumbnail(IShellFolder* folder, LPCITEMIDLIST item, SIZE size, DWORD colorDepth)
{
    IExtractImage* extract = NULL;
    if (FAILED(folder->GetUIObjectOf(NULL, 1, &item, IID_IExtractImage, NULL, reinterpret_cast<void**>(&extract))) ||
        !extract)
        return NULL;
    wchar_t location[MAX_PATH] = L"";
    DWORD priority = 0, flags = IEIFLAG_SCREEN;
    HBITMAP bitmap = NULL;
    if (extract->GetLocation(location, MAX_PATH, &priority, &size, colorDepth, &flags) == S_OK)
        if (FAILED(extract->Extract(&bitmap)))
            bitmap = NULL;
    extract->Release();
    return bitmap;
}

HBITMAP FileThumbnailMaker::MakeIconBitmap(HWND window, LPCITEMIDLIST fullItem, SIZE size)
{
    if (!m_shell32 && (m_shell32 = LoadLibraryW(L"shell32.dll")) != NULL)
        m_getImageList = GetProcAddress(m_shell32, "SHGetImageList");
    SHFILEINFOW info = {};
    HIMAGELIST list = NULL;
    IImageList* extraLarge = NULL;
    if (m_getImageList &&
        SUCCEEDED(reinterpret_cast<GetImageListFunction>(m_getImageList)(kExtraLargeList, kImageListInterface,
                                                                          reinterpret_cast<void**>(&extraLarge))) &&
        extraLarge &&
        SHGetFileInfoW(reinterpret_cast<LPCWSTR>(fullItem), 0, &info, sizeof(info),
                       SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SHELLICONSIZE))
        list = reinterpret_cast<HIMAGELIST>(extraLarge);
    if (!list) {
        info = SHFILEINFOW();
        list = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(reinterpret_cast<LPCWSTR>(fullItem), 0, &info,
                                                           sizeof(info),
                                                           SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_PIDL |
                                                               SHGFI_SHELLICONSIZE));
        if (info.hIcon)
            DestroyIcon(info.hIcon);
    }
    HBITMAP result = NULL;
    if (list) {
        HICON icon = ImageList_GetIcon(list, info.iIcon, ILD_TRANSPARENT);
        result = IconBitmap(window, icon, size);
        if (icon)
            DestroyIcon(icon);
    }
    if (extraLarge)
        extraLarge->Release();
    return result;
}

HBITMAP FileThumbnailMaker::GetFileBitmap(HWND window, const wchar_t* path, SIZE size, DWORD colorDepth)
{
    HBITMAP result = NULL;
    IMalloc* allocator = NULL;
    IShellFolder* desktop = NULL;
    IShellFolder* folder = NULL;
    LPITEMIDLIST folderItem = NULL, fileItem = NULL, fullItem = NULL;
    try {
        wchar_t drive[_MAX_DRIVE] = L"", directory[_MAX_DIR] = L"", name[_MAX_FNAME] = L"", extension[_MAX_EXT] = L"";
        if (!path || wcslen(path) >= MAX_PATH * 4 || size.cx <= 0 || size.cy <= 0)
            return NULL;
        _wsplitpath(path, drive, directory, name, extension);
        wchar_t folderPath[_MAX_DRIVE + _MAX_DIR];
        wchar_t fileName[_MAX_FNAME + _MAX_EXT];
        wcscpy(folderPath, drive);
        wcscat(folderPath, directory);
        wcscpy(fileName, name);
        wcscat(fileName, extension);
        if (SUCCEEDED(SHGetMalloc(&allocator)) && SUCCEEDED(SHGetDesktopFolder(&desktop)) &&
            SUCCEEDED(desktop->ParseDisplayName(NULL, NULL, folderPath, NULL, &folderItem, NULL)) &&
            SUCCEEDED(desktop->BindToObject(folderItem, NULL, IID_IShellFolder, reinterpret_cast<void**>(&folder))) &&
            SUCCEEDED(folder->ParseDisplayName(NULL, NULL, fileName, NULL, &fileItem, NULL))) {
            result = FitThumbnail(window, ExtractThumbnail(folder, fileItem, size, colorDepth), size);
            if (!result && (fullItem = ILCombine(folderItem, fileItem)) != NULL)
                result = MakeIconBitmap(window, fullItem, size);
        }
    } catch (...) {
        result = NULL;
    }
    if (folder)
        folder->Release();
    if (desktop)
        desktop->Release();
    if (allocator) {
        for (LPITEMIDLIST item : {folderItem, fileItem, fullItem})
            if (item)
                allocator->Free(item);
        allocator->Release();
    }
    return result;
}
