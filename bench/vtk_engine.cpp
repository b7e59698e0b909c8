// COSRender against a plain VTK off-screen pipeline: a sphere of 100,000
// triangles at 512 x 512, rendered (Update) and rendered with its read-back
// (Update and GetImage). Both sides draw the same scene; their images are
// compared once before timing. Each render waits for the GL to finish, so the
// time is what the caller waits for.
//
// Needs a display: Xvfb :N & DISPLAY=:N build/bench/vtk_engine
// The repetitions run interleaved; the medians are the figures to compare.
#include <benchmark/benchmark.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "COSRender.h"

namespace {

constexpr int kSide = 512;

vtkPolyData* sphere() {
  static vtkSmartPointer<vtkPolyData> data = [] {
    vtkNew<vtkSphereSource> src;
    src->SetThetaResolution(250);
    src->SetPhiResolution(202);  // 2 * 250 * 200 triangles
    src->Update();
    auto d = vtkSmartPointer<vtkPolyData>::New();
    d->DeepCopy(src->GetOutput());
    return d;
  }();
  return data;
}

vtkSmartPointer<vtkActor> actor() {
  vtkNew<vtkPolyDataMapper> map;
  map->SetInputData(sphere());
  auto act = vtkSmartPointer<vtkActor>::New();
  act->SetMapper(map);
  act->GetProperty()->SetColor(0.9, 0.4, 0.1);
  return act;
}

void setCamera(vtkRenderer* ren) {
  vtkCamera* cam = ren->GetActiveCamera();
  cam->SetPosition(0, 0, 3);
  cam->SetFocalPoint(0, 0, 0);
  cam->SetViewUp(0, 1, 0);
  ren->ResetCameraClippingRange();
}

// The engine side: a render unit's engine with the scene handed over as props.
struct Engine {
  COSRender e{kSide, kSide};
  vtkSmartPointer<vtkActor> act = actor();
  Engine() {
    e.OpenWindow();
    e.AddProp(act);
    setCamera(e.Renderer);
    e.Update(RENDER_UPDATE_ADD);
  }
  void update() {
    e.Update(RENDER_UPDATE_REDRAW);
    e.RenderWindow->WaitForCompletion();
  }
  unsigned char* image() {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    return e.GetImage(x1, y1, x2, y2, -1);
  }
};

// The plain side: VTK's own off-screen render window.
struct Plain {
  vtkNew<vtkRenderWindow> win;
  vtkNew<vtkRenderer> ren;
  vtkSmartPointer<vtkActor> act = actor();
  Plain() {
    win->SetOffScreenRendering(1);
    win->SetSize(kSide, kSide);
    win->AddRenderer(ren);
    ren->SetBackground(0.5, 0.5, 0.7);
    ren->AddViewProp(act);
    setCamera(ren);
    win->Render();
  }
  void update() {
    win->Render();
    win->WaitForCompletion();
  }
  // the displayed buffer, as the engine reads its single-buffered window
  unsigned char* image() { return win->GetPixelData(0, 0, kSide - 1, kSide - 1, 1, 0); }
};

Engine& engine() {
  static Engine* e = new Engine;
  return *e;
}
Plain& plain() {
  static Plain* p = new Plain;
  return *p;
}

// Pixels of the two sides that differ by more than one step in a channel.
int differingPixels() {
  engine().update();
  plain().update();
  unsigned char* a = engine().image();
  unsigned char* b = plain().image();
  int n = -1;
  if (a && b) {
    n = 0;
    for (int i = 0; i < kSide * kSide; ++i)
      for (int c = 0; c < 3; ++c)
        if (std::abs(a[3 * i + c] - b[3 * i + c]) > 1) {
          ++n;
          break;
        }
  }
  std::free(a);
  delete[] b;
  return n;
}

void check(benchmark::State& state) {
  static int differing = differingPixels();
  state.counters["differing_pixels"] = differing;
  if (differing != 0) state.SkipWithError("the two sides drew different images");
}

void BM_Engine_Update(benchmark::State& state) {
  check(state);
  for (auto _ : state) engine().update();
}

void BM_PlainVTK_Render(benchmark::State& state) {
  check(state);
  for (auto _ : state) plain().update();
}

void BM_Engine_UpdateAndGetImage(benchmark::State& state) {
  check(state);
  for (auto _ : state) {
    engine().update();
    unsigned char* px = engine().image();
    benchmark::DoNotOptimize(px);
    std::free(px);
  }
}

void BM_PlainVTK_RenderAndGetPixelData(benchmark::State& state) {
  check(state);
  for (auto _ : state) {
    plain().update();
    unsigned char* px = plain().image();
    benchmark::DoNotOptimize(px);
    delete[] px;
  }
}

BENCHMARK(BM_Engine_Update)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PlainVTK_Render)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Engine_UpdateAndGetImage)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PlainVTK_RenderAndGetPixelData)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

// Defaults: 9 repetitions of every benchmark, interleaved at random, medians
// reported; options given on the command line come after them and win.
int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "vtk_engine: needs a display (start an Xvfb and set DISPLAY)\n");
    return 2;
  }
  // A busy X server may reset a connection being set up: a failed connection, not a dead program.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> defaults = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                                       "--benchmark_report_aggregates_only=true"};
  std::vector<char*> args = {argv[0]};
  for (std::string& d : defaults) args.push_back(d.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
