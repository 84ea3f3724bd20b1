// What the game's visible steps cost to paint on a surface of the game's
// size, without showing it: a bomb step, a submarine step, one blast frame
// and a whole explosion. The figures are per step; bench/run.sh sets them
// against the step periods.
#include <benchmark/benchmark.h>

#include <chrono>

#include "canvas.h"

namespace {

constexpr int kWidth = 1073, kHeight = 721;

// A bomb step: the old bomb painted out in the sea's colour, the new one
// painted 2 pixels lower.
void BM_BombStep(benchmark::State& state) {
    TSurface surface(kWidth, kHeight);
    TCanvas canvas(surface);
    const int x = 428, y = 400;
    for (auto _ : state) {
        canvas.Brush.Color = clAqua;
        canvas.Pen.Color = clAqua;
        canvas.Ellipse(x, y, x + 10, y + 10);
        canvas.Brush.Color = clBlack;
        canvas.Ellipse(x, y + 2, x + 10, y + 12);
        benchmark::DoNotOptimize(surface.Row(y));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BombStep);

// A submarine step: the old picture and its margin painted out (60x20),
// then the submarine 6 pixels further left: two round ends and a body.
void BM_SubmarineStep(benchmark::State& state) {
    TSurface surface(kWidth, kHeight);
    TCanvas canvas(surface);
    const int x = 600, y = 450;
    for (auto _ : state) {
        canvas.Brush.Color = clAqua;
        canvas.Pen.Color = clAqua;
        canvas.Rectangle(x - 10, y - 10, x + 50, y + 10);
        canvas.Brush.Color = clSilver;
        canvas.Pen.Color = clBlack;
        const int n = x - 6;
        canvas.Ellipse(n, y, n + 10, y + 10);
        canvas.Rectangle(n + 5, y, n + 45, y + 10);
        canvas.Ellipse(n + 40, y, n + 50, y + 10);
        benchmark::DoNotOptimize(surface.Row(y));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmarineStep);

void PaintBlastFrame(TCanvas& canvas, int x, int y) {
    canvas.Brush.Color = clRed;
    canvas.Pen.Color = clRed;
    canvas.Ellipse(x - 20, y - 20, x + 40, y + 40);  // 60x60
    canvas.Brush.Color = clYellow;
    canvas.Ellipse(x - 18, y - 18, x + 38, y + 38);  // 56x56
}

// One blast frame: the red disc and the yellow one inside it.
void BM_BlastFrame(benchmark::State& state) {
    TSurface surface(kWidth, kHeight);
    TCanvas canvas(surface);
    for (auto _ : state) {
        PaintBlastFrame(canvas, 420, 450);
        benchmark::DoNotOptimize(surface.Row(450));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlastFrame);

// The whole explosion: the blast painted 5000 times over, as the game does.
// With the frame check, every figure is followed by a read of the clock, as
// the window does after each figure to see whether a frame is due.
void BM_Explosion(benchmark::State& state) {
    TSurface surface(kWidth, kHeight);
    TCanvas canvas(surface);
    long long clockReads = 0;
    if (state.range(0) == 1) {
        canvas.OnPainted = [&clockReads] {
            clockReads += std::chrono::steady_clock::now().time_since_epoch().count() & 1;
        };
    }
    for (auto _ : state) {
        for (int k = 0; k < 5000; ++k) PaintBlastFrame(canvas, 420, 450);
        benchmark::DoNotOptimize(surface.Row(450));
    }
    benchmark::DoNotOptimize(clockReads);
    state.SetLabel(state.range(0) == 1 ? "with frame check" : "painting only");
}
BENCHMARK(BM_Explosion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
