// The Convert command with the window replaced by a scripted fake: for every outcome, the
// exact sequence of dialogs (with their settings), message boxes and status texts, and
// what happened to the files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "conversion_run.h"
#include "convert_command.h"
#include "gzip_text.h"
#include "input_blocks.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wayfold {
namespace {

namespace fs = std::filesystem;

// CR LF line ends and a second waypoint without a name; only the first waypoint becomes a row.
const char kGpx[] =
    "<gpx>\r\n"
    "<wpt lat=\"46.2\" lon=\"6.1\"><name>Jet d'eau</name><desc>Fountain, 140 m</desc></wpt>\r\n"
    "<wpt lat=\"46.3\" lon=\"6.2\"><desc>no name</desc></wpt>\r\n"
    "</gpx>\r\n";
// The description holds a comma, so it is quoted.
const char kCsv[] = "6.1,46.2,Jet d'eau,\"Fountain, 140 m\"\r\n";

// A file that does not exist yet gives an empty string, which the polling loop below relies on.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode, so the CR LF and NUL bytes in the fixtures reach the file unchanged.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A dialog choice that does not fit the 260-character name buffer.
const char kTooLong[] = "<too long>";

// Plays the user: answers each file dialog from a script and records every call.
class ScriptedUi final : public ConvertCommandUi {
public:
    // Each is the path the scripted user picks in that dialog.
    std::optional<std::string> openChoice, saveChoice;  // nullopt: the user cancels
    // Every call to the window side is recorded as one text, in call order, for comparison with
    // the expected lists.
    std::vector<std::string> calls;

