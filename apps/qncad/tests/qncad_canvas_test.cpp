// Editing on the canvas with the mouse: connecting pins, the refused
// connections and their box, moving and resizing, hover hints; the node and
// link commands; the clipboard; printing.
#include "qncad_fixture.h"

#include "QnCadLink.h"
#include "QnCadProcessor.h"
#include "SplashWnd.h"
#include "qt_widgets.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Expected text of the box for every refused connection; only the cases that expect a box compare
// against it.
const char kCantConnect[] =
    "Can't Connect, because\n1)Pin is already connected or\n2)You tried to link input to input\n or output to output";

// Fixture giving each test four unlinked nodes in two rows: a generator and a display-through at y
// 20, and a second generator and a trash at y 330. The helpers turn those nodes into pin, body and
// link points, and wrap mouse, clipboard and cursor access for the tests.
class QnCadCanvasTest : public QnCadAppTest {
protected:
    void SetUp() override
    {
        QnCadAppTest::SetUp();
        // After a fatal failure in the base setup, returning here keeps AddNode from running on a
        // fixture that is not ready.
        if (HasFatalFailure())
            return;
        gen = AddNode("FrameGenerator", 20, 20);
        through = AddNode("DisplayThrough", 250, 20);
        gen2 = AddNode("FrameGenerator", 20, 330);
        trash = AddNode("Trash", 250, 330);
        // Stops the test if any node could not be made, since every helper dereferences these
        // pointers.
        ASSERT_TRUE(gen && through && gen2 && trash);
        canvas->Invalidate();
        // Adding the nodes set the modified flag, so it is cleared here; tests that check
        // IsModified then see only their own edits.
        doc->SetModifiedFlag(FALSE);
    }
    // Pin 0 is each node's only pin used here; its centre is where presses and releases land.
    static CPoint In(CQnCadProcessor* n) { return n->InputPinRect(0).CenterPoint(); }
    static CPoint Out(CQnCadProcessor* n) { return n->OutputPinRect(0).CenterPoint(); }
    // A point of the node's body that is neither a pin nor the handle.
    CPoint Body(CQnCadProcessor* n)
    {
        // Horizontal centre, three pixels below the top edge, so the point is inside the body. The
        // query below checks that the point really hits the body and is not a pin or the handle.
        CPoint p(n->ViewRect().CenterPoint().x, n->ViewRect().top + 3);
        const SQnPointQuery* hit = doc->Pipeline().QueryPoint(p);
        // EXPECT rather than ASSERT because the helper returns a value; a bad point is reported
        // and the test goes on with it.
        EXPECT_TRUE(hit && hit->m_area == eProcessor && hit->m_pProcessor == n);
        return p;
    }
    // A point on the link between two pins, found by hit-testing along the
    // straight line between them.
    CPoint OnLink(CPoint a, CPoint b)
    {
        // Samples the 99 interior points and skips both ends, which are pins. For a=(100,50) and
        // b=(300,50), i=1 gives (102,50) and i=99 gives (298,50).
        for (int i = 1; i < 100; ++i) {
            CPoint p(a.x + (b.x - a.x) * i / 100, a.y + (b.y - a.y) * i / 100);
            const SQnPointQuery* hit = doc->Pipeline().QueryPoint(p);
            if (hit && hit->m_area == eLink)
                return p;
        }
        // Returns a so the caller still gets a point; the failure is already recorded.
        ADD_FAILURE() << "no point of the link found";
        return a;
    }
    void Click(CPoint p)
    {
        // The press carries MK_LBUTTON and the release carries no button state, as a real click
        // would.
        Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p);
    }
    // Pane 0 shows the hints and status messages such as "Connecting Link..." and "Ready...".
    CString MessagePane() { return frame->StatusBar().GetPaneText(0); }
    // What the clipboard holds under the document's format; empty when none.
    std::string ClipText()
    {
        std::string text;
        // If the clipboard cannot be opened, the empty string comes back and the caller's
        // comparison fails.
        if (!OpenClipboard(canvas->GetSafeHwnd()))
            return text;
        if (HANDLE data = GetClipboardData(doc->m_clipFormat)) {
            const auto* p = static_cast<const char*>(GlobalLock(data));
            // strnlen bounded by the block size stops at the first NUL or at the block's end,
            // whichever comes first, so a block with no terminator is still read within bounds.
            text.assign(p, strnlen(p, GlobalSize(data)));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }
    void PutClipBytes(const std::string& bytes)
    {
        // The bytes are copied exactly as given, with no terminator added; cases that need a NUL
        // carry it in the string.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        // ASSERT inside a void helper ends only the helper; the caller keeps running.
        ASSERT_TRUE(OpenClipboard(canvas->GetSafeHwnd()));
        // Emptying first drops every earlier format, so only the block set next is on the
        // clipboard.
        EmptyClipboard();
        SetClipboardData(doc->m_clipFormat, block);
        CloseClipboard();
    }
    void SetCursorAtClient(CPoint p)
    {
        // QCursor takes screen coordinates; paste reads the cursor position to place the node.
        canvas->ClientToScreen(&p);
        QCursor::setPos(p.x, p.y);
    }

    // The node pointers are looked up again by id after a document is reopened, because reopening
    // makes new nodes.
    CQnCadProcessor* gen = nullptr;
    CQnCadProcessor* through = nullptr;
    CQnCadProcessor* gen2 = nullptr;
    CQnCadProcessor* trash = nullptr;
};

