// wayfold-convert run as a real process: arguments, files, messages and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conversion_run.h"
#include "version.h"
#include "whole_files.h"

namespace fs = std::filesystem;

namespace {

const std::string kGpx =
    "<gpx><wpt lat=\"1.5\" lon=\"2.5\"><name>A, B</name></wpt><wpt lat=\"3\"><name>C</name></wpt></gpx>";
const std::string kCsv = "2.5,1.5,\"A, B\"\r\n";
// Closes the summaries of a call, once.
const std::string kCredit = "\nwayfold, Copyright (C) 2026 the wayfold authors\nhttps://wayfold.org\n";
const std::string kCounts = "1 waypoints converted.\n1 waypoints skipped: missing latitude or longitude.\n";
const std::string kSummary = kCounts + kCredit;

using wayfold::test::ReadFile;
using wayfold::test::WriteFile;

struct ProcessResult {
    int status;
    std::string out, err;
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wayfold-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteFile(dir_ / "trip.gpx", kGpx);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    // Runs the converter in the test folder with `arguments` (shell syntax).
    // `standardOutput` replaces the captured standard output (and is not read back).
    // `environment` is put before the program (shell syntax: NAME=VALUE ...).
    ProcessResult Convert(const std::string& arguments, std::string standardOutput = "", const std::string& environment = "") {
        bool capture = standardOutput.empty();
        if (capture) standardOutput = (dir_ / ".out").string();
        std::string command = "cd '" + dir_.string() + "' && " + environment + " '" WAYFOLD_CONVERT "' " + arguments + " >'" +
                              standardOutput + "' 2>'" + (dir_ / ".err").string() + "' </dev/null";
        int raw = std::system(command.c_str());
        ProcessResult run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, capture ? ReadFile(standardOutput) : "", ReadFile(dir_ / ".err")};
        fs::remove(dir_ / ".out");
        fs::remove(dir_ / ".err");
        return run;
    }

    fs::path dir_;
};

TEST_F(CommandLine, ConvertsToTheProposedName) {
    ProcessResult run = Convert("trip.gpx");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kSummary);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kCsv);
}

TEST_F(CommandLine, OutputOptionAndStandardOutput) {
    ProcessResult run = Convert("-o named.csv trip.gpx");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_ / "named.csv"), kCsv);

    run = Convert("--output - trip.gpx");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kCsv);
    EXPECT_EQ(run.err, kSummary);
}

TEST_F(CommandLine, ExistingOutputIsReplacedOnlyWithForce) {
    WriteFile(dir_ / "trip.csv", "older and longer content\r\n");
    ProcessResult run = Convert("trip.gpx");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("wayfold-convert: trip.csv: "), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), "older and longer content\r\n");

    for (const char* force : {"--force", "-f"}) {
        WriteFile(dir_ / "trip.csv", "older and longer content\r\n");
        run = Convert(force + std::string(" trip.gpx"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kCsv) << force;
    }
}

TEST_F(CommandLine, OutputThatIsTheInputIsRefused) {
    fs::create_symlink(dir_ / "trip.gpx", dir_ / "link.gpx");
    fs::create_hard_link(dir_ / "trip.gpx", dir_ / "hard.gpx");
    const char* outputs[] = {"trip.gpx", "./trip.gpx", "link.gpx", "hard.gpx", "../$(basename $PWD)/trip.gpx"};
    for (const char* output : outputs) {
        ProcessResult run = Convert(std::string("--force -o ") + output + " trip.gpx");
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.err.find(": The output file is the input file.\n"), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx) << output;
    }
}

// One fault, one refusal: also when the output reaches the input both by its name and as
// standard output.
TEST_F(CommandLine, StandardOutputThatIsTheInputIsRefused) {
    struct Case {
        const char* arguments;  // the redirections keep the file as it is, so only the converter can refuse
        std::string err;
    } cases[] = {
        {"-o - trip.gpx >>trip.gpx", "wayfold-convert: standard output: The output file is the input file.\n"},
        {"-o - trip.gpx 1<>trip.gpx", "wayfold-convert: standard output: The output file is the input file.\n"},
        {"--force -o /dev/stdout trip.gpx >>trip.gpx", "wayfold-convert: /dev/stdout: The output file is the input file.\n"},
        {"--force -o trip.gpx trip.gpx >>trip.gpx", "wayfold-convert: trip.gpx: The output file is the input file.\n"},
    };
    for (const Case& c : cases) {
        std::string command = "cd '" + dir_.string() + "' && '" WAYFOLD_CONVERT "' " + c.arguments + " 2>.err </dev/null";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << c.arguments;
        EXPECT_EQ(ReadFile(dir_ / ".err"), c.err) << c.arguments;
        EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx) << c.arguments;
    }
}

