// Constants of dialogs and controls: styles, messages and notification
// codes with their Win32 values, so stored templates and callers agree.
#pragma once

#include "qnmfcgui/wintypes.h"

// WS_GROUP and WS_TABSTOP lie in the high word, clear of the low-word control styles below, so
// either can be or-ed into a control's style.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L

#define DS_MODALFRAME 0x80L
#define DS_SETFONT 0x40L
#define DS_CENTER 0x0800L

#define WM_INITDIALOG 0x0110
#define WM_NEXTDLGCTL 0x0028
#define WM_KICKIDLE 0x036A
// DM_GETDEFID has the same number as TBM_GETPOS, and TBM_GETRANGEMIN shares 0x0401 with
// PBM_SETRANGE, so what such a message asks depends on the class of the window that receives it.
#define DM_GETDEFID 0x0400

#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
// CStatic::Create's default id 0xffff is this -1 in 16 bits, so statics made without an id carry
// IDC_STATIC.
#define IDC_STATIC (-1)

// Buttons.
#define BS_PUSHBUTTON 0x0L
// Button kinds are small numbers, not flags: the kind is style & BS_TYPEMASK, compared whole,
// since BS_AUTOCHECKBOX (0x3) holds the bit of BS_DEFPUSHBUTTON. BS_BITMAP, BS_ICON and
// BS_PUSHLIKE lie above the mask and combine with any kind, e.g. 0x1003 & 0xF gives 3.
#define BS_DEFPUSHBUTTON 0x1L
#define BS_CHECKBOX 0x2L
#define BS_AUTOCHECKBOX 0x3L
#define BS_RADIOBUTTON 0x4L
#define BS_3STATE 0x5L
#define BS_AUTO3STATE 0x6L
#define BS_GROUPBOX 0x7L
#define BS_AUTORADIOBUTTON 0x9L
#define BS_OWNERDRAW 0xBL
#define BS_TYPEMASK 0xFL
#define BS_BITMAP 0x80L
#define BS_ICON 0x40L
#define BS_PUSHLIKE 0x1000L
// The states GetCheck answers and SetCheck takes.
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_INDETERMINATE 2
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
// Codes travel with the control id in WM_COMMAND; BN_CLICKED and STN_CLICKED are both 0,
// CBN_SELCHANGE and LBN_SELCHANGE both 1, so a handler tells controls apart by id.
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// Edits.
#define ES_LEFT 0x0L
#define ES_CENTER 0x1L
#define ES_RIGHT 0x2L
#define ES_MULTILINE 0x4L
#define ES_PASSWORD 0x20L
#define ES_AUTOVSCROLL 0x40L
#define ES_AUTOHSCROLL 0x80L
#define ES_READONLY 0x800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LINESCROLL 0x00B6
#define EM_REPLACESEL 0x00C2
#define EM_SETREADONLY 0x00CF
#define EM_LIMITTEXT 0x00C5
#define EM_GETLINECOUNT 0x00BA
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400

// Statics.
#define SS_LEFT 0x0L
#define SS_CENTER 0x1L
#define SS_RIGHT 0x2L
#define SS_ICON 0x3L
#define SS_SIMPLE 0xBL
#define SS_LEFTNOWORDWRAP 0xCL
#define SS_OWNERDRAW 0xDL
// SS_BITMAP (0xE) includes the bit of SS_RIGHT (0x2), so a static's kind is read as style &
// SS_TYPEMASK and compared; SS_NOTIFY, SS_REALSIZECONTROL and SS_CENTERIMAGE lie outside the mask.
#define SS_BITMAP 0xEL
#define SS_TYPEMASK 0x1FL
#define SS_NOTIFY 0x100L
#define SS_REALSIZECONTROL 0x40L
#define SS_CENTERIMAGE 0x200L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0

// Combo boxes.
#define CBS_SIMPLE 0x1L
#define CBS_DROPDOWN 0x2L
// CBS_DROPDOWNLIST (3) has the bits of both CBS_SIMPLE and CBS_DROPDOWN, so the kind is compared
// on the low two bits, not tested bit by bit.
#define CBS_DROPDOWNLIST 0x3L
#define CBS_SORT 0x100L
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5

// List boxes.
#define LBS_NOTIFY 0x1L
#define LBS_SORT 0x2L
#define LBS_MULTIPLESEL 0x8L
#define LBS_MULTICOLUMN 0x200L
#define LBS_EXTENDEDSEL 0x800L
// Its low bits are LBS_NOTIFY | LBS_SORT, so a list box with this style has the flag LBN_SELCHANGE
// needs.
#define LBS_STANDARD 0x00A00003L
#define LB_ERR (-1)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETSELCOUNT 0x0190
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