TEST_F(QnCadCanvasTest, ConnectingOutputToInputMakesALinkWithTheDefaultQueueSettings)
{
    // Default queue settings are changed before the drag so the test can show that a new link
    // copies them.
    doc->DefaultLink().SetMaxSize(7);
    doc->DefaultLink().SetWaitLimit(3);
    doc->DefaultLink().SetWaitMilliSec(55);
    CQnMessageBoxScript boxes;

    // A press on an output pin starts connecting mode and captures the mouse until release.
    Mouse(WM_LBUTTONDOWN, Out(gen), MK_LBUTTON);
    EXPECT_EQ(canvas->Mode(), CQnCadView::eConnecting);
    EXPECT_EQ(CWnd::GetCapture(), canvas);
    EXPECT_EQ(std::string(MessagePane()), "Connecting Link...");
    Mouse(WM_MOUSEMOVE, CPoint(150, 90), MK_LBUTTON);
    // While connecting, the working rectangle spans from the pin centre to the current mouse
    // point.
    EXPECT_EQ(canvas->WorkingRect(), CRect(Out(gen), CPoint(150, 90)));
    // The move onto the input pin before the release mirrors a real drag; the release ends
    // connecting mode.
    Mouse(WM_MOUSEMOVE, In(through), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, In(through));

    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(doc->Pipeline().NumberOfLink(), 1);
    CQnCadLink* link = doc->Pipeline().GetLink(0);
    EXPECT_EQ(link->Source()->m_pProcessor, gen);
    EXPECT_EQ(link->Destination()->m_pProcessor, through);
    EXPECT_EQ(link->GetMaxSize(), 7);
    EXPECT_EQ(link->GetWaitLimit(), 3);
    EXPECT_EQ(link->GetWaitMilliSec(), 55u);
    // The link is registered both in the pipeline and on the destination's input pin.
    EXPECT_EQ(through->GetPinLink(eInputPin, 0), link);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(canvas->Selection(), nullptr);
    // Pane 1 counts links and processors; four nodes come from SetUp.
    EXPECT_EQ(std::string(frame->StatusBar().GetPaneText(1)), "Links:1, Processors:4");

    // Dragged the other way round, from an input pin to an output pin.
    Drag(In(trash), Out(through));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(doc->Pipeline().NumberOfLink(), 2);
}

TEST_F(QnCadCanvasTest, RefusedReleaseShowsItsBoxOnceAndEmptyCanvasNothing)
{
    // A third display node, so that "within one node" and "input to input" have a free node to
    // use.
    CQnCadProcessor* through2 = AddNode("DisplayThrough", 500, 20);
    ASSERT_NE(through2, nullptr);
    // This first link makes gen's output and through's input used pins for the cases below.
    Drag(Out(gen), In(through));
    ASSERT_EQ(doc->Pipeline().NumberOfLink(), 1);

    struct Case {
        const char* what;
        CPoint from, to;
        size_t boxes;
    };
    // A release on any node part that cannot connect gives exactly one box; a release on empty
    // canvas gives none.
    const Case cases[] = {
        {"output to output", Out(gen2), Out(through), 1},
        {"onto a used pin", Out(gen2), In(through), 1},
        {"from a used pin", Out(gen), In(trash), 1},
        {"onto a body", Out(gen2), Body(trash), 1},
        {"within one node", Out(through2), In(through2), 1},
        {"input to input", In(trash), In(through2), 1},
        {"onto empty canvas", Out(gen2), CPoint(180, 300), 0},
    };
    for (const Case& c : cases) {
        // Reset per case so each drag is judged alone.
        doc->SetModifiedFlag(FALSE);
        // A new script per case, so Count covers only this drag's boxes.
        CQnMessageBoxScript boxes;
        Drag(c.from, c.to);
        // ASSERT so Records()[0] is never read when no box was recorded.
        ASSERT_EQ(boxes.Count(), c.boxes) << c.what;
        if (c.boxes) {
            EXPECT_EQ(boxes.Records()[0].text, kCantConnect) << c.what;
        }
        EXPECT_EQ(doc->Pipeline().NumberOfLink(), 1) << c.what;
        EXPECT_FALSE(doc->IsModified()) << c.what << ": no link was made";
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.what;
    }
}

