/*
 * Backs CTreeCtrl with a QTreeWidget. An HTREEITEM is the QTreeWidgetItem pointer itself, and each
 * item keeps its item data and image indexes in three user roles of column 0. The Tree control
 * owns the widget, the drop-highlight item and the normal image list, and turns current-item
 * changes and double clicks into TVN_SELCHANGED and NM_DBLCLK notifications. TreeWidget reports
 * drag starts as TVN_BEGINDRAG and forwards mouse input to the window that holds the capture.
 * CTreeCtrl's methods find the Tree by window handle and work on the widget directly; TVI_ROOT and
 * the insert markers are not treated as items.
 */
#include "ctlimpl.h"

#include "../guibridge.h"
#include "../icons.h"
#include "../imagelist_access.h"
#include "../wndtable.h"
#include "qnmfcgui/commctrl.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace qn::gui {

// Item data is stored as qlonglong so that a DWORD_PTR value survives the round trip.
constexpr int kDataRole = Qt::UserRole;
// Indexes into the normal image list, read by ShowImages whenever an item's icon is rebuilt.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelImageRole = Qt::UserRole + 2;

namespace {

// The handle is the item's address; there is no table mapping between the two.
HTREEITEM H(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }

} // namespace

// A drag of an item is not Qt's drag and drop: the owner is told with
// TVN_BEGINDRAG and runs the drag itself (capture, image-list drag calls).
// While a window has the capture, the tree's mouse moves and releases go
// to that window as messages in its client coordinates, not to Qt's tree.
class TreeWidget : public QTreeWidget {
public:
    TreeWidget(QWidget* parent, ControlImpl* owner) : QTreeWidget(parent), owner_(owner) {}

