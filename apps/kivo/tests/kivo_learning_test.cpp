// Learning end to end on pictures ImageMagick draws: circles, squares and
// bars at random places (fixed seed). Pairs from the classes train the
// recogniser until held-out pictures are told apart.
#include "imagemagick.h"
#include "kivo_test_support.h"

#include <random>

using namespace kivotest;

namespace {

// Sums each cycle's sample errors.
class CErrorTrainer : public CBackpropagateTrainer {
public:
    std::vector<double> cycleErrors;
    // A sample index of 0 opens a new total, so each cycle's errors add into their own entry; the
    // test later expects exactly 300 entries after 300 cycles.
    BOOL OnTrainStep(double error, int, int sample, int) override
    {
        if (sample == 0)
            cycleErrors.push_back(0.0);
        cycleErrors.back() += error;
        return TRUE;
    }
};

const char* const kShapes[] = {"circle", "square", "bar"};

// The -draw primitive of a shape at a random place of a 24 x 24 picture.
std::string Shape(int kind, std::mt19937& rng)
{
    // Centres run from 9 to 14 and sizes from 5 to 7, so even the extreme square (9-7 = 2 to 14+7
    // = 21) and circle stay inside the 24 x 24 picture; a bar spans columns 1 to 22 and is four
    // rows tall (y-2 to y+1).
    std::uniform_int_distribution<int> pos(9, 14), size(5, 7);
    const int x = pos(rng), y = pos(rng), s = size(rng);
    char buf[96];
    if (kind == 0)
        std::snprintf(buf, sizeof buf, "circle %d,%d %d,%d", x, y, x + s, y);
    else if (kind == 1)
        std::snprintf(buf, sizeof buf, "rectangle %d,%d %d,%d", x - s, y - s, x + s, y + s);
    else
        std::snprintf(buf, sizeof buf, "rectangle %d,%d %d,%d", 1, y - 2, 22, y + 1);
    return buf;
}

} // namespace

TEST(KivoLearning, TrainedRecogniserTellsShapesApart)
{
    if (qntest::ConvertTool().empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    constexpr int kTrain = 30, kHeldOut = 10;
    // A fixed seed draws the same pictures on every run, so the accuracy thresholds below are
    // repeatable.
    std::mt19937 rng(20261215);
    // One ImageMagick run draws every picture.
    std::vector<std::string> args;
    std::vector<std::pair<std::string, int>> heldOut;
    CKivoDoc doc;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(doc.AddClass(kShapes[k]));
        for (int i = 0; i < kTrain + kHeldOut; ++i) {
            const std::string name = std::string(kShapes[k]) + std::to_string(i) + ".bmp";
            // Each picture is drawn inside its own parentheses, written out with -write, then
            // dropped by +delete, so one convert run makes all 120 files without piling them up;
            // BMP3 and truecolor give plain 24-bit bitmaps.
            for (const std::string& a : {std::string("("), std::string("-size"), std::string("24x24"),
                                         std::string("xc:white"), std::string("+antialias"), std::string("-fill"), std::string("black"),
                                         std::string("-draw"), Shape(k, rng), std::string("-type"),
                                         std::string("truecolor"), std::string("-write"), "BMP3:" + name,
                                         std::string("+delete"), std::string(")")})
                args.push_back(a);
            if (i < kTrain)
                doc.GetClass(k)->AddImage(name.c_str());
            else
                heldOut.push_back({name, k});
        }
    }
    // The leading 1x1 canvas gives convert an image before the first group, and null: lets it end
    // without writing a final output file.
    args.insert(args.begin(), {"-size", "1x1", "xc:white"});
    args.push_back("null:");
    ASSERT_TRUE(qntest::Convert(args));

    CKivoRecognizer& rec = doc.m_recognizer;
    // The 16 x 16 matches the size passed to GenerateTrainingPairs, and the 3 matches the number
    // of classes.
    ASSERT_TRUE(rec.Create(16, 16, 12, 3));
    rec.Randomize(-0.5, 0.5);
    {
        StdoutCapture quiet;
        ASSERT_TRUE(doc.GenerateTrainingPairs(16, 16, 3, doc.m_pairs));
    }
    // Only training images make pairs: 3 classes x 30 = 90; the held-out ten per class never reach
    // the trainer.
    ASSERT_EQ(doc.m_pairs.GetSize(), 3 * kTrain);

    auto accuracy = [&] {
        int right = 0;
        for (const auto& [name, k] : heldOut) {
            CSampleImage image;
            image.SetFile(name.c_str(), 1);
            // The comparison adds 1 for a right answer and 0 otherwise.
            right += rec.Recognise(&image.m_image) == k;
        }
        // With 30 held-out pictures, each right answer is worth 1/30, so 0.9 means at least 27
        // right.
        return double(right) / heldOut.size();
    };
    const double before = accuracy();
    CErrorTrainer trainer;
    trainer.m_learningRate = 0.1;
    trainer.m_momentum = 0.5;
    ASSERT_TRUE(trainer.Setup(&rec, &doc.m_pairs));
    for (int cycle = 0; cycle < 300; ++cycle)
        ASSERT_TRUE(trainer.TrainACycle());
    const double after = accuracy();
    // Three classes give chance at about 1/3; 0.7 leaves room for a lucky random start.
    EXPECT_LT(before, 0.7) << "an untrained network should be near chance";
    EXPECT_GE(after, 0.9) << "before training: " << before;
    ASSERT_EQ(trainer.cycleErrors.size(), 300u);
    // The summed error of the last cycle must be below the first, showing training lowered the
    // error, not only the accuracy.
    EXPECT_LT(trainer.cycleErrors.back(), trainer.cycleErrors.front());
}
