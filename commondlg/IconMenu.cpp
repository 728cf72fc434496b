/*
 * Builds owner-drawn menus whose entries can show toolbar pictures; each entry has an Item record,
 * and a pointer to that record is passed as the entry's item data. A mutex-guarded map from popup
 * handle to the CIconMenu that draws it lets the static lookups find an object from a handle or
 * from item data. LoadMenu parses a numbered menu resource into a tree of child CIconMenu objects.
 * SetItemIcon or LoadToolbarIcons then attach pictures by command id, and MeasureItem and DrawItem
 * read the record back to size and paint each entry. RebuildItems brings the records back in line
 * with the menu's real entries, and DestroyMenu clears registrations, children and records.
 */
#include "IconMenu.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace {

// The popups every CIconMenu made, with the object that draws them.
std::mutex g_lock;
// Built on first call. Every caller in this file takes g_lock before touching it.
std::map<HMENU, CIconMenu*>& Registry()
{
    static std::map<HMENU, CIconMenu*> popups;
    return popups;
}

// Overwrites any earlier entry for the handle. A null object marks a popup that is known but that
// no CIconMenu draws (see AddIconItem).
void Register(HMENU h, CIconMenu* menu)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Registry()[h] = menu;
}

void Unregister(HMENU h)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Registry().erase(h);
}

// Every handle registered for the object, also one whose handle it no longer
// holds (a menu handed to a frame with Detach), so no entry outlives it.
void UnregisterObject(const CIconMenu* menu)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // erase returns the following node, so each pass advances exactly once, whether or not it
    // erased.
    for (auto it = Registry().begin(); it != Registry().end();)
        it = it->second == menu ? Registry().erase(it) : std::next(it);
}

// Turns little-endian UTF-16 bytes (units code units, no terminator) into UTF-8. Example: units
// D83D then DE00 join to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as F0 9F 98
// 80.
CString Utf16ToText(const BYTE* p, std::size_t units)
{
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        unsigned c = p[2 * i] | (p[2 * i + 1] << 8);
        // A high surrogate joins with the next unit only if that unit is a low surrogate. An
        // unpaired one is encoded alone as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            unsigned lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The CString is read up to the first zero byte. LoadMenu never passes a zero unit, because it
    // ends each caption at its terminator.
    return CString(out.c_str());
}

// The caption before its first tab, so the shortcut column is left out of width checks. Text
// without a tab comes back whole.
CString Label(const CString& text)
{
    int tab = text.Find('\t');
    return tab < 0 ? text : text.Left(tab);
}

// Measuring needs a DC with the menu font: the main window's, else a memory DC.
class CMenuFontDC {
public:
    // Uses a client DC of the main window when that window has a handle, otherwise a
    // screen-compatible memory DC. Either way, the stock GUI font is selected in, so measurements
    // match what DrawItem paints.
    CMenuFontDC()
    {
        CWnd* main = AfxGetMainWnd();
        if (main && main->GetSafeHwnd()) {
            m_client = new CClientDC(main);
            m_dc = m_client;
        } else {
            m_memory.CreateCompatibleDC(nullptr);
            m_dc = &m_memory;
        }
        // The previous object is kept so the destructor can put it back before the DC is released.
        m_old = m_dc->SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    }
    ~CMenuFontDC()
    {
        m_dc->SelectObject(m_old);
        // Null when the memory DC was used, and deleting null does nothing.
        delete m_client;
    }
    CDC* operator->() { return m_dc; }

private:
    CClientDC* m_client = nullptr;
    CDC m_memory;
    CDC* m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

} // namespace

// Each record owns its image list. SetupPicture frees the old one before building a new one.
CIconMenu::Item::~Item()
{
    delete images;
}

// All cleanup lives in DestroyMenu, so deleting the object also unregisters its handles and frees
// its children and records.
CIconMenu::~CIconMenu()
{
    DestroyMenu();
}

// True also for foreign popups registered with a null object.
BOOL CIconMenu::IsIconMenu(HMENU hMenu)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return Registry().count(hMenu) != 0;
}

CIconMenu* CIconMenu::FromPopup(HMENU hMenu)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Registry().find(hMenu);
    return it == Registry().end() ? nullptr : it->second;
}

