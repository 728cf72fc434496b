// The CAD link: hits along the curve it draws between the pin edges, and
// pins taken by Link and freed by the destructor.
#include "QnCadLink.h"
#include "QnCadProcessor.h"
#include "support/cad_test_support.h"

#include <gtest/gtest.h>

namespace {

class CPinNode : public CQnCadProcessor {
public:
    // One input and one output pin, squares of 10 centred where asked.
    CPinNode(CPoint inputCentre, CPoint outputCentre)
    {
        SetNumberOfInputOutputPin(1, 1);
        CRect in(inputCentre.x - 5, inputCentre.y - 5, inputCentre.x + 5, inputCentre.y + 5);
        CRect out(outputCentre.x - 5, outputCentre.y - 5, outputCentre.x + 5, outputCentre.y + 5);
        SetInputPinRect(0, in);
        SetOutputPinRect(0, out);
        m_viewRect.SetRect(0, 0, 1000, 1000);
    }

protected:
    bool ProcessCode() override { return true; }
};

struct HitCase {
    CPoint point;
    bool hit;
};

// The link is hit where it is drawn, and the drawing depends on which end
// the link was made from.
enum class MadeFrom { output, input };

void ExpectHits(CPoint outputCentre, CPoint inputCentre, std::initializer_list<HitCase> cases,
                MadeFrom madeFrom = MadeFrom::output)
{
    {
        const bool fromOutput = madeFrom == MadeFrom::output;
        SCOPED_TRACE(fromOutput ? "source is the output pin" : "source is the input pin");
        CPinNode producer(CPoint(-100, -100), outputCentre);
        CPinNode consumer(inputCentre, CPoint(-200, -200));
        SQnCadLinkInfo out{&producer, 0, eOutputPin};
        SQnCadLinkInfo in{&consumer, 0, eInputPin};
        CQnCadLink link;
        if (fromOutput)
            link.Link(&out, &in);
        else
            link.Link(&in, &out);
        for (const HitCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
            CPoint p = c.point;
            SQnPointQuery* q = link.QueryPoint(p);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->m_bHit, c.hit);
            EXPECT_EQ(q->m_area, c.hit ? eLink : eNothing);
            EXPECT_EQ(q->m_pLink, c.hit ? &link : nullptr);
            EXPECT_EQ(q->m_pProcessor, nullptr);
        }
    }
}

// Output pin centred at (100, 50), input pin at (200, 90): the curve runs
// from (105, 50) through (150, 70) to (195, 90), leaving and entering
// horizontally. Points within 3 pixels of it hit; points on the old
// right-angled path that the curve does not pass do not.
TEST(CadLink, LinkRunningRightIsHitOnItsCurveOnly)
{
    ExpectHits(CPoint(100, 50), CPoint(200, 90),
               {{{105, 50}, true},
                {{120, 52}, true},
                {{130, 56}, true},
                {{150, 70}, true},
                {{150, 73}, true},
                {{180, 88}, true},
                {{195, 90}, true},
                {{100, 50}, false},
                {{120, 55}, false},
                {{148, 53}, false},
                {{152, 85}, false},
                {{180, 93}, false},
                {{200, 90}, false}});
    // Made from the input pin, the same link runs from the output square's
    // left edge (95, 50) to the input square's right edge (205, 90).
    ExpectHits(CPoint(100, 50), CPoint(200, 90),
               {{{95, 50}, true}, {{100, 50}, true}, {{150, 70}, true}, {{205, 90}, true}, {{92, 46}, false},
                {{148, 53}, false}, {{180, 93}, false}},
               MadeFrom::input);
}

// Output end right of the input end: the curve leaves (205, y) and enters
// (95, y) vertically, whether it runs down or up, and is hit wherever it
// is drawn.
TEST(CadLink, BackwardLinkIsHitOnItsVerticalTangentCurve)
{
    ExpectHits(CPoint(200, 50), CPoint(100, 90),
               {{{205, 52}, true},
                {{180, 66}, true},
                {{150, 70}, true},
                {{120, 74}, true},
                {{95, 88}, true},
                {{180, 50}, false},
                {{120, 90}, false},
                {{150, 60}, false},
                {{205, 60}, false}});
    ExpectHits(CPoint(200, 90), CPoint(100, 50),
               {{{205, 88}, true}, {{150, 70}, true}, {{180, 90}, false}, {{150, 50}, false}});
}

TEST(CadLink, LinkWithoutEndsHitsNothing)
{
    CQnCadLink link;
    CPoint p(0, 0);
    EXPECT_FALSE(link.QueryPoint(p)->m_bHit);
    EXPECT_EQ(link.GetColor(), 0x0080A000u);
    EXPECT_EQ(link.IdNumber(), -1);
    EXPECT_EQ(link.GetMaxSize(), 10);
}

TEST(CadLink, LinkTakesBothPinsAndDeletingItFreesThem)
{
    CPinNode a(CPoint(5, 5), CPoint(35, 5));
    CPinNode b(CPoint(5, 5), CPoint(35, 5));
    a.IdNumber() = 2000;
    b.IdNumber() = 2001;
    SQnCadLinkInfo out{&a, 0, eOutputPin};
    SQnCadLinkInfo in{&b, 0, eInputPin};
    {
        CQnCadLink link;
        link.Link(&out, &in);
        EXPECT_EQ(a.GetPinLink(eOutputPin, 0), &link);
        EXPECT_EQ(b.GetPinLink(eInputPin, 0), &link);
        EXPECT_TRUE(link.IsLinkOf(&a));
        EXPECT_TRUE(link.IsOutputFrom(&a));
        EXPECT_TRUE(link.IsInputTo(&b));
        EXPECT_FALSE(link.IsInputTo(&a));
        link.Add(new CDib); // a queued frame goes with the link
    }
    EXPECT_FALSE(a.IsPinLinked(eOutputPin, 0));
    EXPECT_FALSE(b.IsPinLinked(eInputPin, 0));

    SQnCadLinkInfo badPin{&b, 3, eInputPin};
    testing::internal::CaptureStderr();
    {
        CQnCadLink link;
        link.Link(&out, &badPin);
        EXPECT_EQ(a.GetPinLink(eOutputPin, 0), &link);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CQnCadProcessor::SetInputPinLinkQueue() iPinNo 3 is out of range\n"
              "CQnCadProcessor::SetInputPinLinkQueue() iPinNo 3 is out of range\n");
    EXPECT_FALSE(a.IsPinLinked(eOutputPin, 0));
}

} // namespace
