// CMaskEditDlg: one 3 x 3 integer convolution mask with a divisor and a
// strength, and a named stock of masks that the user adds to, picks from,
// and loads from and saves to "*.mask" files (template 1310 "Mask").
//
// Record after the base rectangle: the mask file (MaskFile.h: strength,
// count, records) and a CString with the name edit's text. At destruction
// the stock is written to "stockmask.ini" in the current directory; nothing
// reads that file back.
//
// Threads: the window, the stock and every operation but GetCurMaskData
// belong to the GUI thread. GetCurMaskData is the owner's per-frame poll
// from its processing thread: it reads the controls' thread-safe text
// (never a message to the GUI thread, so a processing thread that the GUI
// thread waits for can always finish its poll); the changed flag and the
// stored strength are atomics.
#pragma once

#include "MaskFile.h"
#include "QnCommonDlg.h"

#include <atomic>

class AFX_EXT_CLASS CMaskEditDlg : public CQnCommonDlg {
public:
    explicit CMaskEditDlg(CWnd* pParent = nullptr);
    ~CMaskEditDlg() override;

    // When Apply (or LoadConfig) changed the mask since the last poll: the
    // nine cells into mask[0..8], the divisor edit into *divisor and the
    // strength edit into the stored strength. Always writes the stored
    // strength (5 until the first applied change) to *strength; without a
    // change mask and divisor are left as the caller has them. Any thread.
    void GetCurMaskData(int* const mask, int* divisor, int* strength);
    // The nine cells and the divisor as "%d", the strength as a signed
    // number, into the controls.
    void SetCurMaskData(int* const mask, int divisor, int strength);
    // Load or store a mask file; false when it cannot be opened (or, for
    // LoadMask, read whole: the editor then stays as it was).
    bool LoadMask(const char* path);
    bool SaveMask(const char* path);

    // A failed LoadConfig leaves the editor as it was and passes the
    // CArchiveException* on to the caller.
    void SaveConfig(CArchive& ar) override;
    void LoadConfig(CArchive& ar) override;

    const CMaskStock& Stock() const { return m_stock; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override; // Enter applies, the dialog stays
    void OnLoad();
    void OnSave();
    void OnClear();
    void OnApply();
    void OnAddToStock();
    void OnSetFromStock();
    DECLARE_MESSAGE_MAP()

private:
    // Any thread: the first 9 characters of a cell as a decimal number,
    // non-numbers 0.
    int ReadCell(int nID) const;
    void WriteCell(int nID, int value);
    // The strength edit as a signed number; 0 without a window.
    int StrengthOfEdit() const;
    void Clear();
    void ShowRecord(const SMaskRecord& record);
    // Puts a stock read elsewhere in place of this one (Clear first).
    void TakeStock(CMaskStock& read, int strength);
    void WriteStockFile() const;

    CEdit m_editName;
    CEdit m_editCell[9];
    CEdit m_editDivisor;
    CListBox m_listStock;
    std::atomic<bool> m_bChanged{false};
    std::atomic<int> m_nStrength{5};
    CMaskStock m_stock;
};
