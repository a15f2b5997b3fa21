// The main() of the benchmarks that drive the program's windows: a QApplication around Google
// Benchmark's own main. The windows are drawn offscreen, as the GUI tests draw theirs, unless
// a platform is asked for (QT_QPA_PLATFORM=xcb under an X server gives the X11 figures).
#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
