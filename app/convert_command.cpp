#include "convert_command.h"

#include <cstring>
#include <string>

#include "file_pair.h"

namespace wayfold {
namespace {

void Fail(ConvertCommandUi& ui, const std::string& reason, const char* path, const char* status) {
    ui.ShowMessageBox(reason.c_str(), path, kStopBox);
    ui.SetStatus(status);
}

}  // namespace

void RunConvertCommand(ConvertCommandUi& ui) {
    namespace text = convert_text;

    FileDialogSettings openSettings;
    openSettings.flags = kFileMustExist;
    openSettings.filter = "GPX Files (*.gpx)|*.gpx|";
    openSettings.filterIndex = 0;
    openSettings.initialDir = ".";
    openSettings.defaultExt = "gpx";
    if (!ui.RunOpenDialog(openSettings)) {
        ui.SetStatus(openSettings.nameTooLong ? text::kNameTooLong : text::kNoInput);
        return;
    }
    const char* inputPath = openSettings.fileName;

    std::size_t extensionAt = FindGpxExtension(inputPath);
    if (extensionAt == kNoGpxExtension) {
        Fail(ui, text::kNotGpx, inputPath, text::kNotGpxStatus);
        return;
    }

    FilePair files;
    switch (files.OpenInput(inputPath)) {
        case FileStep::kDone: break;
        case FileStep::kInputIsUtf16: Fail(ui, kUtf16InputText, inputPath, text::kCannotRead); return;
        case FileStep::kInputIsDevice: Fail(ui, kInputIsDeviceText, inputPath, text::kCannotOpenInput); return;
        default:
            Fail(ui, SystemErrorText(files.error(), text::kCannotOpenInput), inputPath, text::kCannotOpenInput);
            return;
    }

    FileDialogSettings saveSettings;
    saveSettings.flags = kOverwritePrompt | kNoChangeDir | kPathMustExist;
    saveSettings.filter = "CSV Files (*.csv)|*.csv|";
    saveSettings.filterIndex = 0;
    saveSettings.initialDir = ".";
    saveSettings.defaultExt = ".csv";
    std::string proposed = ProposeOutputName(inputPath, extensionAt);  // never longer than the input path
    std::strcpy(saveSettings.fileName, proposed.c_str());
    if (!ui.RunSaveDialog(saveSettings)) {
        ui.SetStatus(saveSettings.nameTooLong ? text::kNameTooLong : text::kNoOutput);
        return;
    }
    const char* outputPath = saveSettings.fileName;

    // The save dialog has asked before replacing an existing file.
    switch (files.OpenOutput(outputPath, true)) {
        case FileStep::kDone: break;
        case FileStep::kOutputIsInput: Fail(ui, text::kOutputIsInput, outputPath, text::kCannotOpenOutput); return;
        default:
            Fail(ui, SystemErrorText(files.error(), text::kCannotOpenOutput), outputPath, text::kCannotOpenOutput);
            return;
    }

    ui.SetStatus(text::kWorking);
    WaypointFields fields;
    TagBuffer tag;
    FileConversionResult result = files.Convert(fields, tag);

    if (!result.readFailed && !result.writeFailed) {
        ui.SetStatus(tag.text);
        return;
    }
    // The CSV file is incomplete: say why, and never show the summary as if all went well.
    if (result.readFailed) {
        SystemError error{result.readErrorNumber, 0};
        ui.ShowMessageBox(SystemErrorText(error, text::kCannotRead).c_str(), inputPath, kStopBox);
    }
    if (result.writeFailed) {
        SystemError error{result.writeErrorNumber, 0};
        ui.ShowMessageBox(SystemErrorText(error, text::kCannotWrite).c_str(), outputPath, kStopBox);
    }
    ui.SetStatus(result.readFailed ? text::kCannotRead : text::kCannotWrite);
}

}  // namespace wayfold
