// A tree view in a split frame: the view's window is the tree, its
// notifications come back reflected, a click activates it, and a drag
// started on TVN_BEGINDRAG gets the tree's mouse messages while it holds
// the capture.
#include "qt_widgets.h"
#include "sdi_app.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT kTreeImages = 142;

// Two 16 x 16 images: a plug-in and a class.
void DrawTreeImages(DWORD* px, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = x < 16 ? 0x0000c0u : 0xc00000u;
}
const QN_IMAGE kImages[] = {{QN_RT_BITMAP, kTreeImages, nullptr, 0, 32, 16, DrawTreeImages, 0, 0}};
const QN_RESOURCES kResources = {"treeview_test", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                 kImages, QN_COUNTOF(kImages)};
QN_REGISTER_RESOURCES(kResources);

// The shape the plug-in tree of the graph editor has.
class CPlugInTree : public CTreeView {
    DECLARE_DYNCREATE(CPlugInTree)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
        return CTreeView::PreCreateWindow(cs);
    }

    HTREEITEM root = nullptr, cls = nullptr;
    HTREEITEM dragged = nullptr;
    CPoint dragPoint;
    int selChanges = 0;
    bool dragging = false;
    std::vector<CPoint> moves;
    CPoint released{-1, -1};
    CImageList images;
    CImageList* dragImage = nullptr;

    ~CPlugInTree() override { delete dragImage; }

protected:
    int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CTreeView::OnCreate(lpcs) == -1)
            return -1;
        images.Create(kTreeImages, 16, 1, RGB(255, 255, 255));
        GetTreeCtrl().SetImageList(&images, TVSIL_NORMAL);
        root = GetTreeCtrl().InsertItem("BuildInIpClass", 0, 0);
        cls = GetTreeCtrl().InsertItem("DisplayThrough", 1, 1, root);
        GetTreeCtrl().Expand(root, TVE_EXPAND);
        return 0;
    }
    void OnBeginDrag(NMHDR* hdr, LRESULT* result)
    {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
        dragged = nm->itemNew.hItem;
        dragPoint = nm->ptDrag;
        *result = 0;
        delete dragImage;
        dragImage = GetTreeCtrl().CreateDragImage(dragged);
        dragImage->BeginDrag(0, CPoint(8, 8));
        CPoint screen = dragPoint;
        ClientToScreen(&screen);
        CImageList::DragEnter(nullptr, screen);
        dragging = true;
        SetCapture();
    }
    BOOL OnSelChanged(NMHDR*, LRESULT*)
    {
        ++selChanges;
        return FALSE; // the parent hears of it too
    }
    void OnMouseMove(UINT, CPoint point)
    {
        if (!dragging)
            return;
        moves.push_back(point);
        CPoint screen = point;
        ClientToScreen(&screen);
        CImageList::DragMove(screen);
    }
    void OnLButtonUp(UINT, CPoint point)
    {
        if (!dragging)
            return;
        released = point;
        CImageList::DragLeave(nullptr);
        CImageList::EndDrag();
        ReleaseCapture();
        dragging = false;
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CPlugInTree, CTreeView)

BEGIN_MESSAGE_MAP(CPlugInTree, CTreeView)
ON_WM_CREATE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
ON_NOTIFY_REFLECT_EX(TVN_SELCHANGED, OnSelChanged)
END_MESSAGE_MAP()

// The splitter records what reaches it as the tree's parent.
class CNotedSplitter : public CSplitterWnd {
public:
    int beginDrags = 0;
    int selChanges = 0;

protected:
    void OnBeginDrag(NMHDR*, LRESULT*) { ++beginDrags; }
    void OnSelChanged(NMHDR*, LRESULT*) { ++selChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotedSplitter, CSplitterWnd)
ON_NOTIFY(TVN_BEGINDRAG, AFX_IDW_PANE_FIRST, OnBeginDrag)
ON_NOTIFY(TVN_SELCHANGED, AFX_IDW_PANE_FIRST, OnSelChanged)
END_MESSAGE_MAP()

class CTreeFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTreeFrame)
public:
    CNotedSplitter splitter;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override
    {
        return splitter.CreateStatic(this, 1, 2) &&
               splitter.CreateView(0, 0, RUNTIME_CLASS(CPlugInTree), CSize(150, 100), pContext) &&
               splitter.CreateView(0, 1, RUNTIME_CLASS(CSdiOtherView), CSize(100, 100), pContext);
    }
};

