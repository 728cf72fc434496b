#include "QnCadLink.h"

#include "QnCadProcessor.h"

#include <algorithm>
#include <cstdlib>

CQnCadLink::CQnCadLink() : m_idNumber(-1), m_color(0x0080A000) {}

CQnCadLink::~CQnCadLink()
{
    for (SQnCadLinkInfo* end : {&m_source, &m_destination})
        if (end->m_pProcessor != NULL)
            end->m_pProcessor->SetPinLinkQueue(end->m_pinType, end->m_pinNumber, NULL);
}

void CQnCadLink::Link(SQnCadLinkInfo* source, SQnCadLinkInfo* destination)
{
    m_source = *source;
    m_destination = *destination;
    for (SQnCadLinkInfo* end : {&m_source, &m_destination})
        if (end->m_pProcessor != NULL)
            end->m_pProcessor->SetPinLinkQueue(end->m_pinType, end->m_pinNumber, this);
}

SQnCadLinkInfo* CQnCadLink::Source() { return &m_source; }

SQnCadLinkInfo* CQnCadLink::Destination() { return &m_destination; }

int& CQnCadLink::IdNumber() { return m_idNumber; }

void CQnCadLink::SetColor(COLORREF color) { m_color = color; }

COLORREF CQnCadLink::GetColor() const { return m_color; }

bool CQnCadLink::IsLinkOf(CQnCadProcessor* processor) { return IsOutputFrom(processor) || IsInputTo(processor); }

bool CQnCadLink::IsOutputFrom(CQnCadProcessor* processor)
{
    return m_source.m_pProcessor->IdNumber() == processor->IdNumber();
}

bool CQnCadLink::IsInputTo(CQnCadProcessor* processor)
{
    return m_destination.m_pProcessor->IdNumber() == processor->IdNumber();
}

CRect* CQnCadLink::EndRect(SQnCadLinkInfo& end) { return &end.m_pProcessor->PinRect(end.m_pinType, end.m_pinNumber); }

SQnPointQuery* CQnCadLink::QueryPoint(CPoint& point)
{
    m_pointQuery.InvalidIt();
    if (m_source.m_pProcessor == NULL || m_destination.m_pProcessor == NULL)
        return &m_pointQuery;

    const CPoint sourceCentre = EndRect(m_source)->CenterPoint();
    const CPoint destinationCentre = EndRect(m_destination)->CenterPoint();
    const bool sourceIsOutput = m_source.m_pinType == eOutputPin;
    const CPoint o = sourceIsOutput ? sourceCentre : destinationCentre;
    const CPoint in = sourceIsOutput ? destinationCentre : sourceCentre;

    const int half = std::abs(o.x - in.x) / 2;
    const int midX = std::min(o.x, in.x) + half;
    const int px = point.x;
    const int py = point.y;
    const bool firstRun = o.x <= px && px <= midX && o.y - 3 <= py && py <= o.y + 3;
    const bool middleRun = o.y <= py && py <= in.y && midX - 3 <= px && px <= midX + 3;
    const bool lastRun = midX <= px && px <= in.x && in.y - 3 <= py && py <= in.y + 3;
    if (firstRun || middleRun || lastRun) {
        m_pointQuery.m_bHit = true;
        m_pointQuery.m_area = eLink;
        m_pointQuery.m_pLink = this;
    }
    return &m_pointQuery;
}

void CQnCadLink::DrawSelf(CDC* pDC)
{
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, m_color);
    CPen* oldPen = pDC->SelectObject(&pen);
    if (m_source.m_pProcessor != NULL && m_destination.m_pProcessor != NULL) {
        const CRect sourceRect = *EndRect(m_source);
        const CRect destinationRect = *EndRect(m_destination);
        int x1, y1, x2, y2;
        if (m_source.m_pinType == eOutputPin) {
            x1 = sourceRect.right;
            y1 = sourceRect.CenterPoint().y;
            x2 = destinationRect.left;
            y2 = destinationRect.CenterPoint().y;
        } else {
            x1 = destinationRect.left;
            y1 = destinationRect.CenterPoint().y;
            x2 = sourceRect.right;
            y2 = sourceRect.CenterPoint().y;
        }
        const int dxh = std::abs(x1 - x2) / 2;
        const int dyh = std::abs(y1 - y2) / 2;
        const int midX = std::min(x1, x2) + dxh;
        const int midY = std::min(y1, y2) + dyh;
        if (x1 < x2) {
            const POINT curve[4] = {{x1, y1}, {midX, y1}, {midX, y2}, {x2, y2}};
            pDC->PolyBezier(curve, 4);
        } else {
            const POINT curve[4] = {{x1, y1}, {x1, midY}, {x2, midY}, {x2, y2}};
            pDC->PolyBezier(curve, 4);
        }
    }
    pDC->SelectObject(oldPen);
}

void CQnCadLink::ShowPropertiesDialog() {}
