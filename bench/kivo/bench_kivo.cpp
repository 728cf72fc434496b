// Kivo training on Debian's Fashion-MNIST, side by side in one run:
//   - pair generation (the document turning 60,000 BMP files into vectors);
//   - one epoch of Kivo's Start Trainer through the network view, its
//     per-sample callback live and the GUI thread waiting for events and
//     painting what the trainer leaves for it, as the program's event loop
//     does (printed lines go to /dev/null);
//   - one epoch of neuronkit's bare TrainACycle on the same pairs;
//   - one epoch of FANN (double build, sigmoid, incremental) on the same
//     vectors, learning rate, momentum and weight range.
// Every trainer runs 5 epochs; after each, the test set's 10,000 pictures are
// recognised (Kivo through Recognise on the loaded BMP files, FANN through
// fann_run on the same vectors) and the accuracies are printed at the end.
//
// A connection update is one weight changed by one sample: 784 x 100 +
// 100 x 10 per pair. CUPS counts them per second of wall time; CUPS_cpu per
// second of the process's CPU time (every thread: Kivo's trainer and GUI
// threads together), which a loaded machine disturbs less. The pictures are written once as 28 x 28 BMP files into
// the build folder (kivo-bench-fashion/); pairs are shuffled once with a
// fixed seed (the document lists them class by class), and all three
// trainers walk them in that same order.
//
// Needs dataset-fashion-mnist and libfann-dev. Runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
#include "../ratio_reporter.h"

#include "ClassListBox.h"
#include "KivoBpnView.h"
#include "KivoDoc.h"
#include "KivoRecognizer.h"
#include "KivoSampleView.h"
#include "SampleImage.h"
#include "resource.h"

#include <doublefann.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 28;
constexpr int kHidden = 100;
constexpr int kClasses = 10;
constexpr int kEpochs = 5;
constexpr double kRate = 0.05;
constexpr double kMomentum = 0.5;
constexpr double kConnections = double(kSide * kSide) * kHidden + double(kHidden) * kClasses;
const char* const kNames[kClasses] = {"T-shirt", "trouser", "pullover", "dress",   "coat",
                                      "sandal",  "shirt",   "sneaker",  "bag", "ankle boot"};

using Clock = std::chrono::steady_clock;

// Test accuracy after the last epoch, for the closing comparison.
double g_kivoAccuracy = -1, g_fannAccuracy = -1;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// ------------------------------------------------------------------ data

// The package's file whose name ends in `suffix`, from its own list.
std::string DatasetFile(const char* suffix)
{
    FILE* p = ::popen("dpkg -L dataset-fashion-mnist 2>/dev/null", "r");
    if (!p)
        return {};
    std::string found;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        if (s.size() >= std::strlen(suffix) && s.compare(s.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            found = s;
    }
    ::pclose(p);
    return found;
}

std::vector<std::uint8_t> Gunzip(const std::string& path)
{
    std::vector<std::uint8_t> out;
    if (path.empty())
        return out;
    FILE* p = ::popen(("gzip -dc '" + path + "'").c_str(), "r");
    if (!p)
        return out;
    std::uint8_t buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.insert(out.end(), buf, buf + n);
    ::pclose(p);
    return out;
}

std::uint32_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::string BuildFolder()
{
    char exe[4096] = {};
    if (::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0)
        return ".";
    std::filesystem::path p(exe);
    return p.parent_path().parent_path().string(); // bin/ sits in the build folder
}

struct Picture {
    std::string path;
    int label;
};

// Writes one set of the package as BMP files (once; a marker says the set
// is complete) and lists them with their labels.
bool WriteSet(const char* images, const char* labels, const std::string& folder, std::vector<Picture>& out)
{
    std::filesystem::create_directories(folder);
    const std::vector<std::uint8_t> img = Gunzip(DatasetFile(images)), lab = Gunzip(DatasetFile(labels));
    if (img.size() < 16 || lab.size() < 8 || BigEndian(img, 0) != 0x803 || BigEndian(lab, 0) != 0x801 ||
        BigEndian(img, 8) != kSide || BigEndian(img, 12) != kSide)
        return false;
    const std::uint32_t count = BigEndian(img, 4);
    if (BigEndian(lab, 4) != count || img.size() < 16 + std::size_t(count) * kSide * kSide || lab.size() < 8 + count)
        return false;
    const std::string marker = folder + "/complete";
    const bool written = std::filesystem::exists(marker);
    CDib dib;
    if (!dib.Create24Bits(kSide, kSide))
        return false;
    const int stride = (kSide * 3 + 3) & ~3;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string path = folder + "/" + std::to_string(i) + ".bmp";
        out.push_back({path, lab[8 + i]});
        if (written)
            continue;
        const std::uint8_t* px = img.data() + 16 + std::size_t(i) * kSide * kSide;
        auto* bits = reinterpret_cast<unsigned char*>(dib.GetBits());
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                unsigned char* p = bits + std::size_t(kSide - 1 - y) * stride + 3 * x;
                p[0] = p[1] = p[2] = px[y * kSide + x];
            }
        if (!dib.Save(path.c_str()))
            return false;
    }
    if (!written)
        if (FILE* f = std::fopen(marker.c_str(), "w"))
            std::fclose(f);
    return true;
}