IMPLEMENT_DYNCREATE(CTreeFrame, CFrameWnd)

class CTreeApp : public CWinApp {
public:
    CTreeApp() : CWinApp("TreeTest") {}
};

class TreeViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        SdiRegisterResources();
        app.AddDocTemplate(new CSingleDocTemplate(IDR_SDI, RUNTIME_CLASS(CSdiDoc), RUNTIME_CLASS(CTreeFrame),
                                                  RUNTIME_CLASS(CSdiOtherView)));
        CCommandLineInfo info;
        ASSERT_TRUE(app.ProcessShellCommand(info));
        frame = dynamic_cast<CTreeFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        tree = dynamic_cast<CPlugInTree*>(frame->splitter.GetPane(0, 0));
        other = dynamic_cast<CView*>(frame->splitter.GetPane(0, 1));
        ASSERT_TRUE(tree && other);
        qtree = qobject_cast<QTreeWidget*>(qntest::QtOf(tree));
        ASSERT_NE(qtree, nullptr);
    }
    void TearDown() override
    {
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The centre of an item in the tree viewport's coordinates.
    QPoint ItemCentre(HTREEITEM item)
    {
        CRect r;
        EXPECT_TRUE(tree->GetTreeCtrl().GetItemRect(item, &r, TRUE));
        return qtree->viewport()->mapFrom(qtree->parentWidget(), QPoint(r.CenterPoint().x, r.CenterPoint().y));
    }
    void Move(const QPoint& at)
    {
        QWidget* vp = qtree->viewport();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }

    CTreeApp app;
    CTreeFrame* frame = nullptr;
    CPlugInTree* tree = nullptr;
    CView* other = nullptr;
    QTreeWidget* qtree = nullptr;
};

} // namespace

TEST_F(TreeViewTest, TheViewIsTheTreeFilledInOnCreate)
{
    CTreeCtrl& t = tree->GetTreeCtrl();
    EXPECT_EQ(t.GetSafeHwnd(), tree->GetSafeHwnd());
    EXPECT_EQ(CWnd::FromHandle(t.GetSafeHwnd()), tree) << "messages to the tree reach the view";
    EXPECT_EQ(tree->GetDocument(), frame->GetActiveDocument());
    const DWORD style = tree->GetStyle();
    EXPECT_TRUE(style & TVS_LINESATROOT);
    EXPECT_TRUE(style & WS_BORDER);
    EXPECT_TRUE(qtree->rootIsDecorated());
    EXPECT_EQ(t.GetRootItem(), tree->root);
    EXPECT_EQ(t.GetChildItem(tree->root), tree->cls);
    EXPECT_EQ(t.GetImageList(TVSIL_NORMAL), &tree->images);
    EXPECT_EQ(qtree->iconSize(), QSize(16, 16));
    EXPECT_TRUE(qtree->isVisible());
    // The tree fills the view.
    CRect client;
    tree->GetClientRect(&client);
    EXPECT_EQ(qtree->size(), QSize(client.Width(), client.Height()));
}

TEST_F(TreeViewTest, NotificationsAreReflectedToTheView)
{
    const int parentBefore = frame->splitter.selChanges;
    tree->GetTreeCtrl().SelectItem(tree->cls);
    EXPECT_EQ(tree->selChanges, 1);
    EXPECT_EQ(frame->splitter.selChanges, parentBefore + 1) << "a reflected _EX handler returning FALSE passes it on";

    // A press and a drag over the class item: TVN_BEGINDRAG to the view only.
    QWidget* vp = qtree->viewport();
    const QPoint start = ItemCentre(tree->cls);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, start);
    Move(start + QPoint(20, 0));
    EXPECT_EQ(tree->dragged, tree->cls);
    const QPoint inView = vp->mapTo(qtree->parentWidget(), start);
    EXPECT_EQ(tree->dragPoint, CPoint(inView.x(), inView.y()));
    EXPECT_EQ(frame->splitter.beginDrags, 0);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, start + QPoint(20, 0));
}