    bool RunOpenDialog(FileDialogSettings& settings) override { return Run("open", settings, openChoice); }
    bool RunSaveDialog(FileDialogSettings& settings) override { return Run("save", settings, saveChoice); }
    // Recorded as "box <type> [caption] text"; Box() below builds the same form.
    void ShowMessageBox(const char* text, const char* caption, unsigned type) override {
        calls.push_back("box " + std::to_string(type) + " [" + caption + "] " + text);
    }
    void SetStatus(const char* text) override { calls.push_back(std::string("status ") + text); }

private:
    // Records the settings the command passed before answering. Cancel returns false. kTooLong
    // sets nameTooLong and returns false without a name. Any other choice is copied into fileName
    // and returns true.
    bool Run(const char* which, FileDialogSettings& settings, const std::optional<std::string>& choice) {
        calls.push_back(std::string(which) + " flags=" + std::to_string(settings.flags) + " filter=" +
                        settings.filter + " index=" + std::to_string(settings.filterIndex) +
                        " dir=" + settings.initialDir + " ext=" + settings.defaultExt + " name=" + settings.fileName);
        if (!choice) return false;
        if (*choice == kTooLong) {  // what the window side reports for FNERR_BUFFERTOOSMALL
            settings.nameTooLong = true;
            return false;
        }
        // fileName is a fixed array; the check leaves room for the terminator before strcpy.
        EXPECT_LT(choice->size(), sizeof settings.fileName);
        std::strcpy(settings.fileName, choice->c_str());
        return true;
    }
};

class ConvertCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unique per run: several builds may test at once on one machine.
        dir_ = fs::temp_directory_path() /
               ("wayfold_command_" + std::to_string(std::random_device()()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name before the folder is made afresh.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Every test starts with trip.gpx holding kGpx; EveryOutcomeInOrder checks after each case
        // that it is unchanged.
        WriteBytes(dir_ / "trip.gpx", kGpx);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string At(const std::string& name) const { return (dir_ / name).string(); }

    // Replaces every "@" in `text` with the test folder, followed by a separator.
    std::string Expand(const std::string& text) const {
        // Appending an empty component gives the folder with a trailing separator, so "@trip.gpx"
        // expands to a full path.
        std::string result, folder = (dir_ / "").string();
        for (char c : text) {
            if (c == '@') result += folder;
            else result += c;
        }
        return result;
    }

    fs::path dir_;
};

// The exact recorded settings of each dialog. The save dialog's name is left off, because cases
// append the name the command proposes, derived from the input (trip.gpx gives trip.csv).
const std::string kOpen = "open flags=4096 filter=GPX Files (*.gpx)|*.gpx| index=0 dir=. ext=gpx name=";
const std::string kSave = "save flags=2058 filter=CSV Files (*.csv)|*.csv| index=0 dir=. ext=.csv name=";

// Every expected message box in these tests uses type 16.
std::string Box(const std::string& caption, const std::string& text) { return "box 16 [" + caption + "] " + text; }
std::string Status(const std::string& text) { return "status " + text; }

TEST_F(ConvertCommandTest, EveryOutcomeInOrder) {
    // folder.gpx is a folder chosen as input. old.gpx is a folder holding notes.txt, whose
    // proposed output name must come out as old.csv.
    fs::create_directories(dir_ / "folder.gpx");
    fs::create_directories(dir_ / "old.gpx");
    WriteBytes(dir_ / "old.gpx" / "notes.txt", kGpx);
    // The upper-case extension is refused as "not a GPX file", so the name check is
    // case-sensitive.
    WriteBytes(dir_ / "trip.Gpx", kGpx);
    // An explicit length of 10 is needed because the bytes contain NULs; this file is the UTF-16
    // case.
    WriteBytes(dir_ / "wide.gpx", std::string("\xFF\xFE<\0g\0p\0x\0>\0", 10));
    // These bytes must be recognised as a ZIP archive, per the expected message for packed.gpx.
    WriteBytes(dir_ / "packed.gpx", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "trip.gpx");
    const std::string gzip = test::Gzip(kGpx);
    WriteBytes(dir_ / "trip.gpx.gz", gzip);
    // Dropping the last four bytes cuts into the gzip trailer, so the stream ends early.
    WriteBytes(dir_ / "cut.gpx.gz", gzip.substr(0, gzip.size() - 4));
    // After a conversion the status shows the summary lines, a blank line, then the credit text.
    const std::string summary =
        "1 waypoints converted.\n1 waypoints skipped: missing name.\n\n"
        "wayfold, Copyright (C) 2026 the wayfold authors\nhttps://wayfold.org";

    struct Case {
        const char* title;
        std::optional<std::string> open, save;  // "@" is the test folder
        std::vector<std::string> calls;
        const char* outputFile;                 // must exist afterwards with kCsv; nullptr: none written
    } cases[] = {
        {"open dialog cancelled", std::nullopt, std::nullopt, {kOpen, Status("No input file chosen.")}, nullptr},
        {"not a GPX name", "@trip.Gpx", std::nullopt,
         {kOpen, Box("@trip.Gpx", "This is not a GPX file."), Status("Not a GPX file.")}, nullptr},
        {"input missing", "@gone.gpx", std::nullopt,
         {kOpen, Box("@gone.gpx", std::strerror(ENOENT)), Status("Could not open the file.")}, nullptr},
        {"input is a folder", "@folder.gpx", std::nullopt,
         {kOpen, Box("@folder.gpx", std::strerror(EISDIR)), Status("Could not open the file.")}, nullptr},
        {"open dialog: name too long", kTooLong, std::nullopt, {kOpen, Status("The file name is too long.")}, nullptr},
        {"UTF-16 input", "@wide.gpx", std::nullopt,
         {kOpen, Box("@wide.gpx", "This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8."),
          Status("Could not read the file.")},
         nullptr},
        {"ZIP archive", "@packed.gpx", std::nullopt,
         {kOpen, Box("@packed.gpx", "This file is a ZIP archive; unpack it and convert the GPX files inside."),
          Status("Could not read the file.")},
         nullptr},
        {"gzip stream cut off", "@cut.gpx.gz", std::nullopt,
         {kOpen, Box("@cut.gpx.gz", "This gzip file is cut off: its compressed data ends early."),
          Status("Could not read the file.")},
         nullptr},
        {"save dialog: name too long", "@trip.gpx", kTooLong,
         {kOpen, kSave + "@trip.csv", Status("The file name is too long.")}, nullptr},
        {"save dialog cancelled", "@trip.gpx", std::nullopt,
         {kOpen, kSave + "@trip.csv", Status("No output file chosen.")}, nullptr},
        {"output folder missing", "@trip.gpx", "@none/trip.csv",
         {kOpen, kSave + "@trip.csv", Box("@none/trip.csv", std::strerror(ENOENT)),
          Status("Could not open the output file.")},
         nullptr},
        {"output is the input", "@trip.gpx", "@trip.gpx",
         {kOpen, kSave + "@trip.csv", Box("@trip.gpx", "The output file is the input file."),
          Status("Could not open the output file.")},
         nullptr},
        {"output is the input, spelt otherwise", "@trip.gpx", "@old.gpx/../trip.gpx",
         {kOpen, kSave + "@trip.csv", Box("@old.gpx/../trip.gpx", "The output file is the input file."),
          Status("Could not open the output file.")},
         nullptr},
        {"conversion", "@trip.gpx", "@trip.csv",
         {kOpen, kSave + "@trip.csv", Status("Working..."), Status(summary)}, "trip.csv"},
        {"name cut at a folder holding .gpx", "@old.gpx/notes.txt", "@old.csv",
         {kOpen, kSave + "@old.csv", Status("Working..."), Status(summary)}, "old.csv"},
        {"gzip input", "@trip.gpx.gz", "@trip.csv",
         {kOpen, kSave + "@trip.csv", Status("Working..."), Status(summary)}, "trip.csv"},
    };
    // The cases share one folder and run in order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Removing the outputs first stops a file written by an earlier case from passing or
        // failing a later one.
        fs::remove(dir_ / "trip.csv");
        fs::remove(dir_ / "old.csv");
        ScriptedUi ui;
        if (c.open) ui.openChoice = Expand(*c.open);
        if (c.save) ui.saveChoice = Expand(*c.save);

        RunConvertCommand(ui);

        // ASSERT stops the test on a count mismatch, since indexing below would then misalign; the
        // message prints every recorded call.
        ASSERT_EQ(ui.calls.size(), c.calls.size()) << ::testing::PrintToString(ui.calls);
        for (std::size_t i = 0; i < c.calls.size(); ++i) EXPECT_EQ(ui.calls[i], Expand(c.calls[i]));
        EXPECT_EQ(ReadBytes(dir_ / "trip.gpx"), kGpx) << "the input is never changed";
        if (c.outputFile) {
            EXPECT_EQ(ReadBytes(dir_ / c.outputFile), kCsv);
        } else {
            EXPECT_FALSE(fs::exists(dir_ / "trip.csv"));
            EXPECT_FALSE(fs::exists(dir_ / "old.csv"));
            EXPECT_FALSE(fs::exists(dir_ / "none"));
            EXPECT_FALSE(fs::exists(dir_ / "wide.csv"));
        }
    }
}

TEST_F(ConvertCommandTest, ExistingOutputIsReplaced) {
    // The old file is far longer than kCsv; the exact comparison shows it is truncated, not partly
    // overwritten.
    WriteBytes(dir_ / "trip.csv", std::string(100000, 'x'));
    ScriptedUi ui;
    ui.openChoice = At("trip.gpx");
    ui.saveChoice = At("trip.csv");
    RunConvertCommand(ui);
    EXPECT_EQ(ReadBytes(dir_ / "trip.csv"), kCsv);
}

// A read failure after the first block, UTF-16 text told only where its first "<" comes or a
// gzip stream cut after it, is reported as such once the run ends: no summary, the reason
// and the file.
TEST_F(ConvertCommandTest, AReadFailureDuringTheRunIsReported) {
    // Three blocks of spaces put the GPX text past the first block, so the gzip cut is met only
    // after "Working...".
    const std::string gzip = test::Gzip(std::string(3 * InputBlocks::kBlockSize, ' ') + kGpx);
    const struct {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {std::string(InputBlocks::kBlockSize + 100, ' ') + std::string("<\0g\0p\0x\0>\0", 10),
         "This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8."},
        {gzip.substr(0, gzip.size() - 20), "This gzip file is cut off: its compressed data ends early."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        WriteBytes(dir_ / "late.gpx", c.bytes);
        ScriptedUi ui;
        ui.openChoice = At("late.gpx");
        ui.saveChoice = At("late.csv");
        RunConvertCommand(ui);
        const std::vector<std::string> expected = {kOpen, kSave + "@late.csv", Status("Working..."),
                                                   Box("@late.gpx", c.reason), Status("Could not read the file.")};
        ASSERT_EQ(ui.calls.size(), expected.size()) << ::testing::PrintToString(ui.calls);
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ui.calls[i], Expand(expected[i]));
    }
}

#ifndef _WIN32
// A read error of the first block ends the command before the save dialog; a full disk ends
// the run early. No summary, but the reason and the file; an existing output stays as it was.
TEST_F(ConvertCommandTest, ReadAndWriteFailuresAreReported) {
    fs::create_symlink("/proc/self/mem", dir_ / "unreadable.gpx");  // reading it fails with EIO
    fs::create_symlink("/dev/full", dir_ / "full.csv");               // writing it fails with ENOSPC
    // out.csv is the output in the first case, which ends before the save dialog. It must still
    // read "old" after both cases.
    WriteBytes(dir_ / "out.csv", "old");
    struct Case {
        const char* input;
        const char* output;
        std::vector<std::string> calls;
    } cases[] = {
        {"unreadable.gpx", "out.csv",
         {kOpen, Box("@unreadable.gpx", std::strerror(EIO)), Status("Could not read the file.")}},
        {"trip.gpx", "full.csv",
         {kOpen, kSave + "@trip.csv", Status("Working..."), Box("@full.csv", std::strerror(ENOSPC)),
          Status("Could not write the output file.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ScriptedUi ui;
        ui.openChoice = At(c.input);
        ui.saveChoice = At(c.output);
        RunConvertCommand(ui);
        ASSERT_EQ(ui.calls.size(), c.calls.size()) << ::testing::PrintToString(ui.calls);
        for (std::size_t i = 0; i < c.calls.size(); ++i) EXPECT_EQ(ui.calls[i], Expand(c.calls[i]));
        EXPECT_EQ(ReadBytes(dir_ / "out.csv"), "old");
    }
}

// The window writes its CSV in place, each row as soon as it is finished: the rows of a slow
// input's first block are in the file while its next block is still to come.
TEST_F(ConvertCommandTest, EachRowReachesTheFileBeforeTheNextBlockIsRead) {
    // A named pipe lets the test decide when each part of the input arrives.
    ASSERT_EQ(::mkfifo((dir_ / "slow.gpx").c_str(), 0600), 0);
    const std::string waypoint = "<wpt lat=\"1\" lon=\"2\"><name>P</name></wpt>\n";
    std::string firstBlock = "<gpx>", rows;
    // Adds whole waypoints while they fit, then pads with spaces to exactly one block. The first
    // block thus ends between waypoints, and rows holds their expected CSV.
    while (firstBlock.size() + waypoint.size() <= InputBlocks::kBlockSize) {
        firstBlock += waypoint;
        rows += "2,1,P\r\n";
    }
    firstBlock.resize(InputBlocks::kBlockSize, ' ');
    ScriptedUi ui;
    ui.openChoice = At("slow.gpx");
    ui.saveChoice = At("slow.csv");
    // The command runs on its own thread because its reads block on the pipe.
    std::thread window([&ui] { RunConvertCommand(ui); });
    // Opened without waiting for the window, so that a command that never opens it ends the test.
    int fifo = -1;
    // On POSIX a non-blocking write open of a FIFO fails until a reader has it open, so this
    // retries for up to about 10 seconds.
    for (int tries = 0; fifo < 0 && tries < 1000; ++tries) {
        fifo = ::open((dir_ / "slow.gpx").c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fifo >= 0) {
        ::fcntl(fifo, F_SETFL, 0);
        EXPECT_EQ(::write(fifo, firstBlock.data(), firstBlock.size()), static_cast<ssize_t>(firstBlock.size()));
        std::string shown;
        // Polls until the CSV holds as many bytes as the first block's rows, for up to about 10
        // seconds.
        for (int tries = 0; tries < 1000 && shown.size() < rows.size(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            shown = ReadBytes(dir_ / "slow.csv");
        }
        EXPECT_TRUE(shown == rows) << shown.size() << " of " << rows.size() << " bytes before the next block";
        // The closing tag and the close give the reader its end of input, so the command can
        // finish.
        EXPECT_EQ(::write(fifo, "</gpx>", 6), 6);
        ::close(fifo);
    }
    // Joined before the ASSERT below: returning with a joinable std::thread would call
    // std::terminate.
    window.join();
    ASSERT_GE(fifo, 0) << "the window never opened the input";
    // The closing tag adds no row.
    EXPECT_TRUE(ReadBytes(dir_ / "slow.csv") == rows);
}

TEST_F(ConvertCommandTest, OutputThatIsAHardLinkToTheInputIsRefused) {
    // A hard link is the same file under another name; the refusal shows the check goes beyond the
    // name.
    fs::create_hard_link(dir_ / "trip.gpx", dir_ / "linked.csv");
    ScriptedUi ui;
    ui.openChoice = At("trip.gpx");
    ui.saveChoice = At("linked.csv");
    RunConvertCommand(ui);
    // Four calls: open dialog, save dialog, the refusal box and its status; "Working..." never
    // comes.
    ASSERT_EQ(ui.calls.size(), 4u);
    EXPECT_EQ(ui.calls[2], Box(At("linked.csv"), "The output file is the input file."));
    EXPECT_EQ(ReadBytes(dir_ / "trip.gpx"), kGpx);
}
#endif

}  // namespace
}  // namespace wayfold
