// click_agent/LinkHandOff.cpp
#include "click_agent/LinkHandOff.h"
#include "click_agent/AgentErrorLog.h"
#include "integration/COrxLinkTransmitter.h"
#include "platform/TextHelpers.h"
#include <cstring>

namespace click_agent {

namespace {

// The receiver's class and interface, as the program registers them.
const CLSID kLinkReceiverClass = {0x81F8E301, 0x27A9, 0x404C, {0xB9, 0x67, 0x2F, 0x6A, 0xA5, 0x71, 0xC6, 0x81}};
const IID kLinkReceiver2 = {0x74E74FFC, 0xA5CB, 0x4962, {0x99, 0x03, 0xCB, 0xA7, 0x14, 0xA3, 0x41, 0x6A}};

// Wide text of the ANSI code page as a BSTR; null for no text.
BSTR AnsiBstr(const char* text, int length)
{
    if (!text || length <= 0)
        return NULL;
    int wide = MultiByteToWideChar(CP_ACP, 0, text, length, NULL, 0);
    BSTR out = wide > 0 ? SysAllocStringLen(NULL, wide) : NULL;
    if (out && MultiByteToWideChar(CP_ACP, 0, text, length, out, wide) != wide) {
        SysFreeString(out);
        return NULL;
    }
    return out;
}

BSTR AnsiBstr(const char* text)
{
    return text ? AnsiBstr(text, static_cast<int>(std::strlen(text))) : NULL;
}

// A VT_BSTR of the text, or VT_EMPTY without one.
VARIANT TextVariant(const wchar_t* text)
{
    VARIANT v;
    VariantInit(&v);
    if (text && *text) {
        v.bstrVal = SysAllocString(text);
        if (v.bstrVal)
            v.vt = VT_BSTR;
    }
    return v;
}

} // namespace

bool HandOffLink(const wchar_t* wideAddress, const char* address, const char* cookies, const char* user,
                 const char* password, const char* referer, const char* localFileName, const char* postData,
                 int postLength, const wchar_t* userAgent, const wchar_t* charset, long flags)
{
    if (!wideAddress || !address || std::strlen(address) >= kLongestAddress)
        return false;
    const bool ftp = StartsWithNoCase(address, "ftp://");
    BSTR url = SysAllocString(wideAddress), refererText = AnsiBstr(referer);
    BSTR cookieText = ftp ? NULL : AnsiBstr(cookies), postText = postLength > 0 ? AnsiBstr(postData, postLength) : NULL;
    BSTR userText = AnsiBstr(user), passwordText = AnsiBstr(password), nameText = AnsiBstr(localFileName);
    HRESULT result = E_FAIL;
    const bool comStarted = SUCCEEDED(CoInitialize(NULL));
    IOrxLinkTransmitter* receiver = nullptr;
    if (SUCCEEDED(CoCreateInstance(kLinkReceiverClass, NULL, CLSCTX_LOCAL_SERVER, kLinkReceiver2,
                                   reinterpret_cast<void**>(&receiver))) &&
        receiver) {
        VARIANT extras = TextVariant(userAgent), charsetName = TextVariant(charset);
        result = receiver->SendLinkToOrx2(url, refererText, cookieText, postText, userText, passwordText, NULL,
                                          nameText, flags, extras, charsetName);
        VariantClear(&extras);
        VariantClear(&charsetName);
        receiver->Release();
    }
    for (BSTR text : {url, refererText, cookieText, postText, userText, passwordText, nameText})
        SysFreeString(text);
    if (comStarted)
        CoUninitialize();
    return result == S_OK;
}

int OnBN2(const ClickedLink& link)
{
    try {
        if (link.automatic && link.address.find('?') != std::string::npos)
            return 0;
        return HandOffLink(link.wideAddress.c_str(), link.address.c_str(), link.cookies.c_str(), NULL, NULL,
                           link.referer.c_str(), NULL, link.postData.data(), static_cast<int>(link.postData.size()),
                           link.userAgent.c_str(), link.charset.c_str(), link.automatic ? TF_AUTOMATIC : TF_FORCED)
                   ? 1
                   : 0;
    } catch (...) {
        WriteAgentError("Unkerr in CDDlg:OnBN2\n");
    }
    return 0;
}

} // namespace click_agent