TEST_F(QnCadCanvasTest, MoveKeepsTheNodeSelectedAndResizeClearsIt)
{
    const CRect before = through->ViewRect();
    const CPoint grip = Body(through);
    // A press on the body and a drag move the node by the drag offset, (30,40) here.
    Drag(grip, grip + CPoint(30, 40));
    EXPECT_EQ(through->ViewRect(), before + CPoint(30, 40));
    EXPECT_EQ(through->InputPinRect(0).CenterPoint(), In(through)) << "pins move with the node";
    ASSERT_NE(canvas->Selection(), nullptr);
    EXPECT_EQ(canvas->Selection()->m_pProcessor, through);
    EXPECT_EQ(canvas->Selection()->m_area, eProcessor);
    EXPECT_TRUE(doc->IsModified());
    // Delete is enabled because a node is selected after the move.
    EXPECT_TRUE(Enabled(ID_EDIT_DELETE));

    // A hover over the selected node's pin leaves the selection as it was.
    Mouse(WM_MOUSEMOVE, In(through));
    ASSERT_NE(canvas->Selection(), nullptr);
    EXPECT_EQ(canvas->Selection()->m_area, eProcessor);

    doc->SetModifiedFlag(FALSE);
    const CRect moved = through->ViewRect();
    // A press on the resize handle enters resizing mode instead of moving.
    const CPoint handle = through->GetResizeHandleRect().CenterPoint();
    Mouse(WM_LBUTTONDOWN, handle, MK_LBUTTON);
    EXPECT_EQ(canvas->Mode(), CQnCadView::eResizing);
    // The release point becomes the new bottom-right corner and the top-left stays fixed. For
    // moved=(280,60)-(380,140) the corner is (440,190).
    const CPoint corner = moved.BottomRight() + CPoint(60, 50);
    Mouse(WM_MOUSEMOVE, corner, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, corner);
    EXPECT_EQ(through->ViewRect(), CRect(moved.TopLeft(), corner));
    // Unlike a move, a resize leaves nothing selected, so Delete turns disabled.
    EXPECT_EQ(canvas->Selection(), nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(Enabled(ID_EDIT_DELETE));

    // A press and release that moved nothing changes nothing.
    doc->SetModifiedFlag(FALSE);
    // Press and release at one point: a selection at most, with no change to the document.
    Click(Body(gen));
    EXPECT_FALSE(doc->IsModified());
}

// A person opens a document holding a slider node and clicks about, runs
// and stops it, looks at a node's properties and a link's queue and closes
// both with OK: nothing changed, so New asks nothing. A move, a resize and
// a link each mark the document.
TEST_F(QnCadCanvasTest, OnlyARealChangeMarksTheDocument)
{
    // The filter node comes from a plug-in; without it this test cannot build its document.
    CQnCadProcessor* slider = doc->Pipeline().NewProcessor("ThresholdFilter", "FilterProcessor", false);
    ASSERT_NE(slider, nullptr) << "the filter plug-in beside the program was not loaded";
    // Placed between gen2 and trash so gen2 can feed it and it can feed trash2.
    CPoint at(150, 330);
    slider->SetViewPosition(at);
    CQnCadProcessor* trash2 = AddNode("Trash", 400, 330);
    ASSERT_NE(trash2, nullptr);
    Drag(Out(gen), In(through));
    Drag(Out(through), In(trash));
    Drag(Out(gen2), In(slider));
    Drag(Out(slider), In(trash2));
    ASSERT_EQ(doc->Pipeline().NumberOfLink(), 4);
    // Saved under the home directory and then reopened, so the checks run on a freshly loaded,
    // unmodified document.
    const std::string path = std::string(std::getenv("HOME")) + "/slider.qnc";
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    // Opened as the command line opens it.
    ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
    // Six nodes: the four from SetUp plus the slider and trash2.
    ASSERT_EQ(doc->Pipeline().NumberOfProcessor(), 6);
    ASSERT_FALSE(doc->IsModified());
    // Ids follow creation order in SetUp from 2000, so 2002 is gen2 and is not needed here.
    gen = doc->Pipeline().FindProcessor(2000);
    through = doc->Pipeline().FindProcessor(2001);
    trash = doc->Pipeline().FindProcessor(2003);
    ASSERT_TRUE(gen && through && trash);

    // The start-up splash would take the first real click, so it is hidden first.
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->HideSplash();
    // Clicks below go through the hosting Qt widget with QTest, the path a person's click takes,
    // rather than through the Mouse helper.
    QWidget* host = qntest::HostOf(canvas);
    ASSERT_NE(host, nullptr);
    canvas->Invalidate();
    canvas->UpdateWindow();
    // Each click is a press and release at one point, in the canvas's client coordinates.
    auto click = [&](CPoint p) { QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y)); };
    // Modal dialogs are answered from inside their loops.
    auto okWhenShown = [](const char* title, bool* shown) {
        // A zero-delay timer fires only once the modal dialog's own loop runs. It finds the dialog
        // by title, records whether it was shown and closes it with OK.
        QTimer::singleShot(0, [title, shown] {
            CWnd* dialog = CWnd::FromHandle(::FindWindow(nullptr, title));
            *shown = dialog != nullptr;
            if (dialog)
                dialog->SendMessage(WM_COMMAND, IDOK, 0);
        });
    };

    const struct {
        const char* what;
        std::function<void()> act;
    } nothing[] = {
        {"a click on empty canvas", [&] { click(CPoint(600, 250)); }},
        {"a plain click on a node", [&] { click(Body(through)); }},
        {"a node dragged back to where it was",
         [&] {
             const CPoint grip = Body(through);
             Mouse(WM_LBUTTONDOWN, grip, MK_LBUTTON);
             Mouse(WM_MOUSEMOVE, grip + CPoint(40, 30), MK_LBUTTON);
             // Back at the start point before the release, so the net move is zero.
             Mouse(WM_MOUSEMOVE, grip, MK_LBUTTON);
             Mouse(WM_LBUTTONUP, grip);
         }},
        {"a connection refused",
         [&] {
             // Gen and through are already linked in the saved file; the script answers the
             // refusal box so the drag does not block.
             CQnMessageBoxScript boxes;
             Drag(Out(gen), In(through));
         }},
        {"Run, then Stop",
         [&] {
             Command(ID_PIPELINE_RUN);
             ASSERT_TRUE(doc->Pipeline().IsRunning());
             // Waiting for a frame at through shows that the run really moved data before Stop.
             ASSERT_TRUE(PumpUntil([&] { return through->FrameCount() > 0; }));
             Command(ID_PIPELINE_STOP);
             ASSERT_FALSE(doc->Pipeline().IsRunning());
         }},
        {"Processor Properties closed with OK",
         [&] {
             // Selects through so the properties command acts on it.
             click(Body(through));
             bool shown = false;
             okWhenShown("Processor Properties", &shown);
             Command(ID_PROC_PROPERTIES);
             EXPECT_TRUE(shown);
         }},
        {"a link's queue settings closed with OK",
         [&] {
             // A right-button release on a linked input pin selects that pin's link, which Config
             // then acts on.
             Mouse(WM_RBUTTONUP, In(trash));
             bool shown = false;
             okWhenShown("CQnImageQueue::Config()", &shown);
             Command(ID_LINK_CONFIG);
             EXPECT_TRUE(shown);
         }},
    };
    for (const auto& c : nothing) {
        c.act();
        EXPECT_FALSE(doc->IsModified()) << c.what;
    }
    {
        // If New asked about saving, the script would answer Cancel; the expected count of zero
        // shows it did not ask.
        CQnMessageBoxScript boxes({IDCANCEL});
        Command(ID_FILE_NEW);
        EXPECT_EQ(boxes.Count(), 0u) << "New asked about saving";
    }

    const struct {
        const char* what;
        std::function<void()> act;
    } changes[] = {
        {"a move", [&] { Drag(Body(gen), Body(gen) + CPoint(10, 0)); }},
        {"a resize",
         [&] {
             const CPoint handle = through->GetResizeHandleRect().CenterPoint();
             Drag(handle, handle + CPoint(20, 20));
         }},
        {"a link", [&] { Drag(Out(through), In(trash)); }},
    };
    for (const auto& c : changes) {
        // Each change starts from the saved file, so one change cannot leave the next already
        // marked.
        ASSERT_NE(app.OpenDocumentFile(path.c_str()), nullptr);
        gen = doc->Pipeline().FindProcessor(2000);
        through = doc->Pipeline().FindProcessor(2001);
        trash = doc->Pipeline().FindProcessor(2003);
        ASSERT_TRUE(gen && through && trash);
        // In the saved file through's output is already linked to trash, so that link is removed
        // first to let the drag make a new one. The flag is reset afterwards.
        if (std::string(c.what) == "a link")
            doc->Pipeline().RemoveLink(through->GetPinLink(eOutputPin, 0));
        doc->SetModifiedFlag(FALSE);
        c.act();
        EXPECT_TRUE(doc->IsModified()) << c.what;
        doc->SetModifiedFlag(FALSE);
    }
}