// ------------------------------------------------------------------ program

class CBenchFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CBenchFrame)
public:
    CKivoBpnBar m_bpnBar;

protected:
    int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CFrameWnd::OnCreate(lpcs) == -1 || !m_bpnBar.CreateFor(this))
            return -1;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CBenchFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CBenchFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CBenchApp : public CWinApp {
public:
    CBenchApp() : CWinApp("KivoBench") {}
};

// Everything the benchmarks share, made on first use: the pictures, the
// 10-class document in its frame, the shuffled pairs and the test pictures.
struct World {
    bool ok = false;
    std::string why;
    std::vector<Picture> train, test;
    CBenchApp app;
    CBenchFrame* frame = nullptr;
    CKivoDoc* doc = nullptr;
    std::vector<std::unique_ptr<CSampleImage>> testImages;
    std::vector<C1dArray<double>> testVectors;

    World()
    {
        const std::string base = BuildFolder() + "/kivo-bench-fashion";
        if (!WriteSet("train-images-idx3-ubyte.gz", "train-labels-idx1-ubyte.gz", base + "/train", train) ||
            !WriteSet("t10k-images-idx3-ubyte.gz", "t10k-labels-idx1-ubyte.gz", base + "/test", test)) {
            why = "dataset-fashion-mnist is not installed or its files are not as expected";
            return;
        }
        app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKivoDoc), RUNTIME_CLASS(CBenchFrame),
                                                  RUNTIME_CLASS(CKivoSampleView)));
        CCommandLineInfo info;
        if (!app.ProcessShellCommand(info)) {
            why = "no frame could be made";
            return;
        }
        frame = dynamic_cast<CBenchFrame*>(app.m_pMainWnd);
        doc = frame ? dynamic_cast<CKivoDoc*>(frame->GetActiveDocument()) : nullptr;
        if (!doc) {
            why = "no document";
            return;
        }
        frame->MoveWindow(0, 0, 1000, 700);
        frame->ShowWindow(SW_SHOW);
        for (const char* n : kNames)
            doc->AddClass(n);
        for (const Picture& p : train)
            doc->GetClass(p.label)->AddImage(p.path.c_str());
        doc->m_imgWidth = doc->m_imgHeight = kSide;
        for (const Picture& p : test) {
            auto image = std::make_unique<CSampleImage>();
            image->SetFile(p.path.c_str(), 1);
            C1dArray<double> v;
            if (!image->IsLoaded() || !KivoImageVector(&image->m_image, kSide, kSide, v)) {
                why = "a test picture could not be read: " + p.path;
                return;
            }
            testVectors.push_back(v);
            testImages.push_back(std::move(image));
        }
        ok = true;
    }

    // The document's pairs, made once and shuffled once.
    bool Pairs()
    {
        if (!doc->m_pairsStale && doc->m_pairs.GetSize() == int(train.size()))
            return true;
        QuietStdout quiet;
        if (!doc->GenerateTrainingPairs(kSide, kSide, kClasses, doc->m_pairs) ||
            doc->m_pairs.GetSize() != int(train.size()))
            return false;
        std::vector<int> order(doc->m_pairs.GetSize());
        for (int i = 0; i < int(order.size()); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(2024));
        C1dArray<SPair> shuffled;
        for (int i : order)
            shuffled.Add(doc->m_pairs[i]);
        doc->m_pairs = shuffled;
        doc->m_pairsStale = 0;
        return true;
    }

    double KivoAccuracy(CKivoRecognizer& net)
    {
        int right = 0;
        for (std::size_t i = 0; i < testImages.size(); ++i)
            right += net.Recognise(&testImages[i]->m_image) == test[i].label;
        return 100.0 * right / testImages.size();
    }

    // Printed lines go to /dev/null while it lives (the benchmark's own
    // table is written after).
    struct QuietStdout {
        int saved;
        QuietStdout()
        {
            std::fflush(stdout);
            saved = ::dup(1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::close(null);
        }
        ~QuietStdout()
        {
            std::fflush(stdout);
            ::dup2(saved, 1);
            ::close(saved);
        }
    };
};

