// What the plug-ins' demo-document writers share: a QnCAD document to which
// the plug-ins are added, nodes placed on the canvas, links made with the
// document's default link settings, and the document written to a file.
// Header-only, for the small demo programs of QnCAD and the plug-ins (they
// link qncadapp).
#pragma once

#include "QnCadDoc.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

class CDemoDocument {
public:
    // A stand-in for QnCAD's main window where the program opens it on a
    // 1024 x 768 screen (two thirds of the screen, centred), so the dialogs
    // nodes show at creation are placed over it, and a loaded document puts
    // them there rather than at the screen's corner. Call QnGuiInit first.
    CDemoDocument()
    {
        if (m_main.CreateEx(0, nullptr, "QuillonCAD", WS_OVERLAPPEDWINDOW, CRect(171, 128, 853, 640), nullptr, 0))
            m_app.m_pMainWnd = &m_main;
    }
    ~CDemoDocument()
    {
        doc.Pipeline().RemoveAll();
        m_app.m_pMainWnd = nullptr;
        if (m_main.GetSafeHwnd())
            m_main.DestroyWindow();
    }

private:
    CWinApp m_app{"QnCadDemo"};
    CWnd m_main;

public:
    CQnCadDoc doc;

    // Each plug-in by display name and path; the document may have loaded
    // it already from its roster list. False (and a line) when one fails.
    bool LoadPlugins(std::initializer_list<std::pair<const char*, const char*>> plugins)
    {
        for (auto [name, path] : plugins)
            if (!doc.Roster().GetIpDll(name) && !doc.Roster().LoadDll(path, false)) {
                std::fprintf(stderr, "cannot load %s\n", path);
                return false;
            }
        return true;
    }

    // A node of the plug-in `dll` with its top-left corner at (x, y).
    CQnCadProcessor* Place(const char* key, const char* dll, int x, int y)
    {
        CQnCadProcessor* node = doc.Pipeline().NewProcessor(key, dll, false);
        if (node) {
            CPoint at(x, y);
            node->SetViewPosition(at);
        }
        return node;
    }

    bool Connect(CQnCadProcessor* from, CQnCadProcessor* to, int outPin = 0, int inPin = 0)
    {
        if (!from || !to)
            return false;
        SQnCadLinkInfo out{from, outPin, eOutputPin};
        SQnCadLinkInfo in{to, inPin, eInputPin};
        CQnCadLink* link = doc.Pipeline().NewLink(&out, &in, false);
        if (!link)
            return false;
        link->SetMaxSize(doc.DefaultLink().GetMaxSize());
        link->SetWaitLimit(doc.DefaultLink().GetWaitLimit());
        link->SetWaitMilliSec(doc.DefaultLink().GetWaitMilliSec());
        return true;
    }

    bool Save(const char* path)
    {
        CFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) {
            std::fprintf(stderr, "cannot write %s\n", path);
            return false;
        }
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
        ar.Close();
        file.Close();
        return true;
    }
};
