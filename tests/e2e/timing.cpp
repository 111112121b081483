// wayfold_timing GPX CSV: the conversion time of one file in the window, as a user sees it:
// from the Save dialog's OK to the summary in the status text. Starts wayfold.exe from its
// own folder, chooses GPX in the Open dialog and CSV (which must not exist) in the Save
// dialog, and prints the seconds. A measurement for bench/run.sh, not a test.
#include <cstdio>
#include <string>

#include "driver.h"

using namespace wayfold::e2e;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayfold_timing GPX CSV\n");
        return 2;
    }
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder = folder.substr(0, folder.find_last_of('\\') + 1);

    AppProcess app;
    std::string reason;
    if (!app.Start(folder + "wayfold.exe", folder, -1, &reason)) {
        std::fprintf(stderr, "wayfold_timing: %s\n", reason.c_str());
        return 1;
    }
    PostClick(app.client(), IDOK);
    FileDialog open = WaitForFileDialog(app.thread(), app.frame(), "Open");
    if (!open.window) return 1;
    open.Choose(argv[1]);
    FileDialog save = WaitForFileDialog(app.thread(), app.frame(), "Save As");
    if (!save.window) return 1;

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    save.Choose(argv[2]);
    // Polled every few milliseconds; a run takes seconds.
    bool done = WaitUntil([&] { return app.status().find("converted") != std::string::npos; }, 600000);
    QueryPerformanceCounter(&end);
    if (!done) {
        std::fprintf(stderr, "wayfold_timing: no summary, the status shows \"%s\"\n", app.status().c_str());
        return 1;
    }
    std::printf("%.3f\n", static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    PostMessageA(app.frame(), WM_CLOSE, 0, 0);
    DWORD code = 1;
    app.WaitForExit(&code);
    return static_cast<int>(code);
}
