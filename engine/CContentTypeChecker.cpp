// engine/CContentTypeChecker.cpp
#include "engine/CContentTypeChecker.h"
#include "urlmodel/ContentClasses.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include <cstring>

int CContentTypeChecker::Check(const char* extension, const char* fileName, CString& description, BYTE& isUtf8,
                               __int64 totalSize, int complete)
{
    CFormatParsing parser;
    try {
        if (!fileName || !parser.Initialize(fileName, complete))
            return kFormatNeedData;
        if (totalSize)
            parser.totalSize = totalSize;
        int rc = parser.CheckFileType(extension ? extension : "");
        if (rc == kFormatFound || rc == kFormatFoundWithTags) {
            description = parser.description;
            isUtf8 = parser.descriptionIsUtf8;
        }
        return rc;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during CContentTypeChecker::Check()\n", 1);
    parser.Close();
    return kFormatNeedData;
}

int CContentTypeChecker::CheckEnd(const char* extension, const char* fileName, CString& description)
{
    try {
        description.Empty();
        CFormatParsing parser;
        if (!fileName || !parser.Initialize(fileName, 1))
            return kFormatFound;
        if (!extension || _stricmp(extension, ".mp3") != 0)
            return kFormatFound;
        int rc = parser.GetLastMp3();
        if (rc == kFormatFound)
            description = parser.description;
        return rc;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during CContentTypeChecker::CheckEnd()\n", 1);
    return kFormatFound;
}

bool CContentTypeChecker::IsHtmlFile(const char* fileName)
{
    return FileStartsLikeHtml(fileName);
}

bool CContentTypeChecker::IsBinaryExtension(const char* extension)
{
    return ::IsBinaryExtension(extension);
}

bool CContentTypeChecker::IsMediaExtension(const char* extension)
{
    return ::IsMediaExtension(extension);
}

bool CContentTypeChecker::IsMp3OrZip(const char* extension)
{
    return IsMp3OrZipExtension(extension);
}
