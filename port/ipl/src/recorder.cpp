#include "qnipl/recorder.h"
#include "internal.h"

namespace {
// Global-dynamic TLS: the library is also pulled in by plug-ins through
// dlopen, and only test runs ever set it.
thread_local CQnIplRecorder* tRecorder = nullptr;
} // namespace

CQnIplRecorder::CQnIplRecorder()
{
    if (tRecorder == nullptr) {
        tRecorder = this;
        m_active = true;
    }
}

CQnIplRecorder::~CQnIplRecorder()
{
    if (m_active)
        tRecorder = nullptr;
}

std::vector<QnIplCall> CQnIplRecorder::CallsTo(const char* function) const
{
    std::vector<QnIplCall> out;
    for (const QnIplCall& c : m_calls)
        if (c.function == function)
            out.push_back(c);
    return out;
}

void CQnIplRecorder::Clear()
{
    m_calls.clear();
    m_allocations = 0;
}

void CQnIplRecorder::Add(QnIplCall call, bool allocates)
{
    m_calls.push_back(std::move(call));
    if (allocates)
        ++m_allocations;
}

namespace qnipl {

bool recording()
{
    return tRecorder != nullptr;
}

void noteCall(const char* function, const IplImage* src, const IplImage* dst, std::initializer_list<double> args,
              bool allocates)
{
    if (tRecorder == nullptr)
        return;
    try {
        tRecorder->Add(QnIplCall{function, std::vector<double>(args), src, dst}, allocates);
    } catch (const std::bad_alloc&) {
        // A test aid never turns a call into a failure.
    }
}

} // namespace qnipl