// Item data holds a record pointer, so the owner is found by scanning every registered object's
// records. Null-object entries are skipped, and zero never matches. The cost grows with menus
// times records.
CIconMenu* CIconMenu::FromItemData(ULONG_PTR itemData)
{
    if (!itemData)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    for (const auto& entry : Registry()) {
        if (!entry.second)
            continue;
        for (const Item* item : entry.second->m_items)
            if (reinterpret_cast<ULONG_PTR>(item) == itemData)
                return entry.second;
    }
    return nullptr;
}

// Fixed at TRUE; nothing is queried.
BOOL CIconMenu::IsNewLook()
{
    // This system always reports a version 4 or later NT-style platform (3).
    return TRUE;
}

// Registry entries go first: the own handle, any handle still mapped to this object after a
// Detach, and each popup it appended. Children and records follow. CMenu::DestroyMenu runs only
// when a handle is attached, so a detached object returns FALSE.
BOOL CIconMenu::DestroyMenu()
{
    if (m_hMenu)
        Unregister(m_hMenu);
    UnregisterObject(this);
    for (HMENU h : m_popups)
        Unregister(h);
    m_popups.clear();
    // The popups belong to this menu's handle and go with it; their objects
    // only drop their records.
    for (CIconMenu* child : m_children) {
        // Detaching first means the child's destructor finds no handle and only drops its records
        // and registrations. The popup handle itself goes when the parent's menu is destroyed.
        child->Detach();
        delete child;
    }
    m_children.clear();
    for (Item* item : m_items)
        delete item;
    m_items.clear();
    return m_hMenu ? CMenu::DestroyMenu() : FALSE;
}

// Named resources are refused, and the current menu is left untouched.
BOOL CIconMenu::LoadMenu(LPCTSTR lpszResourceName)
{
    (void)lpszResourceName;
    // Menus are registered by number only.
    return FALSE;
}

// After a four-byte skip, each item is read as a flags word, then an id word unless it is a popup,
// then a zero-terminated UTF-16 caption. A popup opens a nested level, and flag bit 0x80 ends the
// current level. The old menu is destroyed only after the bytes are in hand, so an unknown id
// leaves it intact.
BOOL CIconMenu::LoadMenu(UINT nIDResource)
{
    // The first call, with no buffer, gives the size. Under four bytes there is nothing past the
    // skip, so the load fails.
    std::size_t size = QnMenuResourceBytes(nullptr, nIDResource, nullptr, 0);
    if (size < 4)
        return FALSE;
    std::vector<BYTE> bytes(size);
    QnMenuResourceBytes(nullptr, nIDResource, bytes.data(), size);
    DestroyMenu();
    if (!CreateMenu())
        return FALSE;
    Register(m_hMenu, this);

    // Each open level with whether its popup item was the last of its parent.
    struct Level {
        CIconMenu* menu;
        bool lastOfParent;
    };
    // The root starts the stack with lastOfParent false, so the closing loop always stops there.
    std::vector<Level> stack{{this, false}};
    std::size_t pos = 4;
    // Reads one little-endian word and advances. It returns false when fewer than two bytes
    // remain, which ends the parse.
    auto word = [&](WORD* w) {
        if (pos + 2 > size)
            return false;
        *w = static_cast<WORD>(bytes[pos] | (bytes[pos + 1] << 8));
        pos += 2;
        return true;
    };
    while (pos < size && !stack.empty()) {
        WORD flags = 0, id = 0;
        if (!word(&flags))
            break;
        bool popup = (flags & MF_POPUP) != 0;
        if (!popup && !word(&id))
            break;
        std::size_t start = pos, units = 0;
        // Counts code units up to the zero unit; pos stops on the terminator.
        while (pos + 2 <= size && (bytes[pos] | bytes[pos + 1]))
            pos += 2, ++units;
        if (pos + 2 > size)
            break; // a text without its terminator: the rest is not a menu
        pos += 2;
        CString text = Utf16ToText(bytes.data() + start, units);
        CIconMenu* level = stack.back().menu;
        // The level-end bit is stripped before the flags reach AppendMenu.
        UINT itemFlags = flags & ~0x80u;
        if (popup) {
            auto* child = new CIconMenu;
            child->CreatePopupMenu();
            Register(child->m_hMenu, child);
            level->m_children.push_back(child);
            // The child's handle is passed as the id. The child is already registered to itself,
            // so AddIconItem keeps that mapping and only lists the handle in m_popups.
            level->AddIconItem(text, itemFlags, reinterpret_cast<UINT_PTR>(child->m_hMenu), -1);
            // Records whether this popup is the last entry of its level, so closing the popup's
            // level also closes that level.
            stack.push_back({child, (flags & 0x80) != 0});
            continue;
        }
        level->AddIconItem(text, itemFlags, id, -1);
        // Example: the root's last popup File has the 0x80 bit, and so does its last item Exit.
        // Exit closes File's level; because File was the root's last item, the root closes as
        // well, the stack empties, and parsing ends.
        if (flags & 0x80) {
            // Close this level, and its parents while the closed popup was their last item.
            for (;;) {
                Level closed = stack.back();
                stack.pop_back();
                // Each child's shortcuts are aligned once all its items are in. The root is not
                // aligned.
                if (closed.menu != this)
                    closed.menu->AlignShortcuts();
                if (!closed.lastOfParent || stack.empty())
                    break;
            }
        }
    }

    // The root's own entries are turned back into plain strings, so the bar draws its own
    // captions. Their records lose MF_OWNERDRAW to match. Only as many positions are visited as
    // both lists have.
    UINT count = GetMenuItemCount();
    for (UINT i = 0; i < count && i < m_items.size(); ++i) {
        Item* item = m_items[i];
        if (item->flags & MF_POPUP)
            ModifyMenu(i, MF_BYPOSITION | MF_POPUP | MF_STRING, item->id, item->text);
        else
            ModifyMenu(i, MF_BYPOSITION | MF_STRING, item->id, item->text);
        item->flags = (item->flags & ~MF_OWNERDRAW) | MF_STRING;
    }
    return TRUE;
}