// A resize handle dragged past the node's top-left corner, or nearly onto
// it, leaves a normalised box no smaller than the minimum, which can still
// be hit, selected and resized again.
TEST_F(QnCadCanvasTest, ResizeNeverInvertsOrShrinksANodeBelowItsMinimum)
{
    struct Case {
        const char* what;
        CPoint offset; // the release point from the node's top-left corner
        CRect expected; // relative to the old top-left corner
    };
    const Case cases[] = {
        {"above-left of the corner", CPoint(-50, -50), CRect(-50, -50, 0, 0)},
        {"just right of the corner", CPoint(5, 5), CRect(0, 0, 50, 36)},
        {"wide but flat", CPoint(120, 2), CRect(0, 0, 120, 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 100 by 80 box, large enough that the handle is well away from the top-left corner.
        CRect start(500, 400, 600, 480);
        through->ResizeViewRect(start);
        canvas->Invalidate();
        const CPoint handle = through->GetResizeHandleRect().CenterPoint();
        Mouse(WM_LBUTTONDOWN, handle, MK_LBUTTON);
        ASSERT_EQ(canvas->Mode(), CQnCadView::eResizing);
        // The release point is given relative to the old top-left corner.
        const CPoint release = start.TopLeft() + c.offset;
        Mouse(WM_MOUSEMOVE, release, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, release);
        // Expected boxes are relative. The first case gives (450,350)-(500,400): the dragged point
        // and the old corner span the box, in order. The other two are widened or raised to a
        // minimum of 50 wide and 36 tall.
        EXPECT_EQ(through->ViewRect(), c.expected + start.TopLeft());
        // After the resize the body and the handle must still be hit-testable, so the node can be
        // selected and resized again.
        CPoint body = Body(through);
        const SQnPointQuery* hit = doc->Pipeline().QueryPoint(body);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->m_pProcessor, through);
        CPoint grip = through->GetResizeHandleRect().CenterPoint();
        hit = doc->Pipeline().QueryPoint(grip);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->m_area, eResizeHandle);
    }
}

