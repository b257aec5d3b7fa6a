// A file the install must replace that another program holds: which program, and the question to the user.
#include "shell/file_in_use.h"

#include "platform/app.h"
#include "platform/system_dlls.h"
#include "platform/wide_names.h"
#include "res/resource.h"

namespace {

// Restart Manager's session, ended on every way out.
class RestartManagerSession {
public:
    // RmStartSession needs a buffer for the session key, but only the handle is kept.
    explicit RestartManagerSession(const RestartManagerFunctions& rm) : m_rm(rm)
    {
        wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
        // When the start fails, m_open stays false and the destructor ends nothing.
        m_open = m_rm.RmStartSession(&m_session, 0, key) == ERROR_SUCCESS;
    }
    ~RestartManagerSession() { if (m_open) m_rm.RmEndSession(m_session); }
    // Copies are deleted so that RmEndSession runs once per session.
    RestartManagerSession(const RestartManagerSession&) = delete;
    RestartManagerSession& operator=(const RestartManagerSession&) = delete;
    bool open() const noexcept { return m_open; }
    DWORD get() const noexcept { return m_session; }

private:
    // Held by reference: the functions table must outlive the session.
    const RestartManagerFunctions& m_rm;
    DWORD m_session = 0;
    bool m_open = false;
};

struct Question {
    std::wstring caption;
    std::wstring text;
};

INT_PTR CALLBACK InUseDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // lParam is the Question that DialogBoxParamW was handed. The box is modal, so the
        // Question outlives the dialog.
        const auto* question = reinterpret_cast<const Question*>(lParam);
        ::SetWindowTextW(dialog, question->caption.c_str());
        ::SetDlgItemTextW(dialog, IDC_IN_USE_TEXT, question->text.c_str());
        ::SetForegroundWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDRETRY || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    // FALSE leaves every other message to the default dialog handling.
    return FALSE;
}

}  // namespace

std::vector<std::wstring> ProgramsHolding(const std::wstring& path)
{
    std::vector<std::wstring> names;
    const RestartManagerFunctions* rm = RestartManager();
    if (rm == nullptr)
        return names;
    RestartManagerSession session(*rm);
    // Exactly one file is registered: the one to be replaced.
    LPCWSTR files[] = {path.c_str()};
    if (!session.open() || rm->RmRegisterResources(session.get(), 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS)
        return names;
    // First try with room for 8. On ERROR_MORE_DATA, needed gives the count (for example 11) and
    // the list is asked for again at that size. If a holder appears between the calls, the second
    // call fails and the list comes back empty.
    std::vector<RM_PROCESS_INFO> found(8);
    UINT needed = 0;
    UINT count = static_cast<UINT>(found.size());
    DWORD reasons = 0;
    DWORD result = rm->RmGetList(session.get(), &needed, &count, found.data(), &reasons);
    if (result == ERROR_MORE_DATA) {
        found.resize(needed);
        count = needed;
        result = rm->RmGetList(session.get(), &needed, &count, found.data(), &reasons);
    }
    if (result != ERROR_SUCCESS)
        return names;
    DWORD ownSession = 0;
    // When the session id is not known, programs from every session are kept.
    const bool knowSession = ::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession) != FALSE;
    // Bounded by both the count and the vector's size.
    for (UINT i = 0; i < count && i < found.size(); ++i) {
        if (knowSession && found[i].TSSessionId != ownSession)
            continue;   // another user's program: this user could not close it
        std::wstring name(found[i].strAppName);
        // Names that are empty or equal to the path itself are dropped.
        if (!name.empty() && name != path)
            names.push_back(name);
    }
    return names;
}

bool AskToCloseProgramsHolding(const std::wstring& target)
{
    Question question;
    const CWinApp* app = CWinApp::Current();
    // With no current app, the caption is empty and the template comes from a null instance.
    question.caption = app ? app->m_wstrAppName : std::wstring();
    const std::vector<std::wstring> programs = ProgramsHolding(target);
    // With no program named, the text names only the file.
    if (programs.empty()) {
        question.text = WideFrom936("以下文件正在被其他程序使用，无法替换：\r\n") + target +
                        WideFrom936("\r\n请关闭使用它的程序，然后点击“重试”；点击“取消”停止安装。");
    } else {
        std::wstring names;
        for (const std::wstring& name : programs)
            names += (names.empty() ? L"" : WideFrom936("、")) + name;
        question.text = WideFrom936("“") + names + WideFrom936("”正在使用以下文件，无法替换：\r\n") + target +
                        WideFrom936("\r\n请关闭该程序，然后点击“重试”；点击“取消”停止安装。");
    }
    const INT_PTR answer = ::DialogBoxParamW(app ? app->m_hInstance : nullptr, MAKEINTRESOURCEW(IDD_FILE_IN_USE),
                                             nullptr, &InUseDialogProc, reinterpret_cast<LPARAM>(&question));
    // IDCANCEL, closing the box, or a failure to show it all give false.
    return answer == IDRETRY;
}
