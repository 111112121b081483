/*
 * Runs the converter's Convert command against a ConvertCommandUi. It shows an open dialog for a
 * GPX file, checks the name and opens the input through FilePair, proposes an output name in a
 * save dialog, opens the output and converts. A cancelled dialog ends the command with a status
 * text only. Any other failed step ends it with a stop box and a status text. A finished
 * conversion ends with its summary.
 */
#include "convert_command.h"

#include <cstring>
#include <string>

#include "file_pair.h"
#include "version.h"

namespace wayfold {
namespace {

// Shows `reason` in a stop box whose caption is the failing path, then leaves `status` as the
// command's last word.
void Fail(ConvertCommandUi& ui, const std::string& reason, const char* path, const char* status) {
    ui.ShowMessageBox(reason.c_str(), path, kStopBox);
    ui.SetStatus(status);
}

// The status text after a failed step of the input.
const char* InputFailureStatus(FileStep step) {
    // A step not named here, such as a refused name or a failed open, reads as an input that could
    // not be opened.
    switch (step) {
        case FileStep::kNotGpx: return convert_text::kNotGpxStatus;
        case FileStep::kReadInput:
        case FileStep::kInputIsUtf16:
        case FileStep::kInputIsPacked: return convert_text::kCannotRead;
        default: return convert_text::kCannotOpenInput;
    }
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

    FilePair files(inputPath);
    FileStep step = files.CheckName();
    // OpenInput runs only once the name check has passed, so `step` holds the first step that
    // failed.
    if (step == FileStep::kDone) step = files.OpenInput();
    if (step != FileStep::kDone) {
        Fail(ui, files.FailureText(step), inputPath, InputFailureStatus(step));
        return;
    }

    FileDialogSettings saveSettings;
    saveSettings.flags = kOverwritePrompt | kNoChangeDir | kPathMustExist;
    saveSettings.filter = "CSV Files (*.csv)|*.csv|";
    saveSettings.filterIndex = 0;
    saveSettings.initialDir = ".";
    saveSettings.defaultExt = ".csv";
    std::string proposed = files.ProposedOutput();  // never longer than the input path
    // The copy stays within fileName because the proposal is no longer than the input path, which
    // fit the same 260-byte buffer.
    std::strcpy(saveSettings.fileName, proposed.c_str());
    if (!ui.RunSaveDialog(saveSettings)) {
        ui.SetStatus(saveSettings.nameTooLong ? text::kNameTooLong : text::kNoOutput);
        return;
    }
    const char* outputPath = saveSettings.fileName;

    // The save dialog has asked before replacing an existing file.
    step = files.OpenOutput(outputPath, true);
    if (step != FileStep::kDone) {
        Fail(ui, files.FailureText(step), outputPath, text::kCannotOpenOutput);
        return;
    }

    ui.SetStatus(text::kWorking);
    FileConversionResult result = files.Convert();

    // Only a conversion with neither a read nor a write failure shows the counts' summary,
    // followed by the credit text on its own line.
    if (!result.readFailed && !result.writeFailed) {
        ui.SetStatus((SummaryLines(result.counts) + "\n" + WAYFOLD_CREDIT_TEXT).c_str());
        return;
    }
    // The CSV file is incomplete: say why, and never show the summary as if all went well.
    if (result.readFailed) ui.ShowMessageBox(ReadFailureText(result).c_str(), inputPath, kStopBox);
    if (result.writeFailed) ui.ShowMessageBox(WriteFailureText(result).c_str(), outputPath, kStopBox);
    // When both sides failed, both boxes are shown, the read one first, and the status names the
    // read failure.
    ui.SetStatus(result.readFailed ? text::kCannotRead : text::kCannotWrite);
}

}  // namespace wayfold