TEST_F(TreeViewTest, DragGetsTheTreesMouseWhileItHoldsTheCapture)
{
    QWidget* vp = qtree->viewport();
    const QPoint start = ItemCentre(tree->cls);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, start);
    Move(start + QPoint(20, 0));
    ASSERT_TRUE(tree->dragging);
    EXPECT_EQ(CWnd::GetCapture(), static_cast<CWnd*>(tree));
    BOOL dragging = FALSE, shown = FALSE;
    CImageList::QnGetDragState(&dragging, &shown, nullptr);
    EXPECT_TRUE(dragging && shown);

    Move(start + QPoint(30, 5));
    ASSERT_EQ(tree->moves.size(), 1u);
    const QPoint expect = vp->mapTo(qtree->parentWidget(), start + QPoint(30, 5));
    EXPECT_EQ(tree->moves[0], CPoint(expect.x(), expect.y()));
    POINT tl{};
    CImageList::QnGetDragState(nullptr, nullptr, &tl);
    CPoint screen(expect.x(), expect.y());
    tree->ClientToScreen(&screen);
    EXPECT_EQ(CPoint(tl), CPoint(screen.x - 8, screen.y - 8));

    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 6));
    const QPoint end = vp->mapTo(qtree->parentWidget(), start + QPoint(40, 6));
    EXPECT_EQ(tree->released, CPoint(end.x(), end.y()));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    CImageList::QnGetDragState(&dragging, nullptr, nullptr);
    EXPECT_FALSE(dragging);
    // Without the capture the tree's own moves are its own again.
    Move(start + QPoint(50, 0));
    EXPECT_EQ(tree->moves.size(), 1u);
}

TEST_F(TreeViewTest, ClickInTheTreeActivatesTheView)
{
    frame->SetActiveView(other);
    ASSERT_EQ(frame->GetActiveView(), other);
    QTest::mouseClick(qtree->viewport(), Qt::LeftButton, Qt::NoModifier, ItemCentre(tree->root));
    EXPECT_EQ(frame->GetActiveView(), static_cast<CView*>(tree));
    EXPECT_EQ(tree->GetTreeCtrl().GetSelectedItem(), tree->root);
}

// The text-only rectangle is the label as drawn: after the indentation and
// the picture, as wide as the name in the tree's font plus the style's
// margins, so its right edge tells how wide the tree must be to show the
// name whole; the other rectangle is the whole row.
TEST_F(TreeViewTest, TextRectIsTheLabelAsDrawn)
{
    CTreeCtrl& t = tree->GetTreeCtrl();
    CRect rootText, clsText, clsRow;
    ASSERT_TRUE(t.GetItemRect(tree->root, &rootText, TRUE));
    ASSERT_TRUE(t.GetItemRect(tree->cls, &clsText, TRUE));
    ASSERT_TRUE(t.GetItemRect(tree->cls, &clsRow, FALSE));
    const QFontMetrics metrics(qtree->font());
    const int rootAdvance = metrics.horizontalAdvance("BuildInIpClass");
    const int clsAdvance = metrics.horizontalAdvance("DisplayThrough");
    EXPECT_GT(clsText.left, rootText.left) << "a child is indented";
    EXPECT_GT(clsText.left, clsRow.left + 16) << "the label starts after the picture";
    EXPECT_EQ(clsText.top, clsRow.top);
    EXPECT_EQ(clsText.bottom, clsRow.bottom);
    EXPECT_GE(clsText.Width(), clsAdvance);
    EXPECT_EQ(clsText.Width() - rootText.Width(), clsAdvance - rootAdvance) << "the same margins around each name";
    // A viewport reaching the widest label's right edge is as wide as Qt
    // asks for the column to show every name unelided.
    const int widest = qtree->viewport()->mapFrom(qtree->parentWidget(), QPoint(std::max(rootText.right, clsText.right), 0)).x();
    EXPECT_GE(widest, static_cast<QAbstractItemView*>(qtree)->sizeHintForColumn(0));
    // This tree is narrower than "DisplayThrough" needs: the label keeps its
    // natural width beyond the row the column cuts.
    EXPECT_GT(clsText.right, clsRow.right);

}
