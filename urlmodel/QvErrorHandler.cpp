// urlmodel/QvErrorHandler.cpp
#include "urlmodel/QvErrorHandler.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CString.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

QvErrorHandler::QvErrorHandler() : exitMessage(NULL), m_holds(0), m_file(INVALID_HANDLE_VALUE)
{
    logPath[0] = 0;
    m_filePath[0] = 0;
    InitializeCriticalSection(&m_lock);
}

QvErrorHandler::~QvErrorHandler()
{
    CloseHeld();
    FreeExitMessage();
    DeleteCriticalSection(&m_lock);
}

void QvErrorHandler::Hold()
{
    EnterCriticalSection(&m_lock);
    ++m_holds;
    LeaveCriticalSection(&m_lock);
}

void QvErrorHandler::Release()
{
    EnterCriticalSection(&m_lock);
    if (m_holds > 0 && --m_holds == 0)
        CloseHeld();
    LeaveCriticalSection(&m_lock);
}

void QvErrorHandler::CloseHeld()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_filePath[0] = 0;
}

// Called under the lock while held.  The path may have changed since the file was opened (the
// record's LogFileName is copied into logPath): the file follows it.
int QvErrorHandler::WriteHeld(const char* text, size_t length)
{
    if (m_file != INVALID_HANDLE_VALUE && std::strcmp(m_filePath, logPath) != 0)
        CloseHeld();
    if (m_file == INVALID_HANDLE_VALUE) {
        m_file = CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (m_file == INVALID_HANDLE_VALUE)
            return 0;
        std::strcpy(m_filePath, logPath);
    }
    DWORD written = 0;
    return WriteFile(m_file, text, (DWORD)length, &written, NULL) && written == length ? 1 : 0;
}

void QvErrorHandler::SetLogFileName(const char* folder, const char* fileName, long id)
{
    char name[31] = "log";
    if (fileName) {
        const char* dot = std::strchr(fileName, '.');
        if (dot && dot != fileName) {
            size_t n = (size_t)(dot - fileName);
            if (n > 30)
                n = 30;
            std::memcpy(name, fileName, n);
            name[n] = 0;
        }
    }
    int n = std::snprintf(logPath, sizeof(logPath), "%s%s_%ld.log", folder ? folder : "", name, id);
    // A cut path would name some other file: log nothing rather than write there.
    if (n < 0 || n >= (int)sizeof(logPath))
        logPath[0] = 0;
}

void QvErrorHandler::SetLogPath(const char* path)
{
    if (!path || std::strlen(path) >= sizeof(logPath)) {
        logPath[0] = 0;
        return;
    }
    std::strcpy(logPath, path);
}

int QvErrorHandler::Write(const char* text)
{
    if (!logPath[0] || !text)
        return 0;
    if (m_holds > 0) {
        EnterCriticalSection(&m_lock);
        int r = m_holds > 0 ? WriteHeld(text, std::strlen(text)) : -1;
        LeaveCriticalSection(&m_lock);
        if (r >= 0)
            return r;
    }
    FILE* f = std::fopen(logPath, "a+b");
    if (!f)
        return 0;
    size_t len = std::strlen(text);
    size_t written = std::fwrite(text, 1, len, f);
    std::fclose(f);
    return written == len ? 1 : 0;
}

void QvErrorHandler::DeleteLogFile()
{
    EnterCriticalSection(&m_lock);
    CloseHeld();
    if (logPath[0])
        DeleteFileA(logPath);
    LeaveCriticalSection(&m_lock);
}

void QvErrorHandler::LogMessage(CException* exception, const char* functionName)
{
    const char* name = functionName ? functionName : "";
    try {
        if (logPath[0]) {
            char message[256] = "";
            if (exception)
                exception->GetErrorMessage(message, sizeof(message));
            CString text("Exception during call to ");
            text += name;
            text += ":\n";
            text += message;
            text += "\n";
            Write(text);
        }
        if (exception)
            exception->Delete();
    } catch (CException* e) {
        e->Delete();
        errorLog.Write(name, 1);
        errorLog.Write("Unknown error during QvErrorHandler::LogMessage()(v2)\n", 0);
    } catch (...) {
        errorLog.Write(name, 1);
        errorLog.Write("Unknown error during QvErrorHandler::LogMessage()(v2)\n", 0);
    }
}

int QvErrorHandler::SetExitMessage(const char* text)
{
    try {
        FreeExitMessage();
        if (!text)
            return 0;
        size_t size = std::strlen(text) + 1;
        exitMessage = (char*)std::malloc(size);
        if (!exitMessage)
            return Write("Not enough memory during SetExitMessage()!\n");
        std::memcpy(exitMessage, text, size);
        return (int)size;
    } catch (...) {
        Write("Unknown error during QvErrorHandler::SetExitMessage()");
        return 0;
    }
}

void QvErrorHandler::FreeExitMessage()
{
    std::free(exitMessage);
    exitMessage = NULL;
}

void QvErrorHandler::WriteLoginLine(const char* user)
{
    CString line;
    line.Format("\nUser : %s, password : xxx\n", user ? user : "");
    Write(line);
}