    // Where the item's label is drawn, in the viewport's coordinates: the
    // style's text rectangle of the item laid out at its natural width (its
    // indentation, picture, text in the tree's font and margins), not the
    // whole row the column stretches it to. Invalid for a hidden item.
    QRect LabelRect(QTreeWidgetItem* item)
    {
        // Polishing first makes the measurement use the widget's final style and font.
        ensurePolished();
        const QModelIndex index = indexFromItem(item, 0);
        const QRect cell = visualRect(index);
        if (!cell.isValid())
            return {};
        // A local subclass exposes the delegate's protected initStyleOption, which fills in the
        // text, icon and font for the index.
        struct OptionOf : QStyledItemDelegate {
            using QStyledItemDelegate::initStyleOption;
        };
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        OptionOf().initStyleOption(&option, index);
        option.rect = cell;
        // The width is cut to the delegate's size hint, so the text rectangle covers the label,
        // not the rest of the row.
        option.rect.setWidth(itemDelegateForIndex(index)->sizeHint(option, index).width());
        return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    }

protected:
    bool ToCapture(QMouseEvent* e, UINT message)
    {
        // When the capture window is unknown to WndTable or has no widget, the event is left to
        // Qt.
        const HWND cap = ::GetCapture();
        auto c = cap ? WndTable::Find(cap) : nullptr;
        if (!c || !c->widget)
            return false;
        // The global position is mapped into the capture window's widget, less that widget's
        // ClientTop offset.
        const QPoint p = c->widget->mapFromGlobal(e->globalPosition().toPoint()) - QPoint(0, ClientTop(c->widget));
        // Only the left and right buttons, Shift and Control are reported in wParam.
        UINT flags = 0;
        if (e->buttons() & Qt::LeftButton)
            flags |= MK_LBUTTON;
        if (e->buttons() & Qt::RightButton)
            flags |= MK_RBUTTON;
        if (e->modifiers() & Qt::ShiftModifier)
            flags |= MK_SHIFT;
        if (e->modifiers() & Qt::ControlModifier)
            flags |= MK_CONTROL;
        ::SendMessage(cap, message, flags, MAKELPARAM(p.x(), p.y()));
        // Input handled for another window, as a drop onto a view: its
        // command updates (the toolbar's) run at the next idle, as after
        // any input.
        qn::gui::KickIdle();
        return true;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A click in a view's tree activates that view.
        ::SendMessage(owner_->hwnd, WM_MOUSEACTIVATE, 0, 0);
        if (e->button() == Qt::LeftButton) {
            // Only a left press can start a drag; its position and item are kept for
            // mouseMoveEvent.
            pressPos_ = e->position().toPoint();
            pressItem_ = itemAt(pressPos_);
        }
        QTreeWidget::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (ToCapture(e, WM_MOUSEMOVE))
            return;
        // A drag starts once the pointer, with the left button held, is the drag distance from the
        // press. For example, with a distance of 10, a move of 6 right and 4 down qualifies, since
        // 6+4 = 10.
        if ((e->buttons() & Qt::LeftButton) && pressItem_ &&
            (e->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            QTreeWidgetItem* item = pressItem_;
            // Cleared first, so one press gives at most one TVN_BEGINDRAG.
            pressItem_ = nullptr;
            NMTREEVIEW nm{};
            nm.hdr.code = TVN_BEGINDRAG;
            nm.action = 0;
            nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
            nm.itemNew.hItem = H(item);
            nm.itemNew.lParam = item->data(0, kDataRole).value<qlonglong>();
            // The point is in the tree's client coordinates, where the
            // press happened.
            const QPoint p = viewport()->mapTo(parentWidget(), pressPos_);
            nm.ptDrag = {p.x(), p.y()};
            owner_->Notify(&nm.hdr);
            // Qt's own move handling is not run for this move.
            return;
        }
        QTreeWidget::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Any release drops the pending drag, but only a left-button release is forwarded to the
        // capture window.
        pressItem_ = nullptr;
        if (e->button() == Qt::LeftButton && ToCapture(e, WM_LBUTTONUP))
            return;
        QTreeWidget::mouseReleaseEvent(e);
    }

private:
    ControlImpl* owner_;
    QPoint pressPos_;
    QTreeWidgetItem* pressItem_ = nullptr;
};

class Tree : public ControlImpl {
public:
    Tree(QWidget* host, DWORD style) : tree_(new TreeWidget(host, this))
    {
        // One column with no header; all text and roles live in column 0.
        tree_->setHeaderHidden(true);
        tree_->setColumnCount(1);
        tree_->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
        // setCurrentItem also fires this signal, so SelectItem notifies too. Only the new item's
        // lParam is filled in.
        QObject::connect(tree_, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* now, QTreeWidgetItem* old) {
            NMTREEVIEW nm{};
            nm.hdr.code = TVN_SELCHANGED;
            nm.itemOld.hItem = H(old);
            nm.itemNew.hItem = H(now);
            nm.itemNew.lParam = now ? now->data(0, kDataRole).value<qlonglong>() : 0;
            Notify(&nm.hdr);
        });
        QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem*, int) {
            NMHDR hdr{};
            hdr.code = NM_DBLCLK;
            Notify(&hdr);
        });
    }
    QWidget* Widget() const override { return tree_; }
    // No messages are handled here; CTreeCtrl works on the widget directly.
    bool Proc(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }

    // The item's pictures from the normal image list: its image, and its
    // selected image while it is selected. Copies of the pixels, made when
    // the item or the list changes.
    void ShowImages(QTreeWidgetItem* item) const
    {
        qn::gdi::Image normal, selected;
        // When Get finds no picture for the item's image index, the icon is cleared.
        if (!QnImageListAccess::Get(images, item->data(0, kImageRole).toInt(), normal)) {
            item->setIcon(0, QIcon());
            return;
        }
        QIcon icon;
        const QPixmap n = QPixmap::fromImage(qn::gdi::ToQImage(normal));
        icon.addPixmap(n, QIcon::Normal);
        // Without a selected picture, the normal picture is also used for the selected state.
        icon.addPixmap(QnImageListAccess::Get(images, item->data(0, kSelImageRole).toInt(), selected)
                           ? QPixmap::fromImage(qn::gdi::ToQImage(selected))
                           : n,
                       QIcon::Selected);
        item->setIcon(0, icon);
    }
    void ShowAllImages() const
    {
        for (QTreeWidgetItemIterator it(tree_); *it; ++it)
            ShowImages(*it);
    }

    TreeWidget* tree_;
    // The item given the highlight brush by SelectDropTarget; it is cleared when that item, or
    // every item, is deleted.
    QTreeWidgetItem* dropHilite = nullptr;
    // The caller's list; the tree stores the pointer and never deletes it.
    CImageList* images = nullptr;
};

std::shared_ptr<ControlImpl> MakeTree(QWidget* host, DWORD style) { return std::make_shared<Tree>(host, style); }

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

