// Built-in viewing and measuring processors of "BuildInIpClass": probes that
// sit inside a chain. Histogram, DrawImage and Variance draw into windows of
// their own and leave the frame as it is; RCSum draws the frame's row and
// column intensity profiles over the frame itself.
//
// Threads: Init, SaveConfig and LoadConfig run on the GUI thread;
// ProcessImage runs on the thread that drives the processor and draws from
// there (the window layer lets any thread draw into a window's surface).
#pragma once

#include "HistogramViewDlg.h"
#include "LineGraph.h"
#include "PlotKitDlg.h"
#include "QnCommonDlg.h"
#include "QnImageProcessor.h"

// The frame's red, green and blue histograms in a view window.
class AFX_EXT_CLASS CQnHistogramProcessor : public CQnImageProcessor {
public:
    CQnHistogramProcessor();
    ~CQnHistogramProcessor() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CHistogramViewDlg& View() { return m_view; }

private:
    CHistogramViewDlg m_view;
};

// The frame stretched into a window of its own (QnCore's template 5021,
// titled "DrawImage's View"); nothing is drawn while that window is absent.
class AFX_EXT_CLASS CQnDrawImage : public CQnImageProcessor {
public:
    enum { IDD_VIEW = 5021 };
    CQnDrawImage();
    ~CQnDrawImage() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CQnCommonDlg& View() { return m_view; }

private:
    CQnCommonDlg m_view;
};

// Mean intensity (R + G + B) / 3 summed along each row and each column; the
// column profile is drawn green across the first quarter of rows, the row
// profile red down the first quarter of columns.
class AFX_EXT_CLASS CQnRCSum : public CQnImageProcessor {
public:
    CQnRCSum();
    ~CQnRCSum() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    // The sums of the last frame, for the thread that processes.
    const CArray<double, double>& RowSums() const { return m_rowSums; }
    const CArray<double, double>& ColumnSums() const { return m_columnSums; }

private:
    CArray<double, double> m_rowSums;
    CArray<double, double> m_columnSums;
    CLineGraph m_rowGraph;
    CLineGraph m_columnGraph;
};

// The sample standard deviation of the pixels' mean intensity, frame after
// frame, in a scrolling graph whose range grows with the values.
class AFX_EXT_CLASS CQnVariance : public CQnImageProcessor {
public:
    CQnVariance();
    ~CQnVariance() override;
    bool Init() override;
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;
    CPlotKitDlg& Graph() { return m_graph; }
    // The value of the last frame, for the thread that processes.
    double LastValue() const { return m_lastValue; }

private:
    CPlotKitDlg m_graph;
    double m_lastValue = 0;
};
