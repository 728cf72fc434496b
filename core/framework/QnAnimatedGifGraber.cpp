/*
 * Plays an animated GIF file as an image source: BeforeRun opens the configured path in the GIF
 * reader, and each GrabNextImage takes the reader's next frame. The path comes from the file
 * dialog in Config or from an archive, where SaveConfig and LoadConfig keep the loop flag, the
 * frame delay and the path in that order.
 */
#include "QnAnimatedGifGraber.h"

#include "GetFilePathDlg.h"
#include "QnCoreUtil.h"

CQnAnimatedGifGraber::CQnAnimatedGifGraber() : m_bLoop(true), m_nFrameCounter(0), m_nFrameDelay(200)
{
    Name() = "AnimatedGifFileGraber";
    m_bHasConfigDlg = true;
}

CQnAnimatedGifGraber::~CQnAnimatedGifGraber() = default;

bool CQnAnimatedGifGraber::BeforeRun()
{
    if (!CQnImageProducer::BeforeRun())
        return false;
    // A path that does not open stops the run before any frame is asked for.
    if (!m_GifReader.Open(m_strFilePath)) {
        MessageBoxPrintf("Fail to open %s\n", (LPCTSTR)m_strFilePath);
        return false;
    }
    return true;
}

bool CQnAnimatedGifGraber::Config()
{
    CGetFilePathDlg dlg;
    dlg.m_strPath = m_strFilePath;
    dlg.SetFileDlgParms("gif", "Animated GIF (*.gif)|*.gif|All Files (*.*)|*.*||", 1);
    dlg.SetTitle("Animated gif file path");
    dlg.DoModal();
    if (!dlg.m_strPath.IsEmpty())
        m_strFilePath = dlg.m_strPath;
    return true;
}

bool CQnAnimatedGifGraber::SaveConfig(CArchive& ar)
{
    ar << static_cast<int>(m_bLoop ? 1 : 0) << m_nFrameDelay;
    // An empty path is written as "none", so the archive always holds a string at this place.
    const CString path = m_strFilePath.IsEmpty() ? CString("none") : m_strFilePath;
    ar << path;
    return true;
}

bool CQnAnimatedGifGraber::LoadConfig(CArchive& ar)
{
    int loop = 0;
    ar >> loop >> m_nFrameDelay;
    ar >> m_strFilePath;
    m_strFilePath = QnResolveStoredPath(m_strFilePath, ar);
    m_bLoop = loop == 1;
    return true;
}

CDib* CQnAnimatedGifGraber::GrabNextImage()
{
    CDib* frame = m_GifReader.GetNextDib(0xFFFFFF);
    // The frame is counted whether or not the reader returned one.
    ++m_nFrameCounter;
    return frame;
}