World& TheWorld()
{
    static World* world = new World; // lives to the end; the GUI layer's statics go first
    return *world;
}

std::string AccuracyLine(const char* who, const std::vector<double>& acc)
{
    std::string line = std::string(who) + " test accuracy after each epoch (%):";
    char buf[32];
    for (double a : acc) {
        std::snprintf(buf, sizeof buf, " %.1f", a);
        line += buf;
    }
    return line;
}

void Report(benchmark::State& state, double seconds, double cpuSeconds, int pairs)
{
    const double epochs = double(state.iterations());
    state.counters["s/epoch"] = seconds / epochs;
    state.counters["CUPS"] = double(pairs) * kConnections * epochs / seconds;
    state.counters["CUPS_cpu"] = double(pairs) * kConnections * epochs / cpuSeconds;
}

// ------------------------------------------------------------------ benchmarks

void BM_PairGeneration(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    C1dArray<SPair> pairs;
    double seconds = 0;
    for (auto _ : state) {
        World::QuietStdout quiet;
        const auto t0 = Clock::now();
        w.doc->GenerateTrainingPairs(kSide, kSide, kClasses, pairs);
        seconds = Seconds(t0);
        state.SetIterationTime(seconds);
    }
    if (pairs.GetSize() != int(w.train.size()))
        state.SkipWithError("pairs were not made for every picture");
    state.counters["images/s"] = double(w.train.size()) / seconds;
}

void BM_KivoStartTrainer(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ok || !w.Pairs()) {
        state.SkipWithError(w.ok ? "pairs could not be made" : w.why.c_str());
        return;
    }
    CKivoDoc* doc = w.doc;
    doc->m_recognizer.Create(kSide, kSide, kHidden, kClasses);
    doc->m_recognizer.Randomize(-0.5, 0.5);
    doc->m_setupNeeded = 0;
    auto* view = dynamic_cast<CKivoBpnView*>(QnReplaceView(w.frame, RUNTIME_CLASS(CKivoBpnView)));
    if (!view) {
        state.SkipWithError("no network view");
        return;
    }
    w.frame->RecalcLayout();
    w.frame->m_bpnBar.SetDlgItemText(IDC_BPN_STEP, "0.05");
    w.frame->m_bpnBar.SetDlgItemText(IDC_BPN_MOM, "0.5");
    w.frame->m_bpnBar.SetDlgItemText(IDC_BPN_CYCLE, "1");
    std::vector<double> accuracy;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        double epoch;
        {
            World::QuietStdout quiet;
            const auto t0 = Clock::now();
            const double c0 = ProcessCpuSeconds();
            w.frame->SendMessage(WM_COMMAND, ID_BPN_START, 0);
            // The GUI thread sleeps until an event comes (the view's repaint
            // timer, the trainer's end), as the program's event loop does.
            while (!view->IsIdle())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            cpu += ProcessCpuSeconds() - c0;
            epoch = Seconds(t0);
        }
        seconds += epoch;
        state.SetIterationTime(epoch);
        accuracy.push_back(w.KivoAccuracy(doc->m_recognizer));
    }
    Report(state, seconds, cpu, doc->m_pairs.GetSize());
    QnRatioReporter::Note(AccuracyLine("Kivo Start Trainer (Recognise)", accuracy));
    if (!accuracy.empty())
        g_kivoAccuracy = accuracy.back();
    QnReplaceView(w.frame, RUNTIME_CLASS(CKivoSampleView));
}

// The trainer with nothing behind its callback.
class CBareTrainer : public CBackpropagateTrainer {
public:
    ~CBareTrainer() override { Stop(); }
};

void BM_NeuronkitTrainACycle(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ok || !w.Pairs()) {
        state.SkipWithError(w.ok ? "pairs could not be made" : w.why.c_str());
        return;
    }
    CKivoRecognizer net;
    net.Create(kSide, kSide, kHidden, kClasses);
    net.Randomize(-0.5, 0.5);
    CBareTrainer trainer;
    trainer.m_learningRate = kRate;
    trainer.m_momentum = kMomentum;
    if (!trainer.Setup(&net, &w.doc->m_pairs)) {
        state.SkipWithError("the trainer refused the pairs");
        return;
    }
    std::vector<double> accuracy;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = ProcessCpuSeconds();
        trainer.TrainACycle();
        cpu += ProcessCpuSeconds() - c0;
        const double epoch = Seconds(t0);
        seconds += epoch;
        state.SetIterationTime(epoch);
        accuracy.push_back(w.KivoAccuracy(net));
    }
    Report(state, seconds, cpu, w.doc->m_pairs.GetSize());
    QnRatioReporter::Note(AccuracyLine("neuronkit TrainACycle (Recognise)", accuracy));
}

