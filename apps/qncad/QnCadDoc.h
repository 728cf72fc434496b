// CQnCadDoc: the QnCAD document: the plug-in roster, the pipeline graph and
// the default link whose queue settings every new link starts with; the
// canvas size; "QnCad.ini" (the plug-in list kept from one run to the
// next) and the ".qnc" file.
//
// Threads: GUI thread only. The pipeline's worker threads never call the
// document; they reach it through the stop message the canvas handles.
// Ownership: the document owns its roster, pipeline and default link; they
// are destroyed link, pipeline, roster so nodes return to their plug-ins
// before the plug-ins are freed.
#pragma once

#include "QnCadLink.h"
#include "QnCadPipeline.h"
#include "QnCadProcessorRoster.h"
#include "qnmfcgui.h"

#include <vector>

class CQnCadView;

class CQnCadDoc : public CDocument {
    DECLARE_DYNCREATE(CQnCadDoc)
public:
    CQnCadDoc();
    ~CQnCadDoc() override;

    void Serialize(CArchive& ar) override;
    BOOL OnNewDocument() override;
    // After a load that stopped at damage (or a foreign file) the document
    // keeps what was read but takes no path: it counts as modified and
    // Save asks for a new name, so the damaged file is never overwritten
    // by what could be read of it, nor listed among the recent files.
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    // Modified also when a node's saved settings differ from what they were
    // when the document was last new, opened or saved: a node's own dialogs
    // (its configuration, sliders, the mask editor) change them without the
    // document hearing of it. Compared only while the graph stands still.
    BOOL IsModified() override;
    // Clearing the flag takes the nodes' settings as the clean state.
    void SetModifiedFlag(BOOL bModified = TRUE) override;

    void UpdateStatusPanes();
    // Pane 0 (message), ID_INDICATOR_LINKS or ID_INDICATOR_MODE of the main
    // frame's status bar; nothing when there is no such bar.
    static void SetStatusText(UINT indicator, const char* text);
    // The texts UpdateStatusPanes writes: "Links:%d, Processors:%d" and
    // "Running..." / "Designing...".
    CString LinksPaneText();
    CString ModePaneText();

    void OnPipelineRun();
    void OnPipelineStop();

    // The "QnCad.ini" path and the folder the program lives in, which is
    // scanned for plug-ins (both taken once, the first time they are asked
    // for, and kept for the process).
    static CString IniPath();
    static CString StartupDirectory();

    CQnCadProcessorRoster& Roster() { return m_roster; }
    CQnCadPipeline& Pipeline() { return m_pipeline; }
    CQnCadLink& DefaultLink() { return m_defaultLink; }

    // Set by a load that did not read the whole document.
    bool LoadIncomplete() const { return m_bLoadIncomplete; }

    int m_canvasWidth = 1000;
    int m_canvasHeight = 1000;
    bool m_bDllListChanged = false;
    UINT m_clipFormat = 0;

protected:
    void OnUpdateNotRunning(CCmdUI* pCmdUI);
    void OnUpdateFileSave(CCmdUI* pCmdUI);
    void OnUpdatePrint(CCmdUI* pCmdUI);
    void OnUpdateRun(CCmdUI* pCmdUI);
    void OnUpdateStop(CCmdUI* pCmdUI);
    void OnUpdateLinkResetAll(CCmdUI* pCmdUI);
    void OnLinkResetAll();
    void OnLinkSetDefault();
    void OnScanDll();
    void OnLoadDll();
    void OnSetDocumentSize();
    void OnLinkSetColor();

private:
    void ReadIni();
    void WriteIni();
    CQnCadView* FindCanvas();
    // Every node's saved record, in graph order.
    std::vector<BYTE> NodeSettings();

    // Declared in this order so destruction runs link, pipeline, roster.
    CQnCadProcessorRoster m_roster;
    CQnCadPipeline m_pipeline;
    CQnCadLink m_defaultLink;
    bool m_bLoadIncomplete = false;
    std::vector<BYTE> m_cleanSettings;

    DECLARE_MESSAGE_MAP()
};