// Creates a record, passes it as item data and appends the entry as owner draw. A popup handle not
// yet known is registered with a null object and listed in m_popups, so DestroyMenu can unregister
// it. A non-popup with id zero becomes a separator that keeps only MF_BYPOSITION. A toolbar id of
// zero or more adds a picture to plain commands.
BOOL CIconMenu::AddIconItem(LPCTSTR lpszText, UINT nFlags, UINT_PTR nIdOrPopup, int nToolbarId)
{
    auto* item = new Item;
    item->text = lpszText ? lpszText : "";
    item->id = nIdOrPopup;
    item->flags = nFlags | MF_OWNERDRAW;
    if (nFlags & MF_POPUP) {
        HMENU h = reinterpret_cast<HMENU>(nIdOrPopup);
        if (!IsIconMenu(h))
            Register(h, nullptr);
        m_popups.push_back(h);
    } else if (nIdOrPopup == 0) {
        item->flags = (nFlags & MF_BYPOSITION) | MF_SEPARATOR | MF_OWNERDRAW;
    }
    m_items.push_back(item);
    if (nToolbarId >= 0 && !(nFlags & MF_POPUP) && nIdOrPopup != 0)
        SetupPicture(item, static_cast<UINT>(nIdOrPopup), nToolbarId);
    // MF_BYPOSITION means nothing to AppendMenu, so it is masked off here.
    return AppendMenu(item->flags & ~MF_BYPOSITION, nIdOrPopup, reinterpret_cast<LPCTSTR>(item));
}