// Without an input, standard input that is no terminal is converted to standard output, as
// with `-o - -`; on a terminal that would wait for typing, and it is the usage error instead.
TEST_F(CommandLine, WithoutAnInputItIsAFilter) {
    const std::string report = "standard input:1: skipped: missing latitude or longitude (name \"C\", lat \"3\")\n";
    const std::string noInput = "wayfold-convert: no input file\nTry 'wayfold-convert --help' for more information.\n";
    const std::string onTerminal = "python3 '" WAYFOLD_STDIN_ON_TERMINAL "' 20 ";
    struct Case {
        std::string command;  // CONVERT is the program
        int status;
        std::string out, err;
        const char* csvFile;  // holds kCsv afterwards, or nullptr
    } cases[] = {
        {"cat trip.gpx | CONVERT", 0, kCsv, kSummary, nullptr},
        {"CONVERT <trip.gpx", 0, kCsv, kSummary, nullptr},
        {"cat trip.gpx | CONVERT -r", 0, kCsv, report + kSummary, nullptr},
        {"cat trip.gpx | CONVERT -o named.csv", 0, kSummary, "", "named.csv"},
        {"CONVERT </dev/null", 0, "", "0 waypoints converted.\n" + kCredit, nullptr},
        {"CONVERT <&-", 0, "", "0 waypoints converted.\n" + kCredit, nullptr},
        {onTerminal + "CONVERT", 2, "", noInput, nullptr},
        {onTerminal + "CONVERT -f -o out.csv", 2, "", noInput, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string command = c.command;
        command.replace(command.find("CONVERT"), 7, "'" WAYFOLD_CONVERT "'");
        int raw = std::system(("cd '" + dir_.string() + "' && " + command + " >.out 2>.err").c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        EXPECT_EQ(ReadFile(dir_ / ".out"), c.out);
        EXPECT_EQ(ReadFile(dir_ / ".err"), c.err);
        if (c.csvFile) {
            EXPECT_EQ(ReadFile(dir_ / c.csvFile), kCsv);
            fs::remove(dir_ / c.csvFile);
        }
        EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
        EXPECT_FALSE(fs::exists(dir_ / "trip.csv"));
    }
}

// --quiet: a run that succeeds says nothing; each kind of failure still speaks, and the exit
// status is the one without it.
TEST_F(CommandLine, QuietSaysNothingButFailures) {
    WriteFile(dir_ / "second.gpx", kGpx);
    WriteFile(dir_ / "trip.gpx.bak", kGpx);
    WriteFile(dir_ / "notes.txt", kGpx);
    WriteFile(dir_ / "utf16.gpx", std::string("\xFF\xFE<\0w\0p\0t\0 \0", 12));
    WriteFile(dir_ / "old.csv", "older\r\n");
    fs::create_symlink("old.csv", dir_ / "old.gpx");
    struct Case {
        const char* arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {"-q trip.gpx second.gpx", 0, "", ""},
        {"--quiet -o - trip.gpx", 0, kCsv, ""},
        {"-q -r -o - trip.gpx", 0, kCsv, "trip.gpx:1: skipped: missing latitude or longitude (name \"C\", lat \"3\")\n"},
        {"-q -o - - <trip.gpx", 0, kCsv, ""},
        {"-q -o out.csv trip.gpx", 0, "", ""},
        {"-q missing.gpx", 1, "", "wayfold-convert: missing.gpx: No such file or directory\n"},
        {"-q notes.txt", 1, "", "wayfold-convert: notes.txt: This is not a GPX file.\n"},
        {"-q -o - utf16.gpx", 1, "",
         "wayfold-convert: utf16.gpx: This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8.\n"},
        {"-q -o old.csv trip.gpx", 1, "",
         "wayfold-convert: old.csv: The output file already exists (use --force to replace it).\n"},
        {"-q -o /dev/full trip.gpx", 1, "", "wayfold-convert: /dev/full: No space left on device\n"},
        {"-q trip.gpx old.gpx", 1, "", "wayfold-convert: old.csv: The output file is the input file.\n"},
        {"-q trip.gpx trip.gpx.bak", 1, "",
         "wayfold-convert: trip.csv: Both trip.gpx and trip.gpx.bak would write this output file; nothing was converted.\n"},
        {"-q --bogus trip.gpx", 2, "", "wayfold-convert: unknown option: --bogus\nTry 'wayfold-convert --help' for more information.\n"},
        {"-q -o - trip.gpx >/dev/full", 1, "-", "wayfold-convert: standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string command = "cd '" + dir_.string() + "' && '" WAYFOLD_CONVERT "' " + c.arguments;
        if (c.out != "-") command += " >.out";
        int raw = std::system((command + " 2>.err").c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        if (c.out != "-") {
            EXPECT_EQ(ReadFile(dir_ / ".out"), c.out);
        }
        EXPECT_EQ(ReadFile(dir_ / ".err"), c.err);
        for (const char* csv : {"trip.csv", "second.csv", "out.csv"}) fs::remove(dir_ / csv);
    }
    EXPECT_EQ(ReadFile(dir_ / "old.csv"), "older\r\n");
}

// An INPUT of "-" is standard input: its output is named with -o, and may not be the file
// that standard input reads.
TEST_F(CommandLine, StandardInputAsInput) {
    struct Case {
        const char* arguments;  // shell syntax, standard input is trip.gpx
        int status;
        std::string out, err;
        const char* written;  // a file that must then hold the CSV, or nullptr
    } cases[] = {
        {"-o named.csv -", 0, kSummary, "", "named.csv"},
        {"-o - -", 0, kCsv, kSummary, nullptr},
        {"--force -o trip.gpx -", 1, "", "wayfold-convert: trip.gpx: The output file is the input file.\n", nullptr},
        {"-", 2, "", "wayfold-convert: standard input (-) needs -o OUTPUT\nTry 'wayfold-convert --help' for more information.\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string command = "cd '" + dir_.string() + "' && '" WAYFOLD_CONVERT "' " + c.arguments +
                              " >.out 2>.err <trip.gpx";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        EXPECT_EQ(ReadFile(dir_ / ".out"), c.out);
        EXPECT_EQ(ReadFile(dir_ / ".err"), c.err);
        if (c.written) {
            EXPECT_EQ(ReadFile(dir_ / c.written), kCsv);
        }
        EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
    }
}

TEST_F(CommandLine, ErrorsNameThePathAndTheReason) {
    fs::create_directory(dir_ / "folder.gpx");
    WriteFile(dir_ / "notes.txt", kGpx);
    fs::create_symlink("target.csv", dir_ / "dangling.csv");  // never written through: no target made
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"notes.txt", "wayfold-convert: notes.txt: This is not a GPX file.\n"},
        {"old.gpx/notes.txt", "wayfold-convert: old.gpx/notes.txt: This is not a GPX file.\n"},
        {"missing.gpx", "wayfold-convert: missing.gpx: No such file or directory\n"},
        {"folder.gpx", "wayfold-convert: folder.gpx: This is a folder; to convert the GPX files in it, give folder.gpx/*.gpx\n"},
        {"folder.gpx/", "wayfold-convert: folder.gpx/: This is a folder; to convert the GPX files in it, give folder.gpx/*.gpx\n"},
        {". -o x.csv", "wayfold-convert: .: This is a folder; to convert the GPX files in it, give ./*.gpx\n"},
        {"-o no/such/dir/out.csv trip.gpx", "wayfold-convert: no/such/dir/out.csv: No such file or directory\n"},
        {"-o folder.gpx trip.gpx", "wayfold-convert: folder.gpx: Is a directory\n"},
        {"-o /dev/full trip.gpx", "wayfold-convert: /dev/full: No space left on device\n"},
        {"-o dangling.csv trip.gpx", "wayfold-convert: dangling.csv: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.err, c.message) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
    EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
    // No failure left a file behind, not even an empty one.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) names.insert(entry.path().lexically_relative(dir_).string());
    EXPECT_EQ(names, (std::set<std::string>{"dangling.csv", "folder.gpx", "notes.txt", "trip.gpx"}));
}

// Files that hold no GPX text: each gets its answer, and no input is ever changed.
TEST_F(CommandLine, FilesWithoutGpxTextAreAnsweredAndLeftUnchanged) {
    std::mt19937 generator(20261211);
    std::string random(4096, '\0');
    for (char& c : random) c = static_cast<char>(generator());
    const std::string utf16le("\xFF\xFE<\0g\0p\0x\0>\0<\0w\0p\0t\0 \0", 20);
    const std::string utf16be("\xFE\xFF\0<\0w\0p\0t\0 ", 12);
    const std::string utf16NoMark("\n\0<\0w\0p\0t\0 \0", 12);
    const std::string noWaypoint = "0 waypoints converted.\n" + kCredit;
    const std::string utf16 = ": This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8.\n";
    struct Case {
        const char* file;
        std::string bytes;
        std::string out, err;
        bool csvWritten;
    } cases[] = {
        {"empty.gpx", "", noWaypoint, "", true},
        {"random.gpx", random, noWaypoint, "", true},
        {"utf16le.gpx", utf16le, "", "wayfold-convert: utf16le.gpx" + utf16, false},
        {"utf16be.gpx", utf16be, "", "wayfold-convert: utf16be.gpx" + utf16, false},
        {"nomark.gpx", utf16NoMark, "", "wayfold-convert: nomark.gpx" + utf16, false},
    };
    for (const Case& c : cases) {
        WriteFile(dir_ / c.file, c.bytes);
        ProcessResult run = Convert(std::string("-o out.csv ") + c.file);
        EXPECT_EQ(run.status, c.csvWritten ? 0 : 1) << c.file;
        EXPECT_EQ(run.out, c.out) << c.file;
        EXPECT_EQ(run.err, c.err) << c.file;
        EXPECT_EQ(ReadFile(dir_ / c.file), c.bytes) << c.file;
        EXPECT_EQ(fs::exists(dir_ / "out.csv"), c.csvWritten) << c.file;
        if (c.csvWritten) {
            EXPECT_EQ(fs::file_size(dir_ / "out.csv"), 0u) << c.file;
        }
        fs::remove(dir_ / "out.csv");
    }
}

TEST_F(CommandLine, TwoGigabytesWithoutATagConvertNothing) {
    const std::uintmax_t size = std::uintmax_t{2} << 30;
    std::ofstream(dir_ / "zeros.gpx").close();
    fs::resize_file(dir_ / "zeros.gpx", size);  // sparse: no disk space taken
    ProcessResult run = Convert("zeros.gpx");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0 waypoints converted.\n" + kCredit);
    EXPECT_EQ(fs::file_size(dir_ / "zeros.csv"), 0u);
    EXPECT_EQ(fs::file_size(dir_ / "zeros.gpx"), size);
}

// No 32-bit size or offset in the input path: waypoints at the start, across the 2 GiB
// and 4 GiB marks and at the end of a sparse file of a little over 4 GiB all convert.
TEST_F(CommandLine, FilesOverFourGigabytesConvertWhole) {
    const std::streamoff kGiB = std::streamoff{1} << 30;
    // The "<a>" tags put the scanner back in step after the long runs of zero bytes.
    auto waypoint = [](int n, const char* name) {
        return "<a><a><a><wpt lat=\"" + std::to_string(n) + "\" lon=\"" + std::to_string(n) + "\"><name>" + name +
               "</name></wpt>\n";
    };
    const fs::path big = dir_ / "big.gpx";
    {
        std::ofstream out(big, std::ios::binary);
        out << "<gpx>\n" << waypoint(1, "start");
        out.seekp(2 * kGiB - 30);
        out << waypoint(2, "across 2 GiB");
        out.seekp(4 * kGiB - 30);
        out << waypoint(3, "across 4 GiB");
        out.seekp(4 * kGiB + (1 << 20));
        out << waypoint(4, "end") << "</gpx>\n";
        ASSERT_TRUE(out.good());
    }
    struct stat info {};
    ASSERT_EQ(::stat(big.c_str(), &info), 0);
    if (info.st_blocks * 512 > (1 << 24)) GTEST_SKIP() << "this file system has no sparse files";
    ASSERT_GT(fs::file_size(big), std::uintmax_t{4} << 30);

    ProcessResult run = Convert("big.gpx");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "4 waypoints converted.\n" + kCredit);
    EXPECT_EQ(ReadFile(dir_ / "big.csv"), "1,1,start\r\n2,2,across 2 GiB\r\n3,3,across 4 GiB\r\n4,4,end\r\n");
}

// A read error in the first block fails the input before any output is opened: an
// existing CSV stays as it was, even with --force, and no new one is left behind.
TEST_F(CommandLine, ReadErrorFailsTheInputBeforeTheOutputIsOpened) {
    // Reading a process's own memory from offset 0 fails with EIO once the file is open.
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    fs::create_symlink("/proc/self/mem", dir_ / "memory.gpx");
    WriteFile(dir_ / "keep.csv", "old\n");
    for (const char* arguments : {"memory.gpx", "--force -o keep.csv memory.gpx", "-o keep.csv memory.gpx"}) {
        ProcessResult run = Convert(arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_EQ(run.err, "wayfold-convert: memory.gpx: Input/output error\n") << arguments;
        EXPECT_EQ(ReadFile(dir_ / "keep.csv"), "old\n") << arguments;
        EXPECT_FALSE(fs::exists(dir_ / "memory.csv")) << arguments;
    }
}

// Streams are read from where they stand, and their first bytes are looked at as a file's
// are: a FIFO, a pipe and a standard input that the shell has read a line of already.
TEST_F(CommandLine, StreamsAreReadFromWhereTheyStand) {
    const std::string twoLines = "<wpt lat=\"9\" lon=\"9\"><name>Read by the shell</name></wpt>\n" + kGpx;
    WriteFile(dir_ / "two.gpx", twoLines);
    const std::string blanks(40, ' ');
    WriteFile(dir_ / "wide.gpx", blanks + std::string("<\0w\0p\0t\0", 8));  // UTF-16 without a mark
    WriteFile(dir_ / "mark.gpx", "\xFF\xFE");
    const std::string utf16 = "This file is UTF-16 text; wayfold reads 8-bit text such as UTF-8.\n";
    ASSERT_EQ(::mkfifo((dir_ / "pipe.gpx").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir_ / "wide-pipe.gpx").c_str(), 0600), 0);
    struct Case {
        const char* command;  // shell syntax, run in the test folder
        const char* fifoContent;  // written into the FIFO of the same name, or nullptr
        int status;
        std::string err;
        const char* csv;  // the CSV that must then hold kCsv, or nullptr: none may exist
    } cases[] = {
        {"CONVERT pipe.gpx", "pipe.gpx", 0, "", "pipe.csv"},
        {"( read -r line; CONVERT -o stdin.csv - ) <two.gpx", nullptr, 0, "", "stdin.csv"},
        {"cat two.gpx | ( read -r line; CONVERT -o piped.csv - )", nullptr, 0, "", "piped.csv"},
        {"cat wide.gpx | CONVERT -o wide.csv -", nullptr, 1, "wayfold-convert: standard input: " + utf16, nullptr},
        {"CONVERT -o wide.csv - <wide.gpx", nullptr, 1, "wayfold-convert: standard input: " + utf16, nullptr},
        {"CONVERT -o wide.csv wide.gpx", nullptr, 1, "wayfold-convert: wide.gpx: " + utf16, nullptr},
        {"CONVERT -o wide.csv wide-pipe.gpx", "wide-pipe.gpx", 1, "wayfold-convert: wide-pipe.gpx: " + utf16, nullptr},
        {"cat mark.gpx | CONVERT -o mark.csv -", nullptr, 1, "wayfold-convert: standard input: " + utf16, nullptr},
        {"CONVERT mark.gpx", nullptr, 1, "wayfold-convert: mark.gpx: " + utf16, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string command = c.command;
        command.replace(command.find("CONVERT"), 7, "'" WAYFOLD_CONVERT "'");
        std::thread writer;
        if (c.fifoContent) {
            const std::string bytes = std::string(c.fifoContent) == "pipe.gpx" ? kGpx : ReadFile(dir_ / "wide.gpx");
            writer = std::thread([this, c, bytes] { std::ofstream(dir_ / c.fifoContent, std::ios::binary) << bytes; });
        }
        int raw = std::system(("cd '" + dir_.string() + "' && exec >.out 2>.err && " + command).c_str());
        if (writer.joinable()) writer.join();
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        EXPECT_EQ(ReadFile(dir_ / ".err"), c.err);
        if (c.csv) {
            EXPECT_EQ(ReadFile(dir_ / c.csv), kCsv);
        }
        for (const char* csv : {"wide.csv", "mark.csv"}) EXPECT_FALSE(fs::exists(dir_ / csv)) << csv;
    }
    EXPECT_EQ(ReadFile(dir_ / "two.gpx"), twoLines);
}

// What a terminal shows after receiving `bytes`: CR goes back to the start of the line, LF
// to the next line, any other byte is written over what stands there. Blanks at the ends of
// the lines are left out: they show nothing.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (line.size() <= column) line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

// One drawing of the progress line: "PATH: 42%, 123456 bytes, 1234 waypoints".
struct ProgressDraw {
    int percent;  // -1: none shown
    std::uint64_t bytes, waypoints;
    std::size_t length;  // without the blanks over a longer line before
};

// `text` read as "PATH: 42%, 123456 bytes, 1234 waypoints" and blanks; false otherwise.
bool ReadProgressDraw(const std::string& text, const std::string& shownPath, ProgressDraw& draw) {
    std::size_t at = 0;
    auto word = [&](const std::string& expected) {
        if (text.compare(at, expected.size(), expected) != 0) return false;
        at += expected.size();
        return true;
    };
    auto number = [&](std::uint64_t& value) {
        std::size_t start = at;
        for (value = 0; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + std::uint64_t(text[at] - '0');
        return at > start;
    };
    std::uint64_t first = 0;
    if (!word("wayfold-convert: " + shownPath + ": ") || !number(first)) return false;
    draw.percent = -1;
    draw.bytes = first;
    if (word("%, ")) {
        draw.percent = int(first);
        if (!number(draw.bytes)) return false;
    }
    if (!word(" bytes, ") || !number(draw.waypoints) || !word(" waypoints")) return false;
    draw.length = at;
    return text.find_first_not_of(' ', at) == std::string::npos;
}

// The drawings of the progress line of `shownPath` in what its terminal received, each
// "\r" + the line; fails the test on anything else before the erasing blanks and "\r", and on
// anything but `after` (as the terminal shows it, CR LF for LF) after them.
std::vector<ProgressDraw> ProgressDraws(const std::string& terminal, const std::string& shownPath,
                                        const std::string& after = "") {
    std::vector<ProgressDraw> draws;
    std::size_t longest = 0;
    std::size_t at = 0;
    while (at < terminal.size()) {
        EXPECT_EQ(terminal[at], '\r') << "at " << at << ": " << terminal.substr(at, 80);
        std::size_t next = terminal.find('\r', at + 1);
        std::string part = terminal.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        ProgressDraw draw{};
        if (ReadProgressDraw(part, shownPath, draw)) {
            draws.push_back(draw);
            longest = std::max(longest, draw.length);
        } else {
            // The erasing: blanks over the whole of the longest line, then back to its start.
            EXPECT_EQ(part, std::string(longest, ' ')) << "not a drawing of the progress line";
            EXPECT_EQ(terminal.substr(next == std::string::npos ? terminal.size() : next), "\r" + after)
                << "after the erasing";
            EXPECT_FALSE(draws.empty()) << "erased before it was drawn";
            break;
        }
        at = next;
    }
    return draws;
}

// Waypoint lines W0, W1, ... up to `atLeast` bytes, and their CSV rows.
struct WaypointLines {
    explicit WaypointLines(std::size_t atLeast) {
        for (int i = 0; gpx.size() < atLeast; ++i) {
            gpx += "<wpt lat=\"1\" lon=\"2\"><name>W" + std::to_string(i) + "</name></wpt>\n";
            csv += "2,1,W" + std::to_string(i) + "\r\n";
            ++count;
        }
    }
    std::string gpx, csv;
    std::size_t count = 0;
};

// The first line where two screens differ, or "" when they are the same.
std::string FirstDifference(const std::vector<std::string>& shown, const std::vector<std::string>& expected) {
    for (std::size_t i = 0; i < std::max(shown.size(), expected.size()); ++i) {
        const char* none = "(no line)";
        std::string line = i < shown.size() ? shown[i] : none, wanted = i < expected.size() ? expected[i] : none;
        if (line != wanted) return "line " + std::to_string(i) + ": \"" + line + "\", expected \"" + wanted + "\"";
    }
    return "";
}

// An input that takes more than a second shows a progress line on a terminal, redrawn over
// itself with the bytes read so far and erased at the end, leaving nothing on the screen;
// elsewhere nothing, nor on the terminal that receives the CSV. The input is a FIFO fed
// slowly: 2 MiB in blocks of 256 KiB every 0.25 s.
TEST_F(CommandLine, ProgressLineOnlyOnATerminal) {
    const WaypointLines block(std::size_t{1} << 18);
    constexpr int kBlocks = 8;
    std::string fed, csv;
    for (int i = 0; i < kBlocks; ++i) {
        fed += block.gpx;
        csv += block.csv;
    }
    const std::string summary = std::to_string(kBlocks * block.count) + " waypoints converted.\n" + kCredit;
    ASSERT_EQ(::mkfifo((dir_ / "slow.gpx").c_str(), 0600), 0);
    const std::string helper = "python3 '" WAYFOLD_STDERR_ON_TERMINAL "' .err sh -c ";
    const std::string convert = "'" WAYFOLD_CONVERT "' -f ";
    struct Case {
        std::string command;  // run in the test folder
        bool drawn;           // the progress line is shown
        bool csvFile;         // the CSV goes to slow.csv
        std::string out;      // standard output (.out)
        std::string shown;    // what the terminal shows at the end (LF turned into CR LF there)
        int status = 0;
    } cases[] = {
        {helper + "\"" + convert + "slow.gpx >.out </dev/null\"", true, true, summary, ""},
        {convert + "slow.gpx >.out 2>.err </dev/null", false, true, summary, ""},
        {helper + "\"" + convert + "-o - slow.gpx >&2 </dev/null\"", false, false, "", csv + summary},
        {helper + "\"" + convert + "-o /dev/stderr slow.gpx >.out </dev/null\"", false, false, summary, csv},
        // The line is erased before the error, which then stands alone.
        {helper + "\"" + convert + "-o /dev/full slow.gpx >.out </dev/null\"", true, false, "",
         "wayfold-convert: /dev/full: No space left on device\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove(dir_ / "slow.csv");
        fs::remove(dir_ / ".out");
        std::thread writer([this, &block] {
            std::ofstream fifo(dir_ / "slow.gpx", std::ios::binary);
            for (int i = 0; i < kBlocks; ++i) {
                fifo << block.gpx << std::flush;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
        int raw = std::system(("cd '" + dir_.string() + "' && " + c.command).c_str());
        writer.join();
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        const std::string err = ReadFile(dir_ / ".err");
        EXPECT_EQ(FirstDifference(Screen(err), Screen(c.shown)), "") << "left on the screen";
        EXPECT_EQ(ReadFile(dir_ / ".out"), c.out);
        if (c.csvFile) {
            EXPECT_TRUE(ReadFile(dir_ / "slow.csv") == csv) << "the CSV differs";
        }
        if (!c.drawn) {
            EXPECT_EQ(err.find(" bytes, "), std::string::npos) << "a progress line";
            if (c.shown.empty()) {
                EXPECT_EQ(err, "");
            }
            continue;
        }
        std::string shownAfter;
        for (char shown : c.shown) shownAfter += shown == '\n' ? std::string("\r\n") : std::string(1, shown);
        std::vector<ProgressDraw> draws = ProgressDraws(err, "slow.gpx", shownAfter);
        EXPECT_GE(draws.size(), 2u) << err;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            SCOPED_TRACE("drawing " + std::to_string(i));
            EXPECT_EQ(draws[i].percent, -1);  // a FIFO has no size
            EXPECT_LE(draws[i].bytes, fed.size());
            EXPECT_LE(draws[i].waypoints, std::uint64_t(std::count(fed.begin(), fed.begin() + std::ptrdiff_t(draws[i].bytes), '\n')));
            if (i > 0) {
                EXPECT_GT(draws[i].bytes, draws[i - 1].bytes) << "the bytes read so far, not the last read";
            }
        }
    }
}

// On a regular file the progress line shows its percent, of the file's size, beside the bytes
// read so far. The CSV goes into a FIFO read slowly, so that the few MiB take some seconds.
TEST_F(CommandLine, ProgressLineShowsThePercentOfARegularFile) {
    const WaypointLines lines(std::size_t{3} << 20);
    const std::string gpx = "<gpx>" + lines.gpx + "</gpx>";
    WriteFile(dir_ / "large.gpx", gpx);
    const std::size_t rows = lines.count;
    ASSERT_EQ(::mkfifo((dir_ / "large.csv").c_str(), 0600), 0);
    std::string csv;
    std::thread reader([this, &csv, rows] {
        std::ifstream fifo(dir_ / "large.csv", std::ios::binary);
        // About 3 s for the whole CSV, some 13 bytes a row.
        char chunk[4096];
        const auto pause = std::chrono::microseconds(std::uint64_t{3'000'000} * sizeof chunk / (rows * 13));
        while (fifo.read(chunk, sizeof chunk) || fifo.gcount() > 0) {
            csv.append(chunk, std::size_t(fifo.gcount()));
            std::this_thread::sleep_for(pause);
        }
    });
    std::string command = "cd '" + dir_.string() + "' && python3 '" WAYFOLD_STDERR_ON_TERMINAL "' .err '" WAYFOLD_CONVERT
                          "' -f -o large.csv large.gpx >.out </dev/null";
    int raw = std::system(command.c_str());
    reader.join();
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
    EXPECT_TRUE(csv == lines.csv) << "the CSV differs";
    const std::string err = ReadFile(dir_ / ".err");
    std::vector<ProgressDraw> draws = ProgressDraws(err, "large.gpx");
    EXPECT_GE(draws.size(), 2u) << err;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE("drawing " + std::to_string(i));
        EXPECT_LE(draws[i].bytes, gpx.size());
        EXPECT_EQ(draws[i].percent, int(draws[i].bytes * 100 / gpx.size())) << draws[i].bytes << " of " << gpx.size();
        EXPECT_LE(draws[i].waypoints, std::uint64_t(std::count(gpx.begin(), gpx.begin() + std::ptrdiff_t(draws[i].bytes), '\n')));
        if (i > 0) {
            EXPECT_GT(draws[i].bytes, draws[i - 1].bytes) << "the bytes read so far, not the last block";
        }
    }
    EXPECT_EQ(Screen(err), std::vector<std::string>{""}) << "left on the screen";
}

// A summary or CSV lost on a full disk fails the run, however standard output is buffered:
// written line by line (a terminal's buffering, forced here with stdbuf), every write has
// failed long before the end, and only the stream's error flag still tells.
TEST_F(CommandLine, FullDiskOnStandardOutputIsAnError) {
    const std::string full = "wayfold-convert: standard output: No space left on device\n";
    const bool haveStdbuf = std::system("command -v stdbuf >/dev/null") == 0;
    // stdbuf preloads its library, which the sanitizers' runtime must be told to allow.
    const std::string lineBuffered = "env ASAN_OPTIONS=verify_asan_link_order=0 stdbuf -oL ";
    const std::string unbuffered = "env ASAN_OPTIONS=verify_asan_link_order=0 stdbuf -o0 ";
    struct Case {
        std::string prefix, arguments;
        std::string err;
    } cases[] = {
        {"", "-o - trip.gpx", full},
        {"", "trip.gpx", full},  // the CSV is fine, the summary is lost
        {lineBuffered, "trip.gpx", full},
        {lineBuffered, "-o - trip.gpx", full},
        {lineBuffered, "trip.gpx missing.gpx", "wayfold-convert: missing.gpx: No such file or directory\n" + full},
        {unbuffered, "trip.gpx", full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + c.arguments);
        if (!c.prefix.empty() && !haveStdbuf) continue;
        std::string command = "cd '" + dir_.string() + "' && " + c.prefix + "'" WAYFOLD_CONVERT "' -f " + c.arguments +
                              " >/dev/full 2>.err </dev/null";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_EQ(ReadFile(dir_ / ".err"), c.err);
    }
    if (!haveStdbuf) GTEST_SKIP() << "no stdbuf: standard output was only tested fully buffered";
}

// Files that cannot be read or finished: a failure, its message, and no file changed.
TEST_F(CommandLine, UnreadableInputAndUnfinishedOutputAreErrors) {
    // Root reads every file: the converter then runs without its rights.
    std::string withoutRights;
    if (::geteuid() == 0) {
        if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0) {
            GTEST_SKIP() << "running as root, and setpriv cannot drop the rights";
        }
        withoutRights = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(dir_, fs::perms::all);  // the unprivileged converter writes its outputs here
    }
    WriteFile(dir_ / "locked.gpx", kGpx);
    fs::permissions(dir_ / "locked.gpx", fs::perms::none);
    WriteFile(dir_ / "old.csv", "old");
    const std::string preload = "env LD_PRELOAD='" WAYFOLD_FAILING_FCLOSE "' ASAN_OPTIONS=verify_asan_link_order=0 ";
    struct Case {
        std::string prefix, arguments;
        std::string out, err;
        const char* absent;  // a file that must not exist afterwards, or nullptr
    } cases[] = {
        {withoutRights, "locked.gpx", "", "wayfold-convert: locked.gpx: Permission denied\n", "locked.csv"},
        {withoutRights, "--force -o old.csv locked.gpx", "", "wayfold-convert: locked.gpx: Permission denied\n",
         nullptr},
        {preload, "-o out.csv trip.gpx", "", "wayfold-convert: out.csv: Input/output error\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + c.arguments);
        std::string command = "cd '" + dir_.string() + "' && " + c.prefix + "'" WAYFOLD_CONVERT "' " + c.arguments +
                              " >.out 2>.err </dev/null";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_EQ(ReadFile(dir_ / ".out"), c.out);
        EXPECT_EQ(ReadFile(dir_ / ".err"), c.err);
        EXPECT_EQ(ReadFile(dir_ / "old.csv"), "old");
        EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
        if (c.absent) {
            EXPECT_FALSE(fs::exists(dir_ / c.absent));
        }
    }
}

// A call in which two inputs would write one file, or an output would be another input, is
// refused whole before anything is written, with and without --force, naming both inputs.
TEST_F(CommandLine, CallsWhoseFilesCollideAreRefusedBeforeAnythingIsWritten) {
    WriteFile(dir_ / "a.gpx", kGpx);
    WriteFile(dir_ / "a.gpx.bak", kGpx);
    WriteFile(dir_ / "t.GPX.gpx", kGpx);
    WriteFile(dir_ / "t.GPX.csv", kGpx);
    WriteFile(dir_ / "t.csv", kGpx);
    fs::create_symlink("t.csv", dir_ / "t-link.gpx");  // an input that is t.GPX.gpx's output
    fs::create_directory(dir_ / "sub");
    WriteFile(dir_ / "sub" / "x.gpx", kGpx);
    WriteFile(dir_ / "sub" / "x.gpx.old", kGpx);
    const std::string nothing = "; nothing was converted.\n";
    struct Case {
        const char* arguments;
        std::string err;
    } cases[] = {
        {"a.gpx a.gpx.bak", "wayfold-convert: a.csv: Both a.gpx and a.gpx.bak would write this output file" + nothing},
        {"t.GPX.gpx t.GPX.csv", "wayfold-convert: t.csv: Both t.GPX.gpx and t.GPX.csv would write this output file" + nothing},
        {"t.GPX.gpx t-link.gpx", "wayfold-convert: t.csv: The output of t.GPX.gpx would replace this input (t-link.gpx)" + nothing},
        {"t-link.gpx ./t.GPX.gpx",
         "wayfold-convert: ./t.csv: The output of ./t.GPX.gpx would replace this input (t-link.gpx)" + nothing},
        {"a.gpx trip.gpx ./a.gpx",
         "wayfold-convert: a.csv: Both a.gpx and ./a.gpx would write this output file" + nothing},
        // Not there yet, in one folder spelt two ways.
        {"sub/x.gpx sub/../sub/x.gpx.old",
         "wayfold-convert: sub/x.csv: Both sub/x.gpx and sub/../sub/x.gpx.old would write this output file" +
             nothing},
    };
    const std::set<std::string> before = {"a.gpx",     "a.gpx.bak", "sub",        "sub/x.gpx", "sub/x.gpx.old",
                                           "t-link.gpx", "t.GPX.csv", "t.GPX.gpx", "t.csv",     "trip.gpx"};
    for (const Case& c : cases) {
        for (const char* force : {"", "--force "}) {
            ProcessResult run = Convert(force + std::string(c.arguments));
            EXPECT_EQ(run.status, 1) << c.arguments;
            EXPECT_EQ(run.out, "") << c.arguments;
            EXPECT_EQ(run.err, c.err) << c.arguments;
            std::set<std::string> names;
            for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
                names.insert(entry.path().lexically_relative(dir_).string());
            }
            EXPECT_EQ(names, before) << c.arguments;
            EXPECT_EQ(ReadFile(dir_ / "t.GPX.csv"), kGpx);
            EXPECT_EQ(ReadFile(dir_ / "t.csv"), kGpx);
        }
    }
}

// The output is named from the input's file name, in the input's folder: the first ".gpx"
// of the name, in any letter case, becomes ".csv"; a folder's name plays no part.
TEST_F(CommandLine, OutputIsNamedBesideTheInput) {
    struct Case {
        const char* input;   // made in the test folder, with its folders
        const char* output;  // nullptr: refused as no GPX file
    } cases[] = {
        {"my.gpxfiles/trip.gpx", "my.gpxfiles/trip.csv"},
        {"Trip.Gpx", "Trip.csv"},
        {"TRIP.GPX", "TRIP.csv"},
        {"trip.gpx.bak", "trip.csv"},
        {"x.gPx.gpx", "x.csv"},
        {"a.GPX/b.gpx", "a.GPX/b.csv"},
        {"trips.gpx/monday.gpx", "trips.gpx/monday.csv"},
        {"my.gpx\\trip.gpx", "my.csv"},  // a backslash is part of a POSIX file name
        {"old.gpx/notes.txt", nullptr},
        {"gpx/trip", nullptr},
        {"trip.gp", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        fs::create_directories((dir_ / c.input).parent_path());
        WriteFile(dir_ / c.input, kGpx);
        ProcessResult run = Convert(std::string("'") + c.input + "'");
        if (c.output) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadFile(dir_ / c.output), kCsv);
            fs::remove(dir_ / c.output);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, std::string("wayfold-convert: ") + c.input + ": This is not a GPX file.\n");
        }
        // Nothing else was written: the test folder holds the inputs and their folders only.
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() == ".csv") << entry.path();
        }
    }
    // The name check is on the file name also when -o names the output.
    ProcessResult named = Convert("-o out.csv old.gpx/notes.txt");
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "wayfold-convert: old.gpx/notes.txt: This is not a GPX file.\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

TEST_F(CommandLine, SeveralInputsEachNamedAndEachOwnOutcome) {
    WriteFile(dir_ / "second.GPX", "<wpt lat=\"5\" lon=\"6\"><name>S</name></wpt>");
    ProcessResult run = Convert("trip.gpx missing.gpx second.GPX");
    EXPECT_EQ(run.status, 1);
    // The credit lines once, after the last summary.
    EXPECT_EQ(run.out, "trip.gpx -> trip.csv\n" + kCounts + "second.GPX -> second.csv\n" + "1 waypoints converted.\n" +
                           kCredit);
    EXPECT_EQ(run.err, "wayfold-convert: missing.gpx: No such file or directory\n");
    EXPECT_EQ(ReadFile(dir_ / "second.csv"), "6,5,S\r\n");
}

// Standard error without the lines of the skipped-waypoint report.
std::string WithoutReportLines(const std::string& err) {
    std::istringstream lines(err);
    std::string kept, line;
    while (std::getline(lines, line)) {
        if (line.find(": skipped: ") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

const std::string kCrlfGpx =
    "<gpx>\r\n<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\r\n<wpt lat=\"3\">\r\n<name>B</name></wpt>\r\n\r\n"
    "<wpt lat=\"5\" lon=\"6\">\r\n</wpt>\r\n</gpx>\r\n";
const std::string kCrlfReport =
    "crlf.gpx:3: skipped: missing latitude or longitude (name \"B\", lat \"3\")\n"
    "crlf.gpx:6: skipped: missing name (lat \"5\", lon \"6\")\n";
const std::string kCrlfCounts = "1 waypoints converted.\n1 waypoints skipped: missing name.\n"
                                "1 waypoints skipped: missing latitude or longitude.\n";
const std::string kCrlfSummary = kCrlfCounts + kCredit;
const std::string kTripReport = "trip.gpx:1: skipped: missing latitude or longitude (name \"C\", lat \"3\")\n";

// --report names each skipped waypoint on standard error, in input order and before its
// summary; the CSV, the summaries and the exit status stay what they are without it.
TEST_F(CommandLine, ReportNamesEachSkippedWaypointAndChangesNothingElse) {
    WriteFile(dir_ / "crlf.gpx", kCrlfGpx);
    struct Case {
        std::string arguments, option;
        int status;
        std::string out, err;
    } cases[] = {
        {"crlf.gpx", "--report", 0, kCrlfSummary, kCrlfReport},
        {"-o - crlf.gpx", "-r", 0, "2,1,A\r\n", kCrlfReport + kCrlfSummary},
        {"crlf.gpx missing.gpx trip.gpx", "-r", 1,
         "crlf.gpx -> crlf.csv\n" + kCrlfCounts + "trip.gpx -> trip.csv\n" + kSummary,
         kCrlfReport + "wayfold-convert: missing.gpx: No such file or directory\n" + kTripReport},
    };
    for (const Case& c : cases) {
        for (bool report : {true, false}) {
            std::string arguments = "--force " + (report ? c.option + " " : "") + c.arguments;
            ProcessResult run = Convert(arguments);
            EXPECT_EQ(run.status, c.status) << arguments;
            EXPECT_EQ(run.out, c.out) << arguments;
            EXPECT_EQ(run.err, report ? c.err : WithoutReportLines(c.err)) << arguments;
            if (c.arguments.find("-o -") == std::string::npos) {
                EXPECT_EQ(ReadFile(dir_ / "crlf.csv"), "2,1,A\r\n") << arguments;
            }
        }
    }
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kCsv);
}

// Both streams into one pipe (standard output fully buffered there): each input's report
// lines still come before its summary and after the summary of the input before it.
TEST_F(CommandLine, ReportAndSummariesKeepTheirOrderInOneStream) {
    WriteFile(dir_ / "crlf.gpx", kCrlfGpx);
    std::string command = "cd '" + dir_.string() + "' && '" WAYFOLD_CONVERT "' -r crlf.gpx trip.gpx 2>&1 </dev/null | cat >.all";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir_ / ".all"), kCrlfReport + "crlf.gpx -> crlf.csv\n" + kCrlfCounts + kTripReport +
                                           "trip.gpx -> trip.csv\n" + kSummary);
}

TEST_F(CommandLine, UsageErrorsExitWithTwo) {
    const std::string tryHelp = "Try 'wayfold-convert --help' for more information.\n";
    struct Case {
        const char* arguments;
        std::string err;
    } cases[] = {
        {"--bogus trip.gpx", "wayfold-convert: unknown option: --bogus\n" + tryHelp},
        {"-o", "wayfold-convert: option requires an argument: -o\n" + tryHelp},
        {"trip.gpx -o", "wayfold-convert: option requires an argument: -o\n" + tryHelp},
        {"trip.gpx --output", "wayfold-convert: option requires an argument: --output\n" + tryHelp},
        {"-o a.csv trip.gpx trip.gpx", "wayfold-convert: -o allows one input file only\n" + tryHelp},
        {"-o a.csv -o b.csv trip.gpx", "wayfold-convert: only one -o is allowed\n" + tryHelp},
        {"--output=a.csv -o b.csv trip.gpx", "wayfold-convert: only one -o is allowed\n" + tryHelp},
        {"-o '' trip.gpx", "wayfold-convert: empty argument of -o\n" + tryHelp},
        {"--output= trip.gpx", "wayfold-convert: empty argument of --output\n" + tryHelp},
        // An option without argument is not given one, nor taken as another option.
        {"--force=x trip.gpx", "wayfold-convert: option takes no argument: --force=x\n" + tryHelp},
        {"--report= trip.gpx", "wayfold-convert: option takes no argument: --report=\n" + tryHelp},
        {"--help=x", "wayfold-convert: option takes no argument: --help=x\n" + tryHelp},
        {"--forced trip.gpx", "wayfold-convert: unknown option: --forced\n" + tryHelp},
        // The parse stops at --help, not before it.
        {"--bogus --help", "wayfold-convert: unknown option: --bogus\n" + tryHelp},
    };
    for (const Case& c : cases) {
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.err, c.err) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
    EXPECT_FALSE(fs::exists(dir_ / "trip.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "a.csv"));
}

TEST_F(CommandLine, HelpAndVersion) {
    ProcessResult help = Convert("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: wayfold-convert [-f|--force] [-r|--report] [-q|--quiet] [-o OUTPUT|--output OUTPUT] [INPUT...]\n", 0),
              0u);
    EXPECT_NE(help.out.find("\n  -h, --help           show this help and exit\n"), std::string::npos) << help.out;
    const std::string version = "wayfold-convert " WAYFOLD_VERSION_TEXT "\n";
    // --help and --version end the parse: nothing after them is looked at or converted.
    struct Case {
        const char* arguments;
        std::string out;
    } cases[] = {
        {"-h trip.gpx", help.out},
        {"--help --bogus", help.out},
        {"--help -o", help.out},
        {"trip.gpx --help --force=x", help.out},
        {"--version", version},
        {"--version --bogus", version},
        {"--version --help", version},
    };
    for (const Case& c : cases) {
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        EXPECT_EQ(run.out, c.out) << c.arguments;
        EXPECT_EQ(run.err, "") << c.arguments;
    }
    EXPECT_FALSE(fs::exists(dir_ / "trip.csv"));
}

// The exit statuses that --help shows (and the manual page, made from the same table) are
// the README's.
TEST_F(CommandLine, ReadmeShowsTheExitStatusesOfTheHelp) {
    const std::string help = Convert("--help").out;
    const std::string readme = ReadFile(WAYFOLD_README);
    std::istringstream lines(help.substr(help.find("\nExit status:\n") + 14));
    std::string line, row;
    int rows = 0;
    auto check = [&] {
        if (row.empty()) return;
        EXPECT_NE(readme.find("  | " + row + " |\n"), std::string::npos) << row;
        ++rows;
    };
    while (std::getline(lines, line)) {
        if (line.compare(0, 6, "      ") == 0) {
            row += " " + line.substr(6);
            continue;
        }
        check();
        std::size_t meaning = line.find_first_not_of(' ', line.find_first_of(' ', 2));
        row = line.substr(2, line.find(' ', 2) - 2) + " | " + line.substr(meaning);
    }
    check();
    EXPECT_GT(rows, 0) << help;
}

// The options as getopt_long takes them: grouped, with an attached argument, "=", long
// names shortened while unambiguous; each row from a test folder that holds trip.gpx and
// an older trip.csv.
TEST_F(CommandLine, OptionSyntaxAsGetoptHasIt) {
    const std::string tryHelp = "Try 'wayfold-convert --help' for more information.\n";
    const std::string report = "trip.gpx:1: skipped: missing latitude or longitude (name \"C\", lat \"3\")\n";
    const std::string help = Convert("--help").out;
    const std::string version = Convert("--version").out;
    struct Case {
        const char* arguments;
        int status;
        std::string out, err;
        const char* csvFile;  // holds kCsv afterwards; trip.csv stays "older" otherwise
    } cases[] = {
        {"-fr trip.gpx", 0, kSummary, report, "trip.csv"},
        {"-rf trip.gpx", 0, kSummary, report, "trip.csv"},
        {"-ox.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"-fox.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"-fo x.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"-o- trip.gpx", 0, kCsv, kSummary, nullptr},
        {"-qo- trip.gpx", 0, kCsv, "", nullptr},
        {"--output=x.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"--out=x.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"--o x.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"--fo --rep trip.gpx", 0, kSummary, report, "trip.csv"},
        {"--f --q trip.gpx", 0, "", "", "trip.csv"},
        {"-fh trip.gpx", 0, help, "", nullptr},
        {"--he", 0, help, "", nullptr},
        {"--v", 0, version, "", nullptr},
        {"-fz trip.gpx", 2, "", "wayfold-convert: unknown option: -z (in -fz)\n" + tryHelp, nullptr},
        {"-z trip.gpx", 2, "", "wayfold-convert: unknown option: -z\n" + tryHelp, nullptr},
        {"--ver=1", 2, "", "wayfold-convert: option takes no argument: --ver=1\n" + tryHelp, nullptr},
        {"trip.gpx -fo", 2, "", "wayfold-convert: option requires an argument: -o\n" + tryHelp, nullptr},
        {"trip.gpx --out", 2, "", "wayfold-convert: option requires an argument: --out\n" + tryHelp, nullptr},
        {"--out= trip.gpx", 2, "", "wayfold-convert: empty argument of --out\n" + tryHelp, nullptr},
        {"-ox.csv --o=y.csv trip.gpx", 2, "", "wayfold-convert: only one -o is allowed\n" + tryHelp, nullptr},
        {"--=x trip.gpx", 2, "", "wayfold-convert: unknown option: --\n" + tryHelp, nullptr},
        {"--forcex trip.gpx", 2, "", "wayfold-convert: unknown option: --forcex\n" + tryHelp, nullptr},
        {"/?", 1, "", "wayfold-convert: /?: This is not a GPX file.\n", nullptr},  // Windows only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        WriteFile(dir_ / "trip.csv", "older\r\n");
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (c.csvFile) {
            EXPECT_EQ(ReadFile(dir_ / c.csvFile), kCsv);
        }
        if (!c.csvFile || std::string(c.csvFile) != "trip.csv") {
            EXPECT_EQ(ReadFile(dir_ / "trip.csv"), "older\r\n");
        }
        fs::remove(dir_ / "x.csv");
    }
}

// What a shell command prints, without its last line end; empty when it fails.
std::string CommandOutput(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        if (::pclose(pipe) != 0) output.clear();
    }
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// A build from a checkout names the commit it was built from, and says "dirty" when tracked
// files differ from that commit; only the commit of the release's tag shows the bare version.
TEST_F(CommandLine, VersionNamesTheCommitItWasBuiltFrom) {
    if (WAYFOLD_FIXED_VERSION[0]) GTEST_SKIP() << "the version was given to this build: " WAYFOLD_FIXED_VERSION;
    const std::string git = "git -C '" WAYFOLD_SOURCE_DIR "' ";
    const std::string commit = CommandOutput(git + "rev-parse --short=12 HEAD");
    if (commit.empty()) GTEST_SKIP() << "not built from a git checkout";
    const std::string version = Convert("--version").out;
    const bool dirty = !CommandOutput(git + "status --porcelain --untracked-files=no").empty();
    const std::string released = CommandOutput(
        "sed -n 's/^project(wayfold VERSION \\([0-9.]*\\) .*/\\1/p' '" WAYFOLD_SOURCE_DIR "/CMakeLists.txt'");
    ASSERT_FALSE(released.empty());
    const bool onReleaseTag = CommandOutput(git + "tag --points-at HEAD").find("v" + released) != std::string::npos;
    std::string expected = "wayfold-convert " + released;
    if (!onReleaseTag) {
        // Before the release's tag exists a pre-release (-), after it a later build (+).
        const bool releaseTagged = !CommandOutput(git + "rev-parse -q --verify refs/tags/v" + released).empty();
        const std::string date = CommandOutput("TZ=UTC " + git + "log -1 --date=format-local:%Y%m%d --format=%cd HEAD");
        expected += (releaseTagged ? "+" : "-") + std::string("snapshot.") + date + ".g" + commit;
    }
    EXPECT_EQ(version, expected + (dirty ? (onReleaseTag ? "+dirty" : ".dirty") : "") + "\n");
    EXPECT_EQ(version, std::string("wayfold-convert ") + WAYFOLD_VERSION_TEXT + "\n");  // the one header
}

// After "--" every argument is an input, also one that starts with "-".
TEST_F(CommandLine, DoubleDashEndsTheOptions) {
    WriteFile(dir_ / "-dash.gpx", kGpx);
    struct Case {
        const char* arguments;
        int status;
        std::string out, err;
        const char* csv;  // holds kCsv afterwards, or nullptr
    } cases[] = {
        {"-- -dash.gpx", 0, kSummary, "", "-dash.csv"},
        {"-f -o out.csv -- -dash.gpx", 0, kSummary, "", "out.csv"},
        {"-- trip.gpx -f", 1, "trip.gpx -> trip.csv\n" + kSummary, "wayfold-convert: -f: This is not a GPX file.\n",
         "trip.csv"},
        {"-- --help", 1, "", "wayfold-convert: --help: This is not a GPX file.\n", nullptr},
    };
    for (const Case& c : cases) {
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.out, c.out) << c.arguments;
        EXPECT_EQ(run.err, c.err) << c.arguments;
        if (c.csv) {
            EXPECT_EQ(ReadFile(dir_ / c.csv), kCsv) << c.arguments;
            fs::remove(dir_ / c.csv);
        }
    }
}

// Standard streams that the caller closed or that fail: a closed descriptor is never taken
// by a file of the run, and lost summaries or report lines fail the run.
TEST_F(CommandLine, StandardStreamsClosedOrFailing) {
    WriteFile(dir_ / "crlf.gpx", kCrlfGpx);
    struct Case {
        const char* arguments;  // shell syntax; the run's own redirections come after
        int status;
        std::string err;        // "-": not looked at (standard error is not a file here)
        const char* csvFile;    // holds exactly its CSV afterwards
        std::string csv;
    } cases[] = {
        {"--report crlf.gpx <&- 2>&-", 0, "-", "crlf.csv", "2,1,A\r\n"},
        {"--report crlf.gpx <&- >&- 2>&-", 0, "-", "crlf.csv", "2,1,A\r\n"},
        {"--report crlf.gpx 2>/dev/full", 1, "-", "crlf.csv", "2,1,A\r\n"},
        {"-o trip.csv trip.gpx 2>/dev/full", 0, "-", "trip.csv", kCsv},  // nothing to say on standard error
        {"-o - trip.gpx >/dev/full", 1, "wayfold-convert: standard output: No space left on device\n", nullptr, ""},
        // The summary goes before the CSV is made: a lost one leaves no CSV.
        {"-o trip.csv trip.gpx >/dev/full", 1, "wayfold-convert: standard output: No space left on device\n",
         "trip.csv", ""},
        {"-o trip.csv - <&-", 0, "", "trip.csv", ""},
        {"-o - trip.gpx >&-", 0, kSummary, nullptr, ""},
        {"-o - - </dev/null >/dev/null", 0, "0 waypoints converted.\n" + kCredit, nullptr, ""},
        {"--help >/dev/full", 1, "-", nullptr, ""},
        {"--version >/dev/full", 1, "-", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(dir_ / "crlf.csv");
        fs::remove(dir_ / "trip.csv");
        std::string command = "cd '" + dir_.string() + "' && exec 2>.err && '" WAYFOLD_CONVERT "' " + c.arguments;
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        if (c.err != "-") {
            EXPECT_EQ(ReadFile(dir_ / ".err"), c.err);
        }
        if (c.csvFile) {
            EXPECT_EQ(ReadFile(dir_ / c.csvFile), c.csv);
        }
        EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
        EXPECT_EQ(ReadFile(dir_ / "crlf.gpx"), kCrlfGpx);
    }
}

// The report escapes the path as it escapes names, and cuts a long name between characters.
TEST_F(CommandLine, ReportEscapesPathsAndCutsNamesBetweenCharacters) {
    const std::string longName = std::string(38, 'a') + "\xF0\x9F\x98\x80" + "bcd";  // U+1F600 as the 39th
    WriteFile(dir_ / "line\nbreak.gpx", "<wpt lat=\"1\"><name>x</name></wpt>");
    WriteFile(dir_ / "esc\x1b[31m.gpx", "<wpt lat=\"1\"><name>x</name></wpt>");
    WriteFile(dir_ / "long.gpx", "<wpt lon=\"1\"><name>" + longName + "</name></wpt>");
    struct Case {
        const char* arguments;
        std::string report;
    } cases[] = {
        {"-o - 'line\nbreak.gpx'",
         "line\\nbreak.gpx:1: skipped: missing latitude or longitude (name \"x\", lat \"1\")\n"},
        {"-o - \"$(printf 'esc\\033[31m.gpx')\"",
         "esc\\x1b[31m.gpx:1: skipped: missing latitude or longitude (name \"x\", lat \"1\")\n"},
        {"-o - long.gpx", "long.gpx:1: skipped: missing latitude or longitude (name \"" + std::string(38, 'a') +
                              "\xF0\x9F\x98\x80" + "b\"..., lon \"1\")\n"},
    };
    for (const Case& c : cases) {
        ProcessResult run = Convert(std::string("--report ") + c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        EXPECT_EQ(run.err, c.report + "0 waypoints converted.\n1 waypoints skipped: missing latitude or longitude.\n" +
                               kCredit)
            << c.arguments;
    }
}

// A kernel forced by name that does not exist stops the program before an output is opened:
// the CSV that --force would replace is left as it was.
// It is a usage error, never an abort.
TEST_F(CommandLine, UnknownForcedKernelStopsBeforeAnyOutput) {
    WriteFile(dir_ / "trip.csv", "older\r\n");
    ProcessResult run = Convert("--force trip.gpx", "", "WAYFOLD_KERNEL=avx9");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "wayfold-convert: WAYFOLD_KERNEL=avx9: no such kernel; the kernels are plain, sse2, avx2\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), "older\r\n");
    for (const auto& entry : fs::directory_iterator(dir_)) {  // nor a new file begun beside it
        EXPECT_EQ(entry.path().filename().string().find(".wayfold-partial-"), std::string::npos) << entry.path();
    }
}

}  // namespace