TEST_F(QnCadCanvasTest, DisplayNodeLabelsFitTheirLabelBox)
{
    // The label box of a display node is (left + 11, top, right - 11,
    // top + 20); a label clipped by it reaches both of its edges.
    CQnCadProcessor* trashDisplay = AddNode("DisplayTrash", 400, 20);
    ASSERT_NE(trashDisplay, nullptr);
    // A null window gives a screen DC, used only to make a compatible memory DC and bitmap. The
    // bitmap is filled white so drawn pixels stand out.
    CClientDC screen(nullptr);
    CDC dc;
    CBitmap bitmap;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 600, 200));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 600, 200, RGB(255, 255, 255));
    // The whole canvas is drawn into the memory DC, and the pixels are then read from there.
    canvas->OnDraw(&dc);
    for (CQnCadProcessor* node : {through, trashDisplay}) {
        const CRect r = node->ViewRect();
        int inked = 0;
        // Rows top+1 through top+19 lie inside the label box's height.
        for (int y = r.top + 1; y < r.top + 20; ++y) {
            // The box's first column (left+11) and last column (right-12) are expected to stay
            // white on every row.
            EXPECT_EQ(dc.GetPixel(r.left + 11, y), RGB(255, 255, 255)) << node->Name().GetString() << " y " << y;
            EXPECT_EQ(dc.GetPixel(r.right - 12, y), RGB(255, 255, 255)) << node->Name().GetString() << " y " << y;
            for (int x = r.left + 11; x < r.right - 11; ++x)
                inked += dc.GetPixel(x, y) != RGB(255, 255, 255);
        }
        // More than 50 non-white pixels between those columns shows that some label text was
        // drawn.
        EXPECT_GT(inked, 50) << "the label is drawn";
    }
}