// The picture is cleared first, so each early return leaves the item with no image. The index
// counts only non-zero toolbar ids, since zero entries have no cell in the strip. Example: ids
// {10, 0, 11, 12} and command 12 give image 2.
void CIconMenu::SetupPicture(Item* item, UINT nCommandId, int nToolbarId)
{
    item->imageIndex = -1;
    item->toolbarId = -1;
    delete item->images;
    item->images = nullptr;
    const QN_TOOLBAR* bar = QnFindToolBar(nullptr, static_cast<UINT>(nToolbarId));
    if (!bar)
        return;
    int image = -1, n = 0;
    for (int i = 0; i < bar->count; ++i) {
        if (bar->ids[i] == 0)
            continue;
        if (bar->ids[i] == nCommandId) {
            image = n;
            break;
        }
        ++n;
    }
    if (image < 0)
        return;
    // The strip comes from the resource registry; a bitmap registered the
    // older way by id is the fallback.
    CBitmap strip;
    int w = 0, h = 0;
    // Drawn as the toolbar shows it (its classic grey face taken for today's
    // face colour, which the mask below leaves out).
    std::vector<DWORD> pixels;
    // A strip built from loaded pixels comes first. If none is built, the bitmap is loaded by id;
    // if that also fails, there is no picture.
    if (QnLoadToolbarPixels(bar->bitmap, &w, &h, pixels))
        strip.CreateBitmap(w, h, 1, 32, pixels.data());
    if (!strip.GetSafeHandle() && !strip.LoadBitmap(bar->bitmap))
        return;
    auto* list = new CImageList;
    // The strip is cut into m_cxPicture by m_cyPicture cells, and pixels in the button-face colour
    // become transparent. The list is dropped if creation or the add fails, or if the strip has
    // too few cells for the index.
    if (!list->Create(m_cxPicture, m_cyPicture, ILC_COLOR | ILC_MASK, 1, 1) ||
        list->Add(&strip, GetSysColor(COLOR_BTNFACE)) < 0 || image >= list->GetImageCount()) {
        delete list;
        return;
    }
    item->images = list;
    item->imageIndex = image;
    item->toolbarId = nToolbarId;
}

// Searches this menu's entries first, then each child in order, depth first. pPos gets the
// position within the menu returned. Command zero is never matched.
CIconMenu* CIconMenu::FindPopupHolding(UINT nCommandId, int* pPos)
{
    UINT count = GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        if (GetMenuItemID(static_cast<int>(i)) == nCommandId && nCommandId != 0) {
            *pPos = static_cast<int>(i);
            return this;
        }
    }
    for (CIconMenu* child : m_children) {
        if (CIconMenu* found = child->FindPopupHolding(nCommandId, pPos))
            return found;
    }
    return nullptr;
}

