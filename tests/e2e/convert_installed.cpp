// wayfold_convert_installed PROGRAM GPX: a user's first conversion with an installed
// wayfold.exe. Starts PROGRAM in the folder of GPX (a full Windows path), presses "Convert GPX
// File", chooses GPX in the open dialog, keeps the proposed CSV name in the save dialog,
// prints the summary the window then shows and ends the program with "Exit". Exit status 0
// when all of that happened and the program ended with 0; the caller checks the CSV file.
#include <cstdio>
#include <string>

#include "driver.h"

using namespace wayfold::e2e;

namespace {

int Fail(const AppProcess& app, const char* what) {
    std::fprintf(stderr, "wayfold_convert_installed: %s; windows:\n%s\n", what, DescribeWindows(app.thread()).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayfold_convert_installed PROGRAM GPX\n");
        return 2;
    }
    const std::string program = argv[1], gpx = argv[2];
    const std::string folder = gpx.substr(0, gpx.find_last_of('\\') + 1);

    AppProcess app;
    std::string reason;
    if (!app.Start(program, folder, -1, &reason)) {
        std::fprintf(stderr, "wayfold_convert_installed: %s\n", reason.c_str());
        return 1;
    }
    PostClick(app.client(), IDOK);
    FileDialog open = WaitForFileDialog(app.thread(), app.frame(), "Open");
    if (!open.window) return Fail(app, "no open dialog");
    open.Choose(gpx);
    FileDialog save = WaitForFileDialog(app.thread(), app.frame(), "Save As");
    if (!save.window) return Fail(app, "no save dialog");
    std::printf("proposed: %s\n", save.fileName().c_str());
    save.Choose(save.fileName());
    if (!WaitUntil([&] { return app.status().find("converted") != std::string::npos; })) {
        return Fail(app, "no summary");
    }
    std::printf("%s\n", app.status().c_str());
    Sleep(500);  // a key or click right after a dialog closed may be lost under Wine
    PostClick(app.client(), IDCANCEL);
    DWORD code = 1;
    if (!app.WaitForExit(&code)) return Fail(app, "the program did not end after Exit");
    return static_cast<int>(code);
}