TEST_F(QnCadCanvasTest, PressOnEmptyCanvasClearsTheSelectionAndStartsNoDrag)
{
    Click(Body(gen));
    ASSERT_NE(canvas->Selection(), nullptr);
    doc->SetModifiedFlag(FALSE);
    // The press alone clears the selection, and it captures nothing, so no drag follows.
    Mouse(WM_LBUTTONDOWN, CPoint(180, 300), MK_LBUTTON);
    EXPECT_EQ(canvas->Selection(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    Mouse(WM_LBUTTONUP, CPoint(180, 300));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(QnCadCanvasTest, HoverHintsNameWhatIsUnderTheMouse)
{
    Drag(Out(gen), In(through));
    ASSERT_EQ(doc->Pipeline().NumberOfLink(), 1);
    // Found by hit test, so the hint is asked for a point that the canvas treats as on the link.
    const CPoint onLink = OnLink(Out(gen), In(through));
    struct Case {
        CPoint at;
        const char* hint;
    };
    // Each area has its own hint form. The link shows its id and queue size, 0 while nothing runs,
    // and empty canvas gives an empty string.
    const Case cases[] = {
        {Body(gen), "FrameGenerator:2000"},
        {In(through), "InputPin of DisplayThrough:2001"},
        {Out(through), "OutputPin of DisplayThrough:2001"},
        {through->GetResizeHandleRect().CenterPoint(), "ResizeHandler of DisplayThrough:2001"},
        {onLink, "Link:1000, Size:0"},
        {CPoint(180, 300), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(canvas->HintText(c.at)), c.hint);

    // Moving the mouse writes the same hint into the message pane, and returns it to "Ready..."
    // over empty canvas.
    Mouse(WM_MOUSEMOVE, In(through));
    EXPECT_EQ(std::string(MessagePane()), "InputPin of DisplayThrough:2001");
    Mouse(WM_MOUSEMOVE, CPoint(180, 300));
    EXPECT_EQ(std::string(MessagePane()), "Ready...");
}

// A person clicks the curve they see. A real click on a pixel of the drawn
// link picks it; a click on the right-angled path between the pin centres,
// which the curve does not pass, picks nothing.
TEST_F(QnCadCanvasTest, RealClickOnTheDrawnLinkPicksItAndBesideItDoesNot)
{
    // Lowering gen2 to y 200 puts the output pin and the input pin at different heights, so the
    // link curves.
    CPoint low(20, 200);
    gen2->SetViewPosition(low);
    Drag(Out(gen2), In(through));
    ASSERT_EQ(doc->Pipeline().NumberOfLink(), 1);
    CQnCadLink* link = doc->Pipeline().GetLink(0);
    canvas->Invalidate();
    canvas->UpdateWindow();
    CRect client;
    canvas->GetClientRect(&client);
    const CPoint o = Out(gen2);
    const CPoint in = In(through);
    // Pixels are read from the window, so both pins must lie inside the client area.
    ASSERT_TRUE(client.PtInRect(o) && client.PtInRect(in)) << client.right << "x" << client.bottom;

    CClientDC dc(canvas);
    auto drawnNear = [&](CPoint at, int radius, CPoint* found) {
        // best starts at radius² + 1, so the search succeeds only if a link-coloured pixel lies
        // within the circle. With radius 5, a pixel at offset (3,4) gives d = 25 ≤ 25 and counts;
        // one at (4,4) gives d = 32, which stays above best.
        int best = radius * radius + 1;
        for (int y = at.y - radius; y <= at.y + radius; ++y)
            for (int x = at.x - radius; x <= at.x + radius; ++x) {
                const int d = (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y);
                if (d < best && dc.GetPixel(x, y) == link->GetColor()) {
                    best = d;
                    if (found)
                        *found = CPoint(x, y);
                }
            }
        return best <= radius * radius;
    };
    QWidget* host = qntest::HostOf(canvas);
    ASSERT_NE(host, nullptr);
    // The start-up splash takes the first click for itself.
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->HideSplash();
    auto click = [&](CPoint p) {
        QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        return canvas->Selection();
    };

    CPoint onCurve;
    // The search starts at the midpoint between the pin centres and uses a wide radius, and the
    // click then goes to the nearest drawn pixel found.
    ASSERT_TRUE(drawnNear(CPoint((o.x + in.x) / 2, (o.y + in.y) / 2), 20, &onCurve)) << "no link drawn";
    const SQnPointQuery* picked = click(onCurve);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->m_area, eLink);
    EXPECT_EQ(picked->m_pLink, link);

    // On the level of the output pin, just before the halfway column: the
    // old runs passed here, the curve is far up by then.
    const CPoint beside((o.x + in.x) / 2 - 12, o.y);
    // No link pixel within 5 of this point, so a pick here could only come from a path the curve
    // does not follow.
    ASSERT_FALSE(drawnNear(beside, 5, nullptr));
    EXPECT_EQ(click(beside), nullptr);
}

TEST_F(QnCadCanvasTest, NodeAndLinkCommands)
{
    Drag(Out(gen), In(through));
    Drag(Out(through), In(trash));
    ASSERT_EQ(doc->Pipeline().NumberOfLink(), 2);

    // A pin's link is what Remove Link acts on.
    doc->SetModifiedFlag(FALSE);
    // A right-button release on trash's input pin selects its link, which enables Remove Link.
    Mouse(WM_RBUTTONUP, In(trash));
    EXPECT_TRUE(Enabled(ID_LINK_REMOVE));
    Command(ID_LINK_REMOVE);
    EXPECT_EQ(doc->Pipeline().NumberOfLink(), 1);
    EXPECT_EQ(trash->GetPinLink(eInputPin, 0), nullptr);
    EXPECT_TRUE(doc->IsModified());
    // After removal the pin has no link, so the same gesture leaves the command disabled.
    Mouse(WM_RBUTTONUP, In(trash));
    EXPECT_FALSE(Enabled(ID_LINK_REMOVE)) << "a free pin has no link";

    Drag(Out(through), In(trash));
    Mouse(WM_RBUTTONUP, Body(through));
    // Both remaining links touch through, one in and one out, so removing its links leaves none.
    Command(ID_PROC_REMOVELINKS);
    EXPECT_EQ(doc->Pipeline().NumberOfLink(), 0);
    EXPECT_EQ(canvas->Selection(), nullptr);

    // Gen2 (id 2002) is selected and deleted, which leaves three nodes.
    Click(Body(gen2));
    doc->SetModifiedFlag(FALSE);
    Command(ID_EDIT_DELETE);
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 3);
    EXPECT_EQ(doc->Pipeline().FindProcessor(2002), nullptr);
    EXPECT_EQ(canvas->Selection(), nullptr);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(QnCadCanvasTest, ContextMenuOffersTheNodeCommandsOfTheClickedNode)
{
    std::vector<QnPopupItem> seen;
    // The hook records the items offered and answers with Delete, as if the user picked it.
    QnSetPopupMenuHook([&](const std::vector<QnPopupItem>& items) {
        seen = items;
        return static_cast<UINT>(ID_EDIT_DELETE);
    });
    Mouse(WM_RBUTTONUP, Body(gen2));
    auto state = [&](UINT id) {
        for (const QnPopupItem& item : seen)
            if (item.id == id)
                return static_cast<int>(item.state);
        return -1;
    };
    ASSERT_FALSE(seen.empty());
    // A node was clicked, so the node commands are enabled and the link commands are grayed.
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DELETE, ID_PROC_PROPERTIES_CTX, ID_PROC_REMOVELINKS})
        EXPECT_EQ(state(id) & MF_GRAYED, 0) << id;
    for (UINT id : {ID_LINK_CONFIG, ID_LINK_REMOVE})
        EXPECT_EQ(state(id) & MF_GRAYED, MF_GRAYED) << id;
    EXPECT_EQ(state(ID_EDIT_DELETE) & MF_OWNERDRAW, MF_OWNERDRAW);
    // The picked command takes effect only while messages are pumped, so the test waits for the
    // node count to drop.
    ASSERT_TRUE(PumpUntil([&] { return doc->Pipeline().NumberOfProcessor() == 3; }));
    EXPECT_EQ(doc->Pipeline().FindProcessor(2002), nullptr);
}

TEST_F(QnCadCanvasTest, CopyThenPastePlacesTheNodeAtTheCursorOrTheVisibleTopLeft)
{
    Click(Body(gen));
    Command(ID_EDIT_COPY);
    // The clipboard text is the node's name, a space and its class.
    EXPECT_EQ(ClipText(), "FrameGenerator BuildInIpClass");
    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));

    // With the view scrolled by (100,50) and the cursor outside the client area, paste puts the
    // node at the visible top-left, which is document point (100,50).
    canvas->ScrollToPosition(CPoint(100, 50));
    CPoint outside(-40, 10);
    SetCursorAtClient(outside);
    doc->SetModifiedFlag(FALSE);
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(doc->Pipeline().NumberOfProcessor(), 5);
    CQnCadProcessor* pasted = doc->Pipeline().GetProcessor(4);
    EXPECT_EQ(std::string(pasted->Name()), "FrameGenerator");
    // Ids run 2000 to 2003 for the SetUp nodes, so the paste gets the next one.
    EXPECT_EQ(pasted->IdNumber(), 2004) << "a fresh id";
    EXPECT_EQ(pasted->ViewRect().TopLeft(), CPoint(100, 50));
    EXPECT_TRUE(doc->IsModified());

    // Client point (200,150) plus the scroll (100,50) is document point (300,200). The pasted node
    // is centred there, within 1 for integer halving.
    SetCursorAtClient(CPoint(200, 150));
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(doc->Pipeline().NumberOfProcessor(), 6);
    const CRect r = doc->Pipeline().GetProcessor(5)->ViewRect();
    EXPECT_NEAR((r.left + r.right) / 2, 300, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, 200, 1);

    // Cut copies, then deletes.
    canvas->ScrollToPosition(CPoint(0, 0));
    Click(Body(trash));
    Command(ID_EDIT_CUT);
    EXPECT_EQ(ClipText(), "Trash BuildInIpClass");
    // Six nodes before the cut, five after, with the cut node's text on the clipboard.
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 5);
}