// Reuses the holder's record for the command, or makes one seeded with the entry's current
// caption. It then sets the picture and turns the entry owner-drawn, keeping only the grey,
// disabled and checked state.
BOOL CIconMenu::SetItemIcon(UINT nCommandId, int nToolbarId, LPCTSTR lpszNewText)
{
    int pos = -1;
    CIconMenu* holder = FindPopupHolding(nCommandId, &pos);
    if (!holder)
        return FALSE;
    Item* item = holder->FindRecord(nCommandId, false);
    if (!item) {
        item = new Item;
        item->id = nCommandId;
        CString text;
        holder->GetMenuString(static_cast<UINT>(pos), text, MF_BYPOSITION);
        item->text = text;
        holder->m_items.push_back(item);
    }
    if (lpszNewText)
        item->text = lpszNewText;
    holder->SetupPicture(item, nCommandId, nToolbarId);
    // The mask keeps other state bits out of the ModifyMenu flags.
    UINT state = holder->GetMenuState(nCommandId, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    item->flags = state | MF_OWNERDRAW;
    return holder->ModifyMenu(nCommandId, MF_BYCOMMAND | MF_OWNERDRAW | state, nCommandId,
                              reinterpret_cast<LPCTSTR>(item));
}

// Sets a picture for every non-zero toolbar id found anywhere in this menu tree. It fails only
// when the toolbar is unknown.
BOOL CIconMenu::LoadToolbarIcons(UINT nToolbarId)
{
    const QN_TOOLBAR* bar = QnFindToolBar(nullptr, nToolbarId);
    if (!bar)
        return FALSE;
    for (int i = 0; i < bar->count; ++i) {
        int pos;
        if (bar->ids[i] != 0 && FindPopupHolding(bar->ids[i], &pos))
            SetItemIcon(bar->ids[i], static_cast<int>(nToolbarId));
    }
    return TRUE;
}

// Returns the first record with this id and separator kind that has not been claimed yet. Because
// RebuildItems sets matched, two separators, both id zero, get distinct records.
CIconMenu::Item* CIconMenu::FindRecord(UINT_PTR id, bool separator)
{
    for (Item* item : m_items) {
        if (item->matched)
            continue;
        bool isSeparator = (item->flags & MF_SEPARATOR) != 0;
        if (item->id == id && isSeparator == separator)
            return item;
    }
    return nullptr;
}

// Pads each tabbed label with spaces until it is at least as wide as the widest label plus a
// space, so the shortcuts start in one column. Example: if the widest is 60 pixels, a 40-pixel
// label is padded to at least 60. Items without a tab still count toward the widest.
void CIconMenu::AlignShortcuts()
{
    CMenuFontDC dc;
    int widest = 0;
    for (Item* item : m_items)
        widest = std::max(widest, static_cast<int>(dc->GetTextExtent(Label(item->text) + " ").cx));
    for (Item* item : m_items) {
        int tab = item->text.Find('\t');
        if (tab < 0)
            continue;
        CString label = item->text.Left(tab);
        CString tail = item->text.Mid(tab);
        while (dc->GetTextExtent(label).cx < widest)
            label += " ";
        item->text = label + tail;
    }
}

// Separators and entries without a record get zero width and half a menu row of height. Other
// entries are text width plus two picture widths plus one; a 16-pixel picture and 80-pixel text
// give 113. The height is the larger of a menu row and the picture plus four for its frame.
void CIconMenu::MeasureItem(LPMEASUREITEMSTRUCT lpMIS)
{
    auto* item = reinterpret_cast<Item*>(lpMIS->itemData);
    int cyMenu = GetSystemMetrics(SM_CYMENU);
    if (!item || (item->flags & MF_SEPARATOR)) {
        lpMIS->itemWidth = 0;
        lpMIS->itemHeight = static_cast<UINT>(cyMenu / 2);
        return;
    }
    CMenuFontDC dc;
    CSize size = dc->GetTextExtent(item->text);
    lpMIS->itemWidth = static_cast<UINT>(size.cx + 2 * m_cxPicture + 1);
    lpMIS->itemHeight = static_cast<UINT>(std::max(cyMenu, m_cyPicture + 4));
}

// Fills the box, sinks its edge, then draws either a filled ellipse 6 pixels across or a check
// mark plotted pixel by pixel, starting four pixels in from the box corner.
void CIconMenu::DrawCheck(CDC* pDC, const CRect& box, bool selected, bool radio)
{
    pDC->FillSolidRect(&box, selected ? GetSysColor(COLOR_MENU) : GetSysColor(COLOR_3DLIGHT));
    CRect edge = box;
    pDC->DrawEdge(&edge, BDR_SUNKENOUTER, BF_RECT);
    COLORREF ink = GetSysColor(COLOR_MENUTEXT);
    if (radio) {
        CBrush brush;
        brush.CreateSolidBrush(ink);
        CBrush* old = pDC->SelectObject(&brush);
        pDC->Ellipse(box.left + 5, box.top + 4, box.left + 11, box.top + 10);
        pDC->SelectObject(old);
        return;
    }
    int x = box.left + 4, y = box.top + 4;
    for (int j = 2; j <= 4; ++j)
        pDC->SetPixel(x, y + j, ink);
    for (int j = 3; j <= 5; ++j)
        pDC->SetPixel(x + 1, y + j, ink);
    pDC->SetPixel(x + 2, y + 4, ink);
    for (int i = 0; i <= 3; ++i) {
        pDC->SetPixel(x + 2 + i, y + 5 - i, ink);
        pDC->SetPixel(x + 2 + i, y + 6 - i, ink);
        pDC->SetPixel(x + 3 + i, y + 3 - i, ink);
    }
    pDC->SetPixel(x + 6, y + 1, ink);
    pDC->SetPixel(x + 6, y + 2, ink);
}

// Paints the icon onto the menu colour in a memory bitmap. Every pixel that is not menu, face or
// highlight colour counts as dark. Those pixels are drawn at the target in the highlight colour
// shifted one pixel down-right, then in shadow unshifted on top, which gives an engraved look.
void CIconMenu::DrawEmbossed(CDC* pDC, Item* item, int x, int y)
{
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap picture;
    picture.CreateBitmap(m_cxPicture, m_cyPicture, 1, 32, nullptr);
    CBitmap* old = mem.SelectObject(&picture);
    mem.FillSolidRect(0, 0, m_cxPicture, m_cyPicture, GetSysColor(COLOR_MENU));
    item->images->Draw(&mem, item->imageIndex, CPoint(0, 0), ILD_TRANSPARENT);
    COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    std::vector<bool> dark(static_cast<std::size_t>(m_cxPicture * m_cyPicture));
    for (int j = 0; j < m_cyPicture; ++j)
        for (int i = 0; i < m_cxPicture; ++i) {
            COLORREF c = mem.GetPixel(i, j);
            dark[static_cast<std::size_t>(j * m_cxPicture + i)] = c != face && c != light && c != GetSysColor(COLOR_MENU);
        }
    // The bitmap is deselected before the DC and bitmap are destroyed at scope end.
    mem.SelectObject(old);
    pDC->FillSolidRect(x, y, m_cxPicture, m_cyPicture, face);
    for (COLORREF ink : {light, GetSysColor(COLOR_BTNSHADOW)}) {
        int d = ink == light ? 1 : 0;
        for (int j = 0; j < m_cyPicture; ++j)
            for (int i = 0; i < m_cxPicture; ++i)
                if (dark[static_cast<std::size_t>(j * m_cxPicture + i)])
                    pDC->SetPixel(x + i + d, y + j + d, ink);
    }
}

// Separators are drawn as an etched line at mid-height. Greyed pictures are embossed, and selected
// pictures are framed, raised or sunken when checked. Other pictures are drawn flat, with a sunken
// light box if checked, and checked entries with no picture get a drawn check.
void CIconMenu::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    auto* item = reinterpret_cast<Item*>(lpDIS->itemData);
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    if (!item || !pDC)
        return;
    CRect r(lpDIS->rcItem);
    if (item->flags & MF_SEPARATOR) {
        CRect line = r;
        line.top += r.Height() / 2;
        pDC->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
        return;
    }
    CFont* oldFont = static_cast<CFont*>(CGdiObject::FromHandle(pDC->SelectObject(GetStockObject(DEFAULT_GUI_FONT))));
    (void)oldFont;
    COLORREF text = GetSysColor(COLOR_MENUTEXT);
    COLORREF menu = GetSysColor(COLOR_MENU);
    bool picture = item->imageIndex != -1 && item->images;
    bool selected = (lpDIS->itemState & ODS_SELECTED) != 0;
    bool greyed = (lpDIS->itemState & ODS_GRAYED) != 0;
    bool checked = (lpDIS->itemState & ODS_CHECKED) != 0;

    if (!selected) {
        pDC->FillSolidRect(&r, menu);
    } else {
        CRect h = r;
        // When a picture or check is shown, the highlight starts past that column, so the column
        // keeps its own background.
        if (picture || checked)
            h.left = r.left + m_cxPicture + 5;
        pDC->FillSolidRect(&h, GetSysColor(COLOR_HIGHLIGHT));
        text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }

    // Centres the 4-pixel-bordered picture vertically: a 22-pixel row and a 16-pixel picture give
    // (22 − 16 − 4) / 2 = 1. The value is clamped at zero for short rows.
    int f = std::max(0, (r.Height() - m_cyPicture - 4) / 2);
    CRect outer(r.left + 1, r.top + f + 1, r.left + m_cxPicture + 3, r.top + f + m_cyPicture + 3);
    CRect frame(r.left, r.top + f, r.left + m_cxPicture + 4, r.top + f + m_cyPicture + 4);
    CPoint at(r.left + 2, r.top + f + 2);
    if (greyed && picture) {
        DrawEmbossed(pDC, item, at.x, at.y);
    } else if (selected && picture) {
        pDC->FillSolidRect(&outer, menu);
        pDC->DrawEdge(&frame, checked ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        item->images->Draw(pDC, item->imageIndex, at, ILD_TRANSPARENT);
    } else if (!greyed) {
        if (checked) {
            pDC->FillSolidRect(&outer, GetSysColor(COLOR_3DLIGHT));
            pDC->DrawEdge(&frame, BDR_SUNKENOUTER, BF_RECT);
        } else {
            pDC->FillSolidRect(&outer, menu);
        }
        if (picture)
            item->images->Draw(pDC, item->imageIndex, at, ILD_TRANSPARENT);
    }
    if (checked && !picture) {
        CRect box(r.left + 1, r.top + f + 2, r.left + m_cxPicture + 1, r.top + f + m_cyPicture + 2);
        DrawCheck(pDC, box, selected, false);
    }

    // The label starts nine pixels past the picture column. The shortcut is right-aligned one
    // picture width in from the edge and is taken after the last tab.
    CRect tr(r.left + m_cxPicture + 9, r.top - 1, r.right, r.bottom - 1);
    int tab = item->text.Find('\t');
    CString label = tab < 0 ? item->text : item->text.Left(tab);
    CString shortcut = tab < 0 ? CString() : item->text.Mid(item->text.ReverseFind('\t') + 1);
    CRect sr = tr;
    sr.right -= m_cxPicture;
    pDC->SetBkMode(TRANSPARENT);
    auto put = [&](COLORREF c, int d) {
        pDC->SetTextColor(c);
        CRect a = tr, b = sr;
        a.OffsetRect(d, d);
        b.OffsetRect(d, d);
        pDC->DrawText(label, &a, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        if (tab >= 0)
            pDC->DrawText(shortcut, &b, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    };
    // A greyed, unselected entry is drawn twice: highlight offset by one pixel, then grey text on
    // top. A greyed selected entry uses the menu colour over the highlight.
    if (!greyed) {
        put(text, 0);
    } else if (selected) {
        put(menu, 0);
    } else {
        put(GetSysColor(COLOR_BTNHIGHLIGHT), 1);
        put(GetSysColor(COLOR_GRAYTEXT), 0);
    }
    pDC->SelectObject(GetStockObject(DEFAULT_GUI_FONT));
}

// Matches the menu's real entries by position, claiming unused records by popup handle, by id zero
// for separators, or by command id. New records are made where none match, and unclaimed old
// records are deleted. m_items then follows the menu's order. Separators and commands are
// rewritten as owner draw, while popup entries keep their current form.
void CIconMenu::RebuildItems()
{
    for (Item* item : m_items)
        item->matched = false;
    std::vector<Item*> rebuilt;
    UINT count = GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        UINT state = GetMenuState(i, MF_BYPOSITION);
        CString text;
        GetMenuString(i, text, MF_BYPOSITION);
        CMenu* sub = GetSubMenu(static_cast<int>(i));
        Item* item = nullptr;
        if (sub) {
            UINT_PTR h = reinterpret_cast<UINT_PTR>(sub->m_hMenu);
            item = FindRecord(h, false);
            if (!item) {
                item = new Item;
                item->id = h;
                item->flags = MF_POPUP | MF_OWNERDRAW;
            }
            if (!text.IsEmpty())
                item->text = text;
        } else if (state & MF_SEPARATOR) {
            item = FindRecord(0, true);
            if (!item) {
                item = new Item;
                item->flags = MF_SEPARATOR | MF_OWNERDRAW;
            }
            ModifyMenu(i, MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW, 0, reinterpret_cast<LPCTSTR>(item));
        } else {
            UINT id = GetMenuItemID(static_cast<int>(i));
            item = FindRecord(id, false);
            if (!item) {
                item = new Item;
                item->id = id;
            }
            UINT bits = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
            // MF_BYPOSITION is stored here because the ModifyMenu below addresses the entry by
            // position.
            item->flags = bits | MF_OWNERDRAW | MF_BYPOSITION;
            if (!text.IsEmpty())
                item->text = text;
            ModifyMenu(i, item->flags, id, reinterpret_cast<LPCTSTR>(item));
        }
        item->matched = true;
        rebuilt.push_back(item);
    }
    for (Item* item : m_items)
        if (!item->matched)
            delete item;
    m_items = rebuilt;
    // The flag is scratch for this walk only: left set, a later
    // SetItemIcon would not find the item's record and add a second one.
    for (Item* item : m_items)
        item->matched = false;
}

// Works only for registered popups with an object. Records are rebuilt when their count differs
// from the menu's, so that indices equal positions. The first caption containing & plus the typed
// character, ignoring case, gives its position in the low word and 2 in the high word; otherwise
// 0.
LRESULT CIconMenu::FindMnemonic(UINT nChar, CMenu* pPopup)
{
    if (!pPopup)
        return 0;
    CIconMenu* menu = FromPopup(pPopup->m_hMenu);
    if (!menu)
        return 0;
    if (menu->GetMenuItemCount() != menu->m_items.size())
        menu->RebuildItems();
    CString key = "&";
    // Example: typing F builds &f, which matches &file at index 0.
    key += static_cast<char>(nChar);
    key.MakeLower();
    for (std::size_t i = 0; i < menu->m_items.size(); ++i) {
        CString text = menu->m_items[i]->text;
        text.MakeLower();
        if (text.Find(key) >= 0)
            return MAKELRESULT(static_cast<WORD>(i), 2);
    }
    return 0;
}