qn::gui::Tree* TreeOf(HWND h)
{
    // The tree is GUI-thread only; the window keeps its control alive.
    return dynamic_cast<qn::gui::Tree*>(qn::gui::ControlOf(h).get());
}

QTreeWidgetItem* Q(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
HTREEITEM H(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }
// These marker handles are positions or the root, not items, so item methods reject them.
bool Special(HTREEITEM h) { return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT; }

} // namespace

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "SysTreeView32", "", dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    return InsertItem(lpszItem, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter)
{
    auto* t = TreeOf(m_hWnd);
    if (!t)
        return nullptr;
    // Text is converted as Latin-1 in both directions, so each byte is one character.
    auto* item = new QTreeWidgetItem(QStringList(QString::fromLatin1(lpszItem ? lpszItem : "")));
    item->setData(0, qn::gui::kImageRole, nImage);
    item->setData(0, qn::gui::kSelImageRole, nSelectedImage);
    item->setData(0, qn::gui::kDataRole, qlonglong(0));
    t->ShowImages(item);
    // A null parent or TVI_ROOT inserts at the top level, under the invisible root.
    QTreeWidgetItem* parent = (!hParent || hParent == TVI_ROOT) ? t->tree_->invisibleRootItem() : Q(hParent);
    // The default is last, which also covers TVI_LAST and an hInsertAfter that is not a child of
    // this parent.
    int at = parent->childCount();
    if (hInsertAfter == TVI_FIRST)
        at = 0;
    else if (hInsertAfter == TVI_SORT) {
        at = 0;
        // TVI_SORT places the item after every sibling whose text compares less or equal, ignoring
        // case. Inserting "beta" among "Alpha", "Beta", "gamma" puts it at index 2.
        while (at < parent->childCount() &&
               QString::compare(parent->child(at)->text(0), item->text(0), Qt::CaseInsensitive) <= 0)
            ++at;
    } else if (hInsertAfter && !Special(hInsertAfter)) {
        const int i = parent->indexOfChild(Q(hInsertAfter));
        if (i >= 0)
            at = i + 1;
    }
    parent->insertChild(at, item);
    return H(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    auto* t = TreeOf(m_hWnd);
    if (!t || !hItem)
        return FALSE;
    // TVI_ROOT stands for the whole tree, so it deletes every item.
    if (hItem == TVI_ROOT)
        return DeleteAllItems();
    if (t->dropHilite == Q(hItem))
        t->dropHilite = nullptr;
    // Deleting a QTreeWidgetItem removes it and its children from the tree.
    delete Q(hItem);
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    auto* t = TreeOf(m_hWnd);
    if (!t)
        return FALSE;
    t->dropHilite = nullptr;
    t->tree_->clear();
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    if (!TreeOf(m_hWnd) || !hItem || Special(hItem))
        return FALSE;
    QTreeWidgetItem* i = Q(hItem);
    // Only the low two bits are tested, so higher flag bits do not change the action; a value with
    // neither bit set fails.
    switch (nCode & 3) {
    case TVE_EXPAND: i->setExpanded(true); break;
    case TVE_COLLAPSE: i->setExpanded(false); break;
    case TVE_TOGGLE: i->setExpanded(!i->isExpanded()); break;
    default: return FALSE;
    }
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem)
{
    auto* t = TreeOf(m_hWnd);
    if (!t)
        return FALSE;
    t->tree_->setCurrentItem(Q(hItem));
    return TRUE;
}

BOOL CTreeCtrl::SelectDropTarget(HTREEITEM hItem)
{
    auto* t = TreeOf(m_hWnd);
    if (!t)
        return FALSE;
    // The old target's background is reset before the new one gets the palette's highlight brush;
    // a null handle only clears.
    if (t->dropHilite)
        t->dropHilite->setBackground(0, QBrush());
    t->dropHilite = Q(hItem);
    if (t->dropHilite)
        t->dropHilite->setBackground(0, t->tree_->palette().highlight());
    return TRUE;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    auto* t = TreeOf(m_hWnd);
    return t ? H(t->tree_->currentItem()) : nullptr;
}

HTREEITEM CTreeCtrl::GetDropHilightItem() const
{
    auto* t = TreeOf(m_hWnd);
    return t ? H(t->dropHilite) : nullptr;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    auto* t = TreeOf(m_hWnd);
    // The first top-level item, or null when the tree is empty.
    return t ? H(t->tree_->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const
{
    auto* t = TreeOf(m_hWnd);
    if (!t)
        return nullptr;
    // With a null handle or TVI_ROOT, this gives the first top-level item.
    QTreeWidgetItem* p = (!hItem || hItem == TVI_ROOT) ? t->tree_->invisibleRootItem() : Q(hItem);
    return p->childCount() ? H(p->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const
{
    auto* t = TreeOf(m_hWnd);
    if (!t || !hItem)
        return nullptr;
    QTreeWidgetItem* i = Q(hItem);
    QTreeWidgetItem* p = i->parent() ? i->parent() : t->tree_->invisibleRootItem();
    const int k = p->indexOfChild(i);
    // k below 0 means the item is not a child of that parent, which gives null.
    return k >= 0 && k + 1 < p->childCount() ? H(p->child(k + 1)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const
{
    return (TreeOf(m_hWnd) && hItem && !Special(hItem)) ? H(Q(hItem)->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const
{
    switch (nCode) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(hItem);
    case TVGN_PARENT: return GetParentItem(hItem);
    case TVGN_CHILD: return GetChildItem(hItem);
    case TVGN_CARET: return GetSelectedItem();
    case TVGN_DROPHILITE: return GetDropHilightItem();
    // The previous sibling is found by index; the first child gives null.
    case TVGN_PREVIOUS: {
        auto* t = TreeOf(m_hWnd);
        if (!t || !hItem)
            return nullptr;
        QTreeWidgetItem* i = Q(hItem);
        QTreeWidgetItem* p = i->parent() ? i->parent() : t->tree_->invisibleRootItem();
        const int k = p->indexOfChild(i);
        return k > 0 ? H(p->child(k - 1)) : nullptr;
    }
    // Any other code gives null.
    default: return nullptr;
    }
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    return TreeOf(m_hWnd) && hItem && !Special(hItem) && Q(hItem)->childCount() > 0;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    if (!TreeOf(m_hWnd) || !hItem || Special(hItem))
        return CString();
    return CString(Q(hItem)->text(0).toLatin1().constData());
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem)
{
    if (!TreeOf(m_hWnd) || !hItem || Special(hItem))
        return FALSE;
    Q(hItem)->setText(0, QString::fromLatin1(lpszItem ? lpszItem : ""));
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    if (!TreeOf(m_hWnd) || !hItem || Special(hItem))
        return FALSE;
    nImage = Q(hItem)->data(0, qn::gui::kImageRole).toInt();
    nSelectedImage = Q(hItem)->data(0, qn::gui::kSelImageRole).toInt();
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
{
    auto* t = TreeOf(m_hWnd);
    if (!t || !hItem || Special(hItem))
        return FALSE;
    Q(hItem)->setData(0, qn::gui::kImageRole, nImage);
    Q(hItem)->setData(0, qn::gui::kSelImageRole, nSelectedImage);
    t->ShowImages(Q(hItem));
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    if (!TreeOf(m_hWnd) || !hItem || Special(hItem))
        return FALSE;
    Q(hItem)->setData(0, qn::gui::kDataRole, static_cast<qlonglong>(dwData));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    if (!TreeOf(m_hWnd) || !hItem || Special(hItem))
        return 0;
    return static_cast<DWORD_PTR>(Q(hItem)->data(0, qn::gui::kDataRole).value<qlonglong>());
}

UINT CTreeCtrl::GetCount() const
{
    auto* t = TreeOf(m_hWnd);
    if (!t)
        return 0;
    UINT n = 0;
    // Counts every item at every depth, collapsed or not.
    for (QTreeWidgetItemIterator it(t->tree_); *it; ++it)
        ++n;
    return n;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    auto* t = TreeOf(m_hWnd);
    if (!t || !hItem || Special(hItem) || !lpRect)
        return FALSE;
    // bTextOnly gives the label only; otherwise the whole row.
    const QRect r = bTextOnly ? t->tree_->LabelRect(Q(hItem)) : t->tree_->visualItemRect(Q(hItem));
    // Empty for an item that is hidden or under a collapsed parent.
    if (r.isEmpty())
        return FALSE;
    // Viewport coordinates are mapped into the parent, the same coordinates TVN_BEGINDRAG reports.
    const QPoint tl = t->tree_->viewport()->mapTo(t->tree_->parentWidget(), r.topLeft());
    *lpRect = {tl.x(), tl.y(), tl.x() + r.width(), tl.y() + r.height()};
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    auto* t = TreeOf(m_hWnd);
    if (!t)
        return nullptr;
    // The point is taken in the same coordinates that GetItemRect returns.
    const QPoint vp = t->tree_->viewport()->mapFrom(t->tree_->parentWidget(), QPoint(pt.x, pt.y));
    QTreeWidgetItem* i = t->tree_->itemAt(vp);
    if (pFlags)
        *pFlags = i ? TVHT_ONITEMLABEL : TVHT_NOWHERE;
    return H(i);
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    auto* t = TreeOf(m_hWnd);
    // Only the normal list is kept; other kinds return null and change nothing.
    if (!t || nImageListType != TVSIL_NORMAL)
        return nullptr;
    CImageList* old = t->images;
    t->images = pImageList;
    int cx = 0, cy = 0;
    // The icon size follows the list's size; a null list keeps the last size.
    if (pImageList && pImageList->GetIconSize(&cx, &cy))
        t->tree_->setIconSize(QSize(cx, cy));
    // Every item's icon is rebuilt from the new list.
    t->ShowAllImages();
    return old;
}

CImageList* CTreeCtrl::GetImageList(UINT nImageList) const
{
    auto* t = TreeOf(m_hWnd);
    return t && nImageList == TVSIL_NORMAL ? t->images : nullptr;
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem)
{
    auto* t = TreeOf(m_hWnd);
    if (!t || !hItem || Special(hItem))
        return nullptr;
    // The item's image, a gap of two pixels and its text in the window text
    // colour, on a transparent ground.
    qn::gdi::Image picture;
    const bool hasImage = QnImageListAccess::Get(t->images, Q(hItem)->data(0, qn::gui::kImageRole).toInt(), picture);
    const CString text = GetItemText(hItem);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // Text is measured and drawn in the stock GUI font.
    CFont* oldFont = dc.SelectObject(CFont::FromHandle(::GetStockObject(DEFAULT_GUI_FONT)));
    const CSize extent = dc.GetTextExtent(text, text.GetLength());
    const int textLeft = hasImage ? picture.width + 2 : 0;
    // Example: a 16×16 image and 40×13 text give cx 16+2+40 = 58 and cy 16, and the text is drawn
    // at y (16-13)/2 = 1.
    const int cx = std::max(1, textLeft + static_cast<int>(extent.cx));
    const int cy = std::max({1, hasImage ? picture.height : 0, static_cast<int>(extent.cy)});
    CBitmap bmp;
    CClientDC screen(nullptr);
    bmp.CreateCompatibleBitmap(&screen, cx, cy);
    CBitmap* oldBmp = dc.SelectObject(&bmp);
    // Black on white is drawn only to find the text's pixels; each pixel that is not white becomes
    // the window text colour, and the rest stay 0.
    const COLORREF ground = RGB(255, 255, 255);
    dc.FillSolidRect(0, 0, cx, cy, ground);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(textLeft, (cy - static_cast<int>(extent.cy)) / 2, text, text.GetLength());
    qn::gdi::Image out;
    out.width = cx;
    out.height = cy;
    out.px.assign(static_cast<std::size_t>(cx) * cy, 0u);
    // Scanning starts at textLeft; the image area is filled in below.
    for (int y = 0; y < cy; ++y)
        for (int x = textLeft; x < cx; ++x)
            if (dc.GetPixel(x, y) != ground)
                out.px[static_cast<std::size_t>(y) * cx + x] = qn::gdi::ToPixel(::GetSysColor(COLOR_WINDOWTEXT));
    // The bitmap and font are deselected before the DC is destroyed.
    dc.SelectObject(oldBmp);
    dc.SelectObject(oldFont);
    // The picture is copied in at the left, centred vertically.
    if (hasImage) {
        const int top = (cy - picture.height) / 2;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                out.px[static_cast<std::size_t>(y + top) * cx + x] =
                    picture.px[static_cast<std::size_t>(y) * picture.width + x];
    }
    // A new list holding the single image goes to the caller; the tree keeps no pointer to it.
    auto* list = new CImageList;
    list->Create(cx, cy, ILC_COLOR32 | ILC_MASK, 1, 1);
    QnImageListAccess::Add(list, out);
    return list;
}
