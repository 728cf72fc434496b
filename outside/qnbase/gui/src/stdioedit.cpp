#include "qnbase/stdioedit.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CStdioEdit, CEdit)

namespace {

// Private to this control class, so it never meets an edit message.
constexpr UINT kAppendWaiting = WM_APP + 0x3A1;
constexpr int kSmallestMax = 64;

} // namespace

BEGIN_MESSAGE_MAP(CStdioEdit, CEdit)
ON_MESSAGE(kAppendWaiting, OnAppendWaiting)
END_MESSAGE_MAP()

CStdioEdit::CStdioEdit() = default;
CStdioEdit::~CStdioEdit() = default;

void CStdioEdit::SetMaxText(int nChars)
{
    m_maxText.store(std::max(nChars, kSmallestMax), std::memory_order_relaxed);
}

void CStdioEdit::Puts(const char* text)
{
    if (text == NULL || m_hWnd == NULL)
        return;
    const bool onGui = QnIsGuiThread();
    bool post = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const char* p = text; *p; ++p) {
            if (*p == '\n' && !m_lastWasCR)
                m_waiting.push_back('\r');
            m_waiting.push_back(*p);
            m_lastWasCR = *p == '\r';
        }
        // A GUI thread that does not come round keeps only what it could show.
        const std::size_t limit = static_cast<std::size_t>(GetMaxText());
        if (m_waiting.size() > limit)
            m_waiting.erase(0, m_waiting.size() - limit);
        if (!onGui && !m_posted)
            post = m_posted = true;
    }
    if (onGui)
        AppendWaiting();
    else if (post && !PostMessage(kAppendWaiting)) {
        std::lock_guard<std::mutex> g(m_lock);
        m_posted = false;
    }
}

LRESULT CStdioEdit::OnAppendWaiting(WPARAM, LPARAM)
{
    AppendWaiting();
    return 0;
}

void CStdioEdit::AppendWaiting()
{
    std::string text;
    {
        std::lock_guard<std::mutex> g(m_lock);
        text.swap(m_waiting);
        m_posted = false;
    }
    // The edit ends a line at a lone CR already; the LF of a CR LF pair
    // split between two appends must not start another line.
    std::size_t from = 0;
    if (m_shownCR && !text.empty() && text[0] == '\n')
        from = 1;
    if (text.size() > from) {
        m_shownCR = text.back() == '\r';
        AppendNow(text.substr(from));
    }
}

void CStdioEdit::AppendNow(const std::string& text)
{
    const int max = GetMaxText();
    const int length = GetWindowTextLength();
    if (length + static_cast<int>(text.size()) > max) {
        // Drop whole lines from the front, keeping room for more text so the
        // control is not trimmed again at every line.
        const int keep = std::max(0, max - max / 4 - static_cast<int>(text.size()));
        CString current;
        GetWindowText(current);
        const std::string old = current.GetString();
        if (old.size() > static_cast<std::size_t>(keep)) {
            const std::size_t lineEnd = old.find('\n', old.size() - keep - 1);
            const std::size_t cut = lineEnd == std::string::npos ? old.size() : lineEnd + 1;
            SetSel(0, static_cast<int>(cut), TRUE);
            ReplaceSel("");
        }
    }
    SetSel(-1, -1, TRUE);
    ReplaceSel(text.c_str());
    LineScroll(GetLineCount());
}
