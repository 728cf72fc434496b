// CIconMenu: a menu resource turned into owner-drawn popups that show the
// toolbar picture of each command, hand-drawn check marks, greyed pictures
// embossed and one aligned shortcut column per popup. The bar itself stays a
// plain menu.
//
// Ownership: a CIconMenu owns its item records and the CIconMenu objects of
// the popups it created. Every popup handle created here is registered in a
// process-wide list until DestroyMenu, so the frame can ask IsIconMenu and
// FromPopup. Threads: build and destroy on one thread; the registry lookups
// may be called from any thread.
#pragma once

#include "qnmfcgui.h"

#include <vector>

class AFX_EXT_CLASS CIconMenu : public CMenu {
public:
    // What one owner-drawn item shows; owned by the menu holding the item.
    struct Item {
        CString text;            // label, then a TAB and the shortcut
        int imageIndex = -1;     // picture in the toolbar strip, -1 none
        int toolbarId = -1;      // toolbar that supplied it, -1 none
        UINT flags = 0;          // the flags the item was last written with
        UINT_PTR id = 0;         // command id, or the popup handle
        bool matched = false;    // scratch while rebuilding
        CImageList* images = nullptr; // the item's own copy of the strip
        ~Item();
    };

    CIconMenu() = default;
    ~CIconMenu() override;

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
    virtual BOOL LoadMenu(UINT nIDResource);
    virtual BOOL LoadMenu(LPCTSTR lpszResourceName);
    virtual BOOL DestroyMenu();

    BOOL LoadToolbarIcons(UINT nToolbarId);
    BOOL SetItemIcon(UINT nCommandId, int nToolbarId, LPCTSTR lpszNewText = nullptr);
    BOOL AddIconItem(LPCTSTR lpszText, UINT nFlags, UINT_PTR nIdOrPopup, int nToolbarId);
    void RebuildItems();
    // The menu-character answer: the item's position in the low word and 2
    // (execute) in the high word, 0 when no item has "&c".
    LRESULT FindMnemonic(UINT nChar, CMenu* pPopup);

    // The process-wide list of popups created by any CIconMenu.
    static BOOL IsIconMenu(HMENU hMenu);
    static CIconMenu* FromPopup(HMENU hMenu);
    // The registered popup one of whose items carries itemData (the data
    // of the owner-draw messages a frame gets), null for any other value, so
    // a frame can route measuring and drawing without trusting the data.
    // The menus' thread only.
    static CIconMenu* FromItemData(ULONG_PTR itemData);
    // 1 or 3: 3-D frames and sunken check boxes.
    static BOOL IsNewLook();

    const std::vector<Item*>& Items() const { return m_items; }

    enum { kPictureWidth = 16, kPictureHeight = 15 };

private:
    Item* FindRecord(UINT_PTR id, bool separator);
    CIconMenu* FindPopupHolding(UINT nCommandId, int* pPos);
    void SetupPicture(Item* item, UINT nCommandId, int nToolbarId);
    void AlignShortcuts();
    void DrawCheck(CDC* pDC, const CRect& box, bool selected, bool radio);
    void DrawEmbossed(CDC* pDC, Item* item, int x, int y);

    std::vector<Item*> m_items;
    std::vector<HMENU> m_popups;
    std::vector<CIconMenu*> m_children;
    int m_cxPicture = kPictureWidth;
    int m_cyPicture = kPictureHeight;
};