// Scroll bars.
#define SBS_HORZ 0x0L
#define SBS_VERT 0x1L
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SIF_RANGE 0x1
#define SIF_PAGE 0x2
#define SIF_POS 0x4
#define SIF_TRACKPOS 0x10
// The or of the four flags above: 0x1 | 0x2 | 0x4 | 0x10 = 0x17. fMask picks which SCROLLINFO
// fields a call reads or fills.
#define SIF_ALL 0x17
typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;

// Trackbars.
#define TBS_AUTOTICKS 0x1L
#define TBS_VERT 0x2L
// Zero, the absence of TBS_VERT, so horizontal is tested as !(style & TBS_VERT).
#define TBS_HORZ 0x0L
#define TBS_NOTICKS 0x10L
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8
#define TBM_GETPOS 0x0400
#define TBM_GETRANGEMIN 0x0401
#define TBM_GETRANGEMAX 0x0402
#define TBM_SETTIC 0x0404
#define TBM_SETPOS 0x0405
#define TBM_SETRANGE 0x0406
#define TBM_SETRANGEMIN 0x0407
#define TBM_SETRANGEMAX 0x0408
#define TBM_SETPAGESIZE 0x0415
#define TBM_GETPAGESIZE 0x0416
#define TBM_SETTICFREQ 0x0414

// Progress bars.
#define PBS_SMOOTH 0x1L
#define PBS_VERTICAL 0x4L
#define PBM_SETRANGE 0x0401
#define PBM_SETPOS 0x0402
#define PBM_DELTAPOS 0x0403
#define PBM_SETSTEP 0x0404
#define PBM_STEPIT 0x0405
#define PBM_SETRANGE32 0x0406
#define PBM_GETPOS 0x0408

// Tree views.
#define TVS_HASBUTTONS 0x1L
#define TVS_HASLINES 0x2L
#define TVS_LINESATROOT 0x4L
#define TVS_SHOWSELALWAYS 0x20L
// These bases are unsigned, so subtracting wraps below zero: NM_CLICK is 0U - 2, the largest UINT
// minus one, and TVN_SELCHANGED is 0U - 402; compare them as UINT.
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGED (TVN_FIRST - 2)
#define TVN_BEGINDRAG (TVN_FIRST - 7)
#define NM_FIRST 0U
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RCLICK (NM_FIRST - 5)
struct QnTreeItem__;
typedef QnTreeItem__* HTREEITEM;
// Insertion markers made from small negative numbers cast to pointers, distinct from one another
// and compared by value in place of a real item.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)
#define TVE_COLLAPSE 0x1
#define TVE_EXPAND 0x2
#define TVE_TOGGLE 0x3
#define TVGN_ROOT 0x0
#define TVGN_NEXT 0x1
#define TVGN_PREVIOUS 0x2
#define TVGN_PARENT 0x3
#define TVGN_CHILD 0x4
#define TVGN_DROPHILITE 0x8
#define TVGN_CARET 0x9
#define TVSIL_NORMAL 0
#define TVHT_ONITEMICON 0x2
#define TVHT_ONITEMLABEL 0x4
// TVHT_ONITEM includes the bits of TVHT_ONITEMICON and TVHT_ONITEMLABEL, so a hit is tested with &
// rather than ==.
#define TVHT_ONITEM 0x46
#define TVHT_NOWHERE 0x1
#define TVIF_TEXT 0x1
#define TVIF_IMAGE 0x2
#define TVIF_PARAM 0x4
#define TVIF_STATE 0x8
#define TVIF_HANDLE 0x10
#define TVIF_SELECTEDIMAGE 0x20
// mask tells, by TVIF_ flags, which fields carry meaning; pszText with cchTextMax is a buffer and
// its size in characters.
typedef struct tagTVITEM {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
} TVITEM, *LPTVITEM;
// Begins with NMHDR, as NMTTDISPINFO does, so a notice's NMHDR pointer may be cast to it once its
// code is checked.
typedef struct tagNMTREEVIEW {
    NMHDR hdr;
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
} NMTREEVIEW, *LPNMTREEVIEW;

// Tool tips.
#define TTN_FIRST (0U - 520U)
#define TTN_NEEDTEXT (TTN_FIRST - 0)
#define TTF_IDISHWND 0x1
// A marker pointer with all bits set, compared against lpszText rather than read through.
#define LPSTR_TEXTCALLBACK ((LPSTR)-1L)
typedef struct tagNMTTDISPINFO {
    NMHDR hdr;
    LPSTR lpszText;
    // Room for 79 characters and the terminating zero.
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
} NMTTDISPINFO, *LPNMTTDISPINFO, TOOLTIPTEXT;
