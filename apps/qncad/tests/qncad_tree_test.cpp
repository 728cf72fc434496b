// The plug-in tree: its contents, and a class key dragged onto the canvas
// becoming a node centred on the drop point.
#include "qncad_fixture.h"

#include "QnCadProcessor.h"
#include "qt_widgets.h"

#include <QAbstractItemView>
#include <QTreeWidget>

#include <algorithm>
#include <string>

namespace {

class QnCadTreeTest : public QnCadAppTest {
protected:
    void SetUp() override
    {
        QnCadAppTest::SetUp();
        if (HasFatalFailure())
            return;
        tree = frame->TreeView();
        ASSERT_NE(tree, nullptr);
    }
    HTREEITEM Find(const char* text)
    {
        CTreeCtrl& t = tree->GetTreeCtrl();
        for (HTREEITEM root = t.GetRootItem(); root; root = t.GetNextSiblingItem(root)) {
            if (t.GetItemText(root) == text)
                return root;
            for (HTREEITEM it = t.GetChildItem(root); it; it = t.GetNextSiblingItem(it))
                if (t.GetItemText(it) == text)
                    return it;
        }
        return nullptr;
    }
    // The tree's begin-drag notification, as the control sends it to its
    // parent, which reflects it to the view.
    void BeginDrag(HTREEITEM item)
    {
        NMTREEVIEW info{};
        info.hdr.hwndFrom = tree->GetSafeHwnd();
        info.hdr.idFrom = static_cast<UINT_PTR>(tree->GetDlgCtrlID());
        info.hdr.code = TVN_BEGINDRAG;
        info.itemNew.hItem = item;
        info.ptDrag = CPoint(10, 10);
        tree->GetParent()->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    }
    // The begin-drag notification for an item, then moves
    // and a release at a point of the canvas's client area.
    void DragToCanvas(HTREEITEM item, CPoint canvasPoint)
    {
        BeginDrag(item);
        CPoint p = canvasPoint;
        canvas->ClientToScreen(&p);
        tree->ScreenToClient(&p);
        tree->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 20));
        tree->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        tree->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }

    CQnCadTreeView* tree = nullptr;
};

TEST_F(QnCadTreeTest, DroppedClassBecomesANodeCentredOnTheDropPoint)
{
    HTREEITEM item = Find("DisplayThrough");
    ASSERT_NE(item, nullptr);
    int image = -1;
    int selected = -1;
    ASSERT_TRUE(tree->GetTreeCtrl().GetItemImage(item, image, selected));
    EXPECT_EQ(image, 1) << "a class";
    canvas->ScrollToPosition(CPoint(30, 20));

    DragToCanvas(item, CPoint(200, 150));
    EXPECT_FALSE(tree->Dragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    ASSERT_EQ(doc->Pipeline().NumberOfProcessor(), 1);
    CQnCadProcessor* node = doc->Pipeline().GetProcessor(0);
    EXPECT_EQ(std::string(node->Name()), "DisplayThrough");
    const CRect r = node->ViewRect();
    EXPECT_NEAR((r.left + r.right) / 2, 230, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, 170, 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(std::string(frame->StatusBar().GetPaneText(1)), "Links:0, Processors:1");
}

TEST_F(QnCadTreeTest, RootsWhileRunningAndDropsOutsideTheCanvasMakeNothing)
{
    HTREEITEM root = Find("BuildInIpClass");
    ASSERT_NE(root, nullptr);
    DragToCanvas(root, CPoint(200, 150));
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 0) << "roots are not dragged";

    // Released over the tree itself.
    BeginDrag(Find("Trash"));
    EXPECT_TRUE(tree->Dragging());
    tree->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_FALSE(tree->Dragging());
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 0);

    ASSERT_NE(app.OpenDocumentFile(QNCAD_DEMO_FILE), nullptr);
    Command(ID_PIPELINE_RUN);
    ASSERT_TRUE(doc->Pipeline().IsRunning());
    DragToCanvas(Find("Trash"), CPoint(200, 150));
    EXPECT_EQ(doc->Pipeline().NumberOfProcessor(), 3) << "no drag while running";
    Command(ID_PIPELINE_STOP);
}

TEST_F(QnCadTreeTest, TreeListsEachPlugInWithItsClassesBuiltInFirst)
{
    CTreeCtrl& t = tree->GetTreeCtrl();
    HTREEITEM root = t.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(t.GetItemText(root)), "BuildInIpClass");
    int image = -1;
    int selected = -1;
    t.GetItemImage(root, image, selected);
    EXPECT_EQ(image, 0);
    CStringArray keys;
    CString name("BuildInIpClass");
    doc->Roster().GetIpNameByDllName(name, keys);
    int i = 0;
    for (HTREEITEM it = t.GetChildItem(root); it; it = t.GetNextSiblingItem(it), ++i) {
        ASSERT_LT(i, keys.GetSize());
        EXPECT_EQ(t.GetItemText(it), keys[i]);
    }
    EXPECT_EQ(i, keys.GetSize());
}

// The tree pane opens wide enough for every name it holds, as Qt measures
// what its column needs to show each one unelided; a far longer name is
// held to a third of the screen, leaving the canvas its room.
TEST_F(QnCadTreeTest, PaneOpensWideEnoughForEveryNameWithinACap)
{
    auto* qtree = qobject_cast<QTreeWidget*>(qntest::QtOf(tree));
    ASSERT_NE(qtree, nullptr);
    ASSERT_GT(tree->GetTreeCtrl().GetCount(), 10u) << "the plug-ins beside the program are listed";
    auto* view = static_cast<QAbstractItemView*>(qtree);
    EXPECT_LE(view->sizeHintForColumn(0), qtree->viewport()->width())
        << "no name is cut; the pane is " << qtree->width() << " wide";
    int width = 0;
    int minimum = 0;
    frame->Splitter().GetColumnInfo(0, width, minimum);
    EXPECT_EQ(minimum, 50);
    EXPECT_GT(width, 150) << "the original width cut most names";

    CTreeCtrl& t = tree->GetTreeCtrl();
    HTREEITEM root = t.GetRootItem();
    t.InsertItem(CString('W', 200), 1, 1, root);
    const int cap = std::max(150, ::GetSystemMetrics(SM_CXSCREEN) / 3);
    EXPECT_EQ(frame->FittedTreeWidth(), cap);
}

} // namespace
