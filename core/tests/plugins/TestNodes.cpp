// Test plug-in: a source that numbers its frames, a pass-through and a sink
// that checks the numbers. Built several times with parts left out, to give
// the loader the broken plug-ins it must refuse.
#include "QnCadProcessor.h"
#include "QnCadProcessorDll.h"
#include "TestNodeProbe.h"

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

class CProbedNode : public CQnCadProcessor {
public:
    bool SetConfigBuffer(void* buffer, unsigned size) override
    {
        m_probe = size == sizeof(STestNodeProbe) ? static_cast<STestNodeProbe*>(buffer) : nullptr;
        return m_probe != nullptr;
    }

protected:
    STestNodeProbe* m_probe = nullptr;
};

// Laid out by hand (no font involved), so documents holding it have fixed
// bytes: view (0, 0, 40, 20), output pin (30, 0, 40, 10).
class CTestSource : public CProbedNode {
public:
    CTestSource()
    {
        Name() = "TestSource";
        SetNumberOfInputOutputPin(0, 1);
        m_viewRect.SetRect(0, 0, 40, 20);
        CRect pin(30, 0, 40, 10);
        SetOutputPinRect(0, pin);
    }

protected:
    bool ProcessCode() override
    {
        if (m_probe != nullptr && m_probe->sourceLimit >= 0 && m_next >= m_probe->sourceLimit) {
            std::this_thread::yield();
            return false;
        }
        CDib* frame = new CDib;
        const int side = m_probe != nullptr ? m_probe->frameSide : 1;
        frame->Create24Bits(side, side);
        frame->m_fileName.Format("%d", m_next++);
        // A document may give the node no output pin: the frame then has
        // nowhere to go.
        if (!SetDibToOutputSlot(0, frame))
            delete frame;
        if (m_probe != nullptr)
            m_probe->processed.fetch_add(1);
        return true;
    }

    bool BeforeRun() override
    {
        m_next = 0;
        return CQnCadProcessor::BeforeRun();
    }

private:
    int m_next = 0;
};

// An address inside the first page: what reading a field of a null object
// does.
static volatile std::uintptr_t g_nullField = 16;

class CTestPassThrough : public CProbedNode {
public:
    CTestPassThrough() { Setup("TestPassThrough", "Passes every frame on", 1, 1); }

protected:
    bool ProcessCode() override
    {
        CDib* frame = GetDibFromInputSlot(0);
        const int crash = m_probe != nullptr ? m_probe->crash.load() : 0;
        if (crash == 1)
            throw std::string("pass-through thrown");
        if (crash == 2 && *reinterpret_cast<volatile int*>(g_nullField) == 0)
            return false;
        if (!SetDibToOutputSlot(0, frame))
            delete frame;
        if (m_probe != nullptr)
            m_probe->processed.fetch_add(1);
        return true;
    }
};

// View (0, 0, 40, 30), input pins (0, 0, 10, 10) and (0, 14, 10, 24);
// only pin 0 carries frames, pin 1 is for link tests.
class CTestSink : public CProbedNode {
public:
    CTestSink()
    {
        Name() = "TestSink";
        SetNumberOfInputOutputPin(2, 0);
        m_viewRect.SetRect(0, 0, 40, 30);
        CRect pin0(0, 0, 10, 10), pin1(0, 14, 10, 24);
        SetInputPinRect(0, pin0);
        SetInputPinRect(1, pin1);
    }

protected:
    bool ProcessCode() override
    {
        if (m_probe != nullptr && m_probe->hold.load()) {
            m_probe->holding = true;
            while (m_probe->hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_probe->holding = false;
        }
        for (int i = 0; i < NumberOfInputPin(); ++i) {
            CDib* frame = GetDibFromInputSlot(i);
            if (i == 0 && m_probe != nullptr) {
                if (std::atoi((LPCTSTR)frame->m_fileName) != m_probe->processed.load())
                    m_probe->outOfOrder.fetch_add(1);
                if (m_probe->processed.fetch_add(1) + 1 == m_probe->stopAfter)
                    RequestPipelineToStop();
            }
            delete frame;
        }
        return true;
    }
};

} // namespace

#ifndef QN_TEST_PLUGIN_NAME
#define QN_TEST_PLUGIN_NAME "QnCadTestNodes"
#endif

QN_CAD_PLUGIN_EXPORT int GQnCadGetAllClassName(CStringArray* keys)
{
#ifndef QN_TEST_NO_CLASSES
    keys->Add("TestSource");
    keys->Add("TestPassThrough");
    keys->Add("TestSink");
#endif
    return static_cast<int>(keys->GetSize());
}

#ifndef QN_TEST_NO_NEWCLASS
QN_CAD_PLUGIN_EXPORT CQnCadProcessor* GQnCadNewClass(const char* key)
{
    if (std::strcmp(key, "TestSource") == 0)
        return new CTestSource;
    if (std::strcmp(key, "TestPassThrough") == 0)
        return new CTestPassThrough;
    if (std::strcmp(key, "TestSink") == 0)
        return new CTestSink;
    return nullptr;
}
#endif

#ifndef QN_TEST_NO_DLLNAME
QN_CAD_PLUGIN_EXPORT const char* GQnCadGetDllName() { return QN_TEST_PLUGIN_NAME; }
#endif