TEST_F(QnCadCanvasTest, ClipboardTextThatDoesNotFitIsRefused)
{
    // A name too long for the block is not copied (the clipboard keeps what
    // it had).
    Click(Body(gen));
    Command(ID_EDIT_COPY);
    const CString name = trash->Name();
    // A 200-character name is too long to copy, so the clipboard keeps gen's text from the copy
    // before.
    trash->Name() = CString('k', 200);
    Click(Body(trash));
    Command(ID_EDIT_COPY);
    // The name is restored before the check so later clicks and hints see the usual node.
    trash->Name() = name;
    EXPECT_EQ(ClipText(), "FrameGenerator BuildInIpClass");

    struct Case {
        const char* what;
        std::string bytes;
    };
    // None of these blocks gives a node: a class word over 99 characters, no terminator, a single
    // word with no class, or an empty string.
    const Case cases[] = {
        {"a word over 99 characters", "FrameGenerator " + std::string(100, 'B') + std::string(1, '\0')},
        {"no terminator in the block", std::string(255, 'F')},
        {"one word", std::string("FrameGenerator", 15)},
        {"nothing", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        PutClipBytes(c.bytes);
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 4) << c.what;
    }
    // A 99-character class word is read in full, but no such class exists, so paste still adds
    // nothing. The script answers any box this raises.
    PutClipBytes(std::string("FrameGenerator ") + std::string(99, 'B') + std::string(1, '\0'));
    CQnMessageBoxScript boxes;
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 4) << "read whole, then refused by the roster";
}

TEST_F(QnCadCanvasTest, EditingIsDisabledWhileRunning)
{
    Drag(Out(gen), In(through));
    Drag(Out(through), In(trash));
    doc->Pipeline().RemoveProcessor(gen2);
    Click(Body(gen));
    // Copied before the run so the clipboard holds a node, and Paste being disabled then comes
    // from the run and not from an empty clipboard.
    Command(ID_EDIT_COPY);
    Command(ID_PIPELINE_RUN);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    // Each edit command, the node commands and Print are disabled while the pipeline runs.
    for (UINT id : {ID_EDIT_DELETE, ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_PROC_PROPERTIES, ID_PROC_REMOVELINKS,
                    ID_FILE_PRINT})
        EXPECT_FALSE(Enabled(id)) << id;
    Mouse(WM_RBUTTONUP, In(trash));
    EXPECT_FALSE(Enabled(ID_LINK_REMOVE));

    // Nodes draw from their own threads while running: no node moves.
    const CRect before = through->ViewRect();
    // A drag on a node during a run neither moves it nor leaves the mouse captured.
    Drag(Body(through), Body(through) + CPoint(30, 30));
    EXPECT_EQ(through->ViewRect(), before);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(std::string(canvas->HintText(Body(gen))), "FrameGenerator:2000") << "hints still work";

    Command(ID_PIPELINE_STOP);
    ASSERT_FALSE(doc->Pipeline().IsRunning());
    Click(Body(gen));
    // After Stop, selecting a node enables Delete again.
    EXPECT_TRUE(Enabled(ID_EDIT_DELETE));
}

