// The "VNPipeline" node: layout and record, the chain run on a frame, and
// the state file it reads when made and writes when destroyed.
#include "QnCadProcessorRoster.h"
#include "QnCadVnPipeProcessor.h"
#include "ip_test_support.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string StateFile() { return CQnPipelineControlDlg::DefaultStateFile().GetString(); }

TEST(VnPipeNode, LayoutDescriptionAndTail)
{
    CQnMessageBoxScript boxes;
    std::remove(StateFile().c_str());
    CQnCadVnPipeProcessor node;
    EXPECT_EQ(CString("VNPipeline"), node.Name());
    EXPECT_EQ(CString("Provided for compatibility with Vantor ImageProcessor, the pipeline can be configured "
                      "with the config button"),
              node.GetDescription());
    EXPECT_EQ(1, node.NumberOfInputPin());
    EXPECT_EQ(1, node.NumberOfOutputPin());
    EXPECT_EQ(CRect(0, 8, 8, 16), node.InputPinRect(0));
    EXPECT_EQ(CRect(34, 8, 42, 16), node.OutputPinRect(0));
    // The tail is the chain's record.
    const IpBytes chain = IpArchiveBytes([&](CArchive& ar) { node.Chain().SaveConfig(ar); });
    const IpBytes whole = IpArchiveBytes([&](CArchive& ar) { node.SaveSelf(ar); });
    ASSERT_GT(whole.size(), chain.size());
    EXPECT_EQ(chain, IpBytes(whole.end() - static_cast<long>(chain.size()), whole.end()));
}

TEST(VnPipeNode, RunsTheChainOnTheFrame)
{
    CQnMessageBoxScript boxes;
    CNodeCycle<CQnCadVnPipeProcessor> node;
    ASSERT_TRUE(node.Chain().AddImageProcessor("Negation", "BuildInIpClass"));
    node.Feed(0, SolidFrame(4, 3, 0x102030));
    EXPECT_TRUE(node.ProcessCode());
    CDib* out = node.Take(0);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0xEFDFCFu, CDibImage(out).GetPixel(1, 1));
    delete out;
    node.Chain().RemoveAll(false);
}

// A node made with a state file naming a plug-in has it loaded and no
// items; the node's end writes the file again.
TEST(VnPipeNode, StateFileAtBirthAndDeath)
{
    CQnMessageBoxScript boxes;
    {
        CQnPipelineProcessor chain;
        CQnPipelineControlDlg dlg;
        dlg.SetPipelineProcessorPtr(&chain);
        ASSERT_TRUE(chain.ImageProcessorRoster()->LoadDll(IpTestPluginPath("QnIpTest").c_str(), false));
        ASSERT_TRUE(chain.AddImageProcessor("Stamp", "QnIpTest"));
        ASSERT_TRUE(dlg.SaveState(nullptr));
        chain.RemoveAll(false);
    }
    {
        CQnCadVnPipeProcessor node;
        EXPECT_EQ(0, node.Chain().Size());
        EXPECT_NE(nullptr, node.Chain().ImageProcessorRoster()->GetIpDll("QnIpTest"));
        std::remove(StateFile().c_str());
    }
    std::ifstream in(StateFile(), std::ios::binary);
    EXPECT_TRUE(in.good());
}

} // namespace