void BM_FannIncremental(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ok || !w.Pairs()) {
        state.SkipWithError(w.ok ? "pairs could not be made" : w.why.c_str());
        return;
    }
    const C1dArray<SPair>& pairs = w.doc->m_pairs;
    std::vector<std::vector<fann_type>> input(pairs.GetSize()), target(pairs.GetSize());
    for (int s = 0; s < pairs.GetSize(); ++s) {
        for (int i = 0; i < pairs[s].m_input.GetSize(); ++i)
            input[s].push_back(pairs[s].m_input[i]);
        for (int i = 0; i < pairs[s].m_target.GetSize(); ++i)
            target[s].push_back(pairs[s].m_target[i]);
    }
    std::vector<std::vector<fann_type>> test(w.testVectors.size());
    for (std::size_t s = 0; s < test.size(); ++s)
        for (int i = 0; i < w.testVectors[s].GetSize(); ++i)
            test[s].push_back(w.testVectors[s][i]);

    // neuronkit's sigmoid is 1 / (1 + e^-x): FANN's with steepness 0.5; its
    // error is target - output, FANN's linear error function.
    struct fann* ann = fann_create_standard(3, kSide * kSide, kHidden, kClasses);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_set_activation_steepness_hidden(ann, 0.5);
    fann_set_activation_steepness_output(ann, 0.5);
    fann_set_train_error_function(ann, FANN_ERRORFUNC_LINEAR);
    fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
    fann_set_learning_rate(ann, static_cast<float>(kRate));
    fann_set_learning_momentum(ann, static_cast<float>(kMomentum));
    fann_randomize_weights(ann, -0.5, 0.5);
    std::vector<double> accuracy;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = ProcessCpuSeconds();
        for (std::size_t s = 0; s < input.size(); ++s)
            fann_train(ann, input[s].data(), target[s].data());
        cpu += ProcessCpuSeconds() - c0;
        const double epoch = Seconds(t0);
        seconds += epoch;
        state.SetIterationTime(epoch);
        int right = 0;
        for (std::size_t s = 0; s < test.size(); ++s) {
            const fann_type* out = fann_run(ann, test[s].data());
            right += int(std::max_element(out, out + kClasses) - out) == w.test[s].label;
        }
        accuracy.push_back(100.0 * right / test.size());
    }
    Report(state, seconds, cpu, pairs.GetSize());
    QnRatioReporter::Note(AccuracyLine("FANN incremental (fann_run)", accuracy));
    if (!accuracy.empty())
        g_fannAccuracy = accuracy.back();
    fann_destroy(ann);
}

BENCHMARK(BM_PairGeneration)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_KivoStartTrainer)->Iterations(kEpochs)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NeuronkitTrainACycle)->Iterations(kEpochs)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FannIncremental)->Iterations(kEpochs)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<char*> args = QnBenchArgs(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    static int qtArgc = 1;
    if (!QnGuiInit(qtArgc, argv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    QnRatioReporter reporter;
    reporter.AddRatio("neuronkit bare / Kivo Start Trainer connection updates per second", "BM_NeuronkitTrainACycle",
                      "BM_KivoStartTrainer", "CUPS", "the view's callback costs: target <= 1.10");
    reporter.AddRatio("Kivo Start Trainer / FANN connection updates per second", "BM_KivoStartTrainer",
                      "BM_FannIncremental", "CUPS", "target >= 1");
    reporter.AddRatio("neuronkit bare / FANN connection updates per second", "BM_NeuronkitTrainACycle",
                      "BM_FannIncremental", "CUPS", "target >= 1");
    reporter.AddRatio("neuronkit bare / Kivo Start Trainer connection updates per CPU second (both threads)",
                      "BM_NeuronkitTrainACycle", "BM_KivoStartTrainer", "CUPS_cpu", "target <= 1.10");
    reporter.AddRatio("Kivo Start Trainer / FANN connection updates per CPU second", "BM_KivoStartTrainer",
                      "BM_FannIncremental", "CUPS_cpu", "target >= 1");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_kivoAccuracy >= 0 && g_fannAccuracy >= 0)
        std::printf("Kivo - FANN test accuracy after %d epochs: %+.1f points (target >= -2)\n", kEpochs,
                    g_kivoAccuracy - g_fannAccuracy);
    benchmark::Shutdown();
    return 0;
}