TEST_F(QnCadCanvasTest, PrintGivesOnePageAsWideAsThePage)
{
    // Print and Print Preview need the canvas focused and a stopped graph.
    // Keyboard focus needs the window to be the active one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().contains("QuillonCAD"))
            w->activateWindow();
    // With the tree focused, Print and Print Preview are disabled; focusing the canvas enables
    // both.
    frame->TreeView()->GetTreeCtrl().SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return CWnd::GetFocus() != nullptr && CWnd::GetFocus() != canvas; }));
    EXPECT_FALSE(Enabled(ID_FILE_PRINT));
    EXPECT_FALSE(Enabled(ID_FILE_PRINT_PREVIEW));
    canvas->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == canvas; }));
    EXPECT_TRUE(Enabled(ID_FILE_PRINT));
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_PREVIEW));
    int previewPages = 0;
    // The hook records the preview's page count; it is cleared right after so later previews do
    // not use it.
    QnSetPrintPreviewHook([&](int pages) { previewPages = pages; });
    Command(ID_FILE_PRINT_PREVIEW);
    QnSetPrintPreviewHook({});
    EXPECT_EQ(previewPages, 1);

    const char* pdf = "qncad_print.pdf";
    // A file left from an earlier run is removed, so the good() check below sees only this print's
    // output.
    std::remove(pdf);
    QnSetPrintOutputFile(pdf);
    canvas->SetFocus();
    EXPECT_EQ(QnPrintView(canvas), 1);
    QnSetPrintOutputFile(nullptr);
    std::ifstream file(pdf, std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t pages = 0;
    // Counts page objects. A match followed by "s" is the page tree node "/Type /Pages" and is
    // skipped by comparing 12 characters.
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    EXPECT_EQ(pages, 1u);

    // Rendered back at twice the printer's 150 dots per inch, the canvas's
    // border runs along the page's left and right edges, and the square
    // canvas is as tall as the page is wide (2480 dots on A4).
    if (std::system("command -v pdftoppm > /dev/null") != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    // Renders the PDF to a grayscale qncad_print.pgm at 300 dpi.
    ASSERT_EQ(std::system("pdftoppm -r 300 -gray -singlefile qncad_print.pdf qncad_print"), 0);
    std::ifstream pgm("qncad_print.pgm", std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 0;
    // Reads the text header of the binary PGM. get() consumes the single whitespace byte before
    // the pixel data.
    pgm >> magic >> width >> height >> maxval;
    pgm.get();
    ASSERT_EQ(magic, "P5");
    ASSERT_EQ(width, 2480);
    std::vector<unsigned char> px(static_cast<size_t>(width) * height);
    pgm.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    // A pixel counts as dark below mid-grey, 128 of 255.
    auto dark = [&](int x, int y) { return px[static_cast<size_t>(y) * width + x] < 128; };
    EXPECT_TRUE(dark(0, 1200)) << "left border";
    EXPECT_TRUE(dark(width - 1, 1200)) << "right border";
    // Four pixels in from the right edge is light, so the dark column at the edge is the border
    // line and not a filled area.
    EXPECT_FALSE(dark(width - 4, 1200));
    int bottom = -1;
    // Scans up column 1200 for the lowest dark row, the canvas's bottom border; 2479 means the
    // canvas is as tall as the 2480-dot width.
    for (int y = height - 1; y >= 0 && bottom < 0; --y)
        if (dark(1200, y))
            bottom = y;
    EXPECT_NEAR(bottom, 2479, 3);
}

} // namespace

namespace {

// A display node resized past the document's width is printed whole: the
// page's picture covers the canvas and every node.
TEST_F(QnCadCanvasTest, PrintShowsANodeResizedPastTheCanvas)
{
    if (std::system("command -v pdftoppm > /dev/null") != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    // A 300 by 300 canvas, so a node reaching x 450 lies partly outside the document's own size.
    doc->m_canvasWidth = 300;
    doc->m_canvasHeight = 300;
    CQnCadProcessor* display = AddNode("DisplayThrough", 200, 50);
    ASSERT_NE(display, nullptr);
    CRect past(200, 50, 450, 150);
    // Set directly rather than dragged, so the box reaches past the canvas's right edge.
    display->ResizeViewRect(past);
    ASSERT_EQ(display->ViewRect().right, 450);

    const char* pdf = "qncad_wide.pdf";
    std::remove(pdf);
    QnSetPrintOutputFile(pdf);
    canvas->SetFocus();
    EXPECT_EQ(QnPrintView(canvas), 1);
    QnSetPrintOutputFile(nullptr);
    ASSERT_EQ(std::system("pdftoppm -r 300 -gray -singlefile qncad_wide.pdf qncad_wide"), 0);
    std::ifstream pgm("qncad_wide.pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    pgm >> magic >> width >> height >> maxval;
    pgm.get();
    ASSERT_EQ(magic, "P5");
    std::vector<unsigned char> px(static_cast<size_t>(width) * height);
    pgm.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    // The picture is 451 canvas pixels wide (the node's right edge and one)
    // across the page: the node's right outline at x = 440 lands near
    // 440 / 451 of the page's width, half-way down the node.
    const double scale = width / 451.0;
    const int y = static_cast<int>(100 * scale);
    const int x = static_cast<int>(440 * scale);
    bool inked = false;
    // Checks 17 pixels across x, 8 each side, to allow for rounding in scale and rendering.
    for (int dx = -8; dx <= 8; ++dx)
        inked = inked || px[static_cast<size_t>(y) * width + x + dx] < 128;
    EXPECT_TRUE(inked) << "the node's right side is on the page";
    // Removes the PDF and the rendered PGM so the next run starts without them.
    std::remove(pdf);
    std::remove("qncad_wide.pgm");
}

} // namespace
