// 10,000 data rows shown as sphere glyphs coloured through a lookup table,
// 512 x 512 off screen: CPolyData and CGlyphs in a COSRender against a plain
// VTK pipeline (vtkGlyph3D of the same sphere, the same lookup table and
// camera in an off-screen vtkRenderWindow).
//
// FirstRender: from the data matrix to the rendered scene (the windows are
// open beforehand on both sides). Rerender: the points move (UpdatePoints,
// or the plain points marked modified) and the scene renders again. Every
// render waits for the GL to finish. The two sides' images are compared once
// before timing.
//
// Needs a display: Xvfb :N & DISPLAY=:N build/bench/vtk_glyphs
// The repetitions run interleaved; the medians are the figures to compare.
#include <benchmark/benchmark.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkGlyph3D.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CGlyphs.h"
#include "COSRender.h"
#include "CPolyData.h"

namespace {

constexpr int kSide = 512;
constexpr int kGrid = 100;  // kGrid x kGrid rows
constexpr int kRows = kGrid * kGrid;

// Row r: x, y, z on a grid of spacing 2, and the colour value.
std::vector<float> rows(float phase) {
  std::vector<float> m;
  m.reserve(4 * kRows);
  for (int r = 0; r < kRows; ++r) {
    float x = 2.0f * (r % kGrid), y = 2.0f * (r / kGrid);
    m.insert(m.end(), {x, y, std::sin(0.1f * x + phase), static_cast<float>(r % 17) / 16.0f});
  }
  return m;
}

void setCamera(vtkRenderer* ren) {
  vtkCamera* cam = ren->GetActiveCamera();
  cam->SetFocalPoint(99, 99, 0);
  cam->SetPosition(99, 20, 160);
  cam->SetViewUp(0, 1, 0);
  cam->SetClippingRange(50, 400);
}

// The engine side; the engine is open before the scene is made.
struct Engine {
  COSRender e{kSide, kSide};
  Engine() {
    e.OpenWindow();
    setCamera(e.Renderer);
    e.Update(RENDER_UPDATE_REDRAW);
  }
};

struct EngineScene {
  CRender& e;
  std::vector<float> data = rows(0);
  CPolyData poly;
  CGlyphs glyphs;
  explicit EngineScene(CRender& engine) : e(engine) {
    poly.SetData(data.data(), 4, kRows, false);
    poly.LookupComponent = 3;
    poly.UpdatePoints();
    poly.UpdateColors();
    glyphs.SetPolyData(&poly);
    glyphs.SetGlyph(1);
    glyphs.ColorPolyData();
    glyphs.SetRender(&e);
    e.RenderWindow->WaitForCompletion();
  }
  void move(float phase) {
    for (int r = 0; r < kRows; ++r) data[4 * r + 2] = std::sin(0.1f * data[4 * r] + phase);
    poly.UpdatePoints();
    e.Update(RENDER_UPDATE_REDRAW);
    e.RenderWindow->WaitForCompletion();
  }
};

// The plain side: VTK's own off-screen window and glyph filter.
struct Plain {
  vtkNew<vtkRenderWindow> win;
  vtkNew<vtkRenderer> ren;
  Plain() {
    win->SetOffScreenRendering(1);
    win->SetSize(kSide, kSide);
    win->AddRenderer(ren);
    ren->SetBackground(0.5, 0.5, 0.7);
    setCamera(ren);
    win->Render();
  }
};

struct PlainScene {
  Plain& p;
  std::vector<float> data = rows(0);
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> values;
  vtkNew<vtkPolyData> poly;
  vtkNew<vtkSphereSource> sphere;
  vtkNew<vtkGlyph3D> glyph;
  vtkNew<vtkLookupTable> lut;
  vtkNew<vtkPolyDataMapper> mapper;
  vtkNew<vtkActor> actor;
  explicit PlainScene(Plain& plain) : p(plain) {
    points->SetNumberOfPoints(kRows);
    values->SetNumberOfValues(kRows);
    for (int r = 0; r < kRows; ++r) {
      points->SetPoint(r, data[4 * r], data[4 * r + 1], data[4 * r + 2]);
      values->SetValue(r, data[4 * r + 3]);
    }
    poly->SetPoints(points);
    poly->GetPointData()->SetScalars(values);
    sphere->SetRadius(0.8);
    sphere->SetThetaResolution(8);
    sphere->SetPhiResolution(8);
    glyph->SetInputData(poly);
    glyph->SetSourceConnection(sphere->GetOutputPort());
    glyph->ScalingOff();
    glyph->OrientOff();
    glyph->SetColorModeToColorByScalar();
    lut->SetHueRange(0.666666, 0.0);
    mapper->SetInputConnection(glyph->GetOutputPort());
    mapper->SetLookupTable(lut);
    mapper->SetScalarRange(values->GetRange(0));
    actor->SetMapper(mapper);
    p.ren->AddViewProp(actor);
    p.win->Render();
    p.win->WaitForCompletion();
  }
  ~PlainScene() { p.ren->RemoveViewProp(actor); }
  void move(float phase) {
    for (int r = 0; r < kRows; ++r) {
      data[4 * r + 2] = std::sin(0.1f * data[4 * r] + phase);
      points->SetPoint(r, data[4 * r], data[4 * r + 1], data[4 * r + 2]);
    }
    points->Modified();
    p.win->Render();
    p.win->WaitForCompletion();
  }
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
  auto a = std::make_unique<EngineScene>(engine().e);
  auto b = std::make_unique<PlainScene>(plain());
  a->move(0.5f);
  b->move(0.5f);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned char* pa = engine().e.GetImage(x1, y1, x2, y2, -1);
  unsigned char* pb = plain().win->GetPixelData(0, 0, kSide - 1, kSide - 1, 1, 0);
  int n = -1;
  if (pa && pb) {
    n = 0;
    for (int i = 0; i < kSide * kSide; ++i)
      for (int c = 0; c < 3; ++c)
        if (std::abs(pa[3 * i + c] - pb[3 * i + c]) > 1) {
          ++n;
          break;
        }
  }
  std::free(pa);
  delete[] pb;
  return n;
}

void check(benchmark::State& state) {
  static int differing = differingPixels();
  state.counters["differing_pixels"] = differing;
  if (differing != 0) state.SkipWithError("the two sides drew different images");
}

void BM_Engine_FirstRender(benchmark::State& state) {
  check(state);
  for (auto _ : state) {
    auto s = std::make_unique<EngineScene>(engine().e);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}

void BM_PlainVTK_FirstRender(benchmark::State& state) {
  check(state);
  for (auto _ : state) {
    auto s = std::make_unique<PlainScene>(plain());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}

void BM_Engine_Rerender(benchmark::State& state) {
  check(state);
  EngineScene s(engine().e);
  float phase = 0;
  for (auto _ : state) s.move(phase += 0.1f);
}

void BM_PlainVTK_Rerender(benchmark::State& state) {
  check(state);
  PlainScene s(plain());
  float phase = 0;
  for (auto _ : state) s.move(phase += 0.1f);
}

BENCHMARK(BM_Engine_FirstRender)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainVTK_FirstRender)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Engine_Rerender)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainVTK_Rerender)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// Defaults: 9 repetitions of every benchmark, interleaved at random, medians
// reported; options given on the command line come after them and win.
int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "vtk_glyphs: needs a display (start an Xvfb and set DISPLAY)\n");
    return 2;
  }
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
